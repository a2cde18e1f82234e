// The suite's status codes are the codes modules are built with: each one has the value the system gives
// the code of the same name.
#include "ombrel/status_codes.h"

#include "module/status/ModuleStatus.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(StatusCodesTest, EachCodeHasTheValueOfTheSystemsCodeOfTheSameName) {
    const struct {
        ombrel::Status code;
        const wchar_t* name;
    } codes[] = {
        {ombrel::kStatusSuccess, L"MODULE_STATUS_SUCCESS"},
        {ombrel::kStatusNotSupported, L"MODULE_STATUS_NOT_SUPPORTED"},
        {ombrel::kStatusUnsuccessful, L"MODULE_STATUS_UNSUCCESSFUL"},
        {ombrel::kStatusBufferTooSmall, L"MODULE_STATUS_BUFFER_TOO_SMALL"},
        {ombrel::kStatusNotImplemented, L"MODULE_STATUS_NOT_IMPLEMENTED"},
        {ombrel::kStatusInvalidBufferSize, L"MODULE_STATUS_INVALID_BUFFER_SIZE"},
        {ombrel::kStatusDataError, L"MODULE_STATUS_DATA_ERROR"},
        {ombrel::kStatusInvalidHandle, L"MODULE_STATUS_INVALID_HANDLE"},
        {ombrel::kStatusInvalidParameter, L"MODULE_STATUS_INVALID_PARAMETER"},
        {ombrel::kStatusNoMemory, L"MODULE_STATUS_NO_MEMORY"},
        {ombrel::kStatusNotFound, L"MODULE_STATUS_NOT_FOUND"},
        {ombrel::kStatusOnDemandEnabled, L"MODULE_STATUS_ON_DEMAND_ENABLED"},
        {ombrel::kStatusPropertyNotFound, L"MODULE_STATUS_PROPERTY_NOT_FOUND"},
        {ombrel::kStatusTimeout, L"MODULE_STATUS_TIMEOUT"},
        {ombrel::kStatusNoSubscribers, L"MODULE_STATUS_NO_SUBSCRIBERS"},
        {ombrel::kStatusUnknownException, L"MODULE_STATUS_UNKNOWN_EXCEPTION"},
        {ombrel::kStatusDuplicateModule, L"MODULE_STATUS_DUPLICATE_MODULE"},
        {ombrel::kStatusPartialSuccess, L"MODULE_STATUS_PARTIAL_SUCCESS"},
        {ombrel::kStatusUwpAppNotInstalled, L"MODULE_STATUS_UWP_APP_NOT_INSTALLED"},
        {ombrel::kStatusAppServiceUnavailable, L"MODULE_STATUS_APP_SERVICE_UNAVAILABLE"},
        {ombrel::kStatusAppServiceUnauthorized, L"MODULE_STATUS_APP_SERVICE_UNAUTHORIZED"},
        {ombrel::kStatusSessionInvalid, L"MODULE_STATUS_SESSION_INVALID"},
        {ombrel::kStatusInvalidState, L"MODULE_STATUS_INVALID_STATE"},
    };
    for (const auto& [code, name] : codes)
        EXPECT_EQ(std::wstring(Ostrel::moduleStatusToString(code)), name) << std::hex << code;
}

} // namespace
