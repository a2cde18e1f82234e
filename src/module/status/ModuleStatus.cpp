#include "module/status/ModuleStatus.h"

#include <iterator>

namespace Ostrel {
namespace {

// Names of the codes 0x80000001 to 0x80000015, in order.
constexpr const wchar_t* kFailureNames[] = {
    L"MODULE_STATUS_NOT_SUPPORTED",
    L"MODULE_STATUS_UNSUCCESSFUL",
    L"MODULE_STATUS_BUFFER_TOO_SMALL",
    L"MODULE_STATUS_NOT_IMPLEMENTED",
    L"MODULE_STATUS_INVALID_BUFFER_SIZE",
    L"MODULE_STATUS_DATA_ERROR",
    L"MODULE_STATUS_INVALID_HANDLE",
    L"MODULE_STATUS_INVALID_PARAMETER",
    L"MODULE_STATUS_NO_MEMORY",
    L"MODULE_STATUS_NOT_FOUND",
    L"MODULE_STATUS_ON_DEMAND_ENABLED",
    L"MODULE_STATUS_PROPERTY_NOT_FOUND",
    L"MODULE_STATUS_TIMEOUT",
    L"MODULE_STATUS_NO_SUBSCRIBERS",
    L"MODULE_STATUS_UNKNOWN_EXCEPTION",
    L"MODULE_STATUS_DUPLICATE_MODULE",
    L"MODULE_STATUS_PARTIAL_SUCCESS",
    L"MODULE_STATUS_UWP_APP_NOT_INSTALLED",
    L"MODULE_STATUS_APP_SERVICE_UNAVAILABLE",
    L"MODULE_STATUS_APP_SERVICE_UNAUTHORIZED",
    L"MODULE_STATUS_SESSION_INVALID",
};

constexpr ModuleStatus kFirstFailure = MODULE_STATUS_NOT_SUPPORTED;
constexpr ModuleStatus kLastFailure = MODULE_STATUS_SESSION_INVALID;
static_assert(std::size(kFailureNames) == kLastFailure - kFirstFailure + 1);

} // namespace

const wchar_t* moduleStatusToString(ModuleStatus code) {
    if (code == MODULE_STATUS_SUCCESS)
        return L"MODULE_STATUS_SUCCESS";
    if (code == MODULE_STATUS_INVALID_STATE)
        return L"MODULE_STATUS_INVALID_STATE";
    if (code >= kFirstFailure && code <= kLastFailure)
        return kFailureNames[code - kFirstFailure];
    return L"MODULE_STATUS_UNKNOWN";
}

} // namespace Ostrel
