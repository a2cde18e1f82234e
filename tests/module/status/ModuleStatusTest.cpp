#include "module/status/ModuleStatus.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace {

TEST(ModuleStatusToString, NamesEveryCodeAndOnlyThose) {
    const std::pair<ModuleStatus, const wchar_t*> cases[] = {
        {0x00000000, L"MODULE_STATUS_SUCCESS"},
        {0x80000001, L"MODULE_STATUS_NOT_SUPPORTED"},
        {0x80000002, L"MODULE_STATUS_UNSUCCESSFUL"},
        {0x8000000D, L"MODULE_STATUS_TIMEOUT"},
        {0x8000000F, L"MODULE_STATUS_UNKNOWN_EXCEPTION"},
        {0x80000011, L"MODULE_STATUS_PARTIAL_SUCCESS"},
        {0x80000015, L"MODULE_STATUS_SESSION_INVALID"},
        {0x800000FF, L"MODULE_STATUS_INVALID_STATE"},
        // Outside the table: the unassigned gap, its neighbours, codes without the top bit.
        {0x80000016, L"MODULE_STATUS_UNKNOWN"},
        {0x800000FE, L"MODULE_STATUS_UNKNOWN"},
        {0x80000100, L"MODULE_STATUS_UNKNOWN"},
        {0x80000000, L"MODULE_STATUS_UNKNOWN"},
        {0x00000001, L"MODULE_STATUS_UNKNOWN"},
        {0xFFFFFFFF, L"MODULE_STATUS_UNKNOWN"},
    };
    for (const auto& [code, name] : cases)
        EXPECT_EQ(std::wstring(Ostrel::moduleStatusToString(code)), name) << std::hex << code;
}

TEST(ModuleStatusToString, TableIsContiguousFromNotSupportedToSessionInvalid) {
    for (ModuleStatus code = MODULE_STATUS_NOT_SUPPORTED; code <= MODULE_STATUS_SESSION_INVALID; ++code) {
        std::wstring name = Ostrel::moduleStatusToString(code);
        EXPECT_NE(name, L"MODULE_STATUS_UNKNOWN") << std::hex << code;
        EXPECT_EQ(name.rfind(L"MODULE_STATUS_", 0), 0u);
    }
}

} // namespace
