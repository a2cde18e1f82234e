// VerSetConditionMask, VerifyVersionInfoW and IsWow64Process, answered from the machine description.
#include "internal/process_state.h"
#include "internal/root.h"
#include "wincompat/errors.h"
#include "wincompat/process.h"
#include "wincompat/version.h"

#include <array>
#include <bit>
#include <optional>

namespace {

using wincompat::MachineDescription;

constexpr DWORD kKnownTypes = 0xFF; // VER_MINORVERSION .. VER_PRODUCT_TYPE
constexpr WORD kSuiteMask = 0;      // no suites installed

BYTE conditionOf(DWORDLONG conditionMask, DWORD type) {
    return static_cast<BYTE>((conditionMask >> (3 * std::countr_zero(type))) & 7);
}

// The sign of a comparison of the machine's value with the caller's.
int compareValues(std::uint64_t machine, std::uint64_t wanted) {
    return machine < wanted ? -1 : machine > wanted ? 1 : 0;
}

// Whether a comparison result meets a relational condition; nothing for a condition that is not one.
std::optional<bool> meets(int comparison, BYTE condition) {
    switch (condition) {
    case VER_EQUAL:
        return comparison == 0;
    case VER_GREATER:
        return comparison > 0;
    case VER_GREATER_EQUAL:
        return comparison >= 0;
    case VER_LESS:
        return comparison < 0;
    case VER_LESS_EQUAL:
        return comparison <= 0;
    default:
        return std::nullopt;
    }
}

// Major, minor, service-pack major and minor form one version: the fields in the type mask are compared in
// that order, the first difference decides, and the condition is that of the first field in the mask.
std::optional<bool> versionMeets(const MachineDescription& machine, const OSVERSIONINFOEXW& info,
                                 DWORD typeMask, DWORDLONG conditionMask) {
    struct Field {
        DWORD type;
        std::uint64_t machine, wanted;
    };
    const std::array<Field, 4> fields = {{
        {VER_MAJORVERSION, machine.major, info.dwMajorVersion},
        {VER_MINORVERSION, machine.minor, info.dwMinorVersion},
        {VER_SERVICEPACKMAJOR, machine.servicePackMajor, info.wServicePackMajor},
        {VER_SERVICEPACKMINOR, machine.servicePackMinor, info.wServicePackMinor},
    }};
    std::optional<BYTE> condition;
    int comparison = 0;
    for (const auto& field : fields) {
        if (!(typeMask & field.type))
            continue;
        if (!condition)
            condition = conditionOf(conditionMask, field.type);
        if (comparison == 0)
            comparison = compareValues(field.machine, field.wanted);
    }
    return meets(comparison, *condition);
}

std::optional<bool> suiteMeets(WORD wanted, BYTE condition) {
    if (condition == VER_AND)
        return (kSuiteMask & wanted) == wanted;
    if (condition == VER_OR)
        return (kSuiteMask & wanted) != 0;
    return std::nullopt;
}

} // namespace

ULONGLONG WINAPI VerSetConditionMask(ULONGLONG conditionMask, DWORD typeMask, BYTE condition) {
    condition &= 7;
    typeMask &= kKnownTypes;
    if (typeMask == 0 || condition == 0)
        return conditionMask;
    // One type per call; when several bits are given the highest counts.
    const int index = 31 - std::countl_zero(typeMask);
    return conditionMask | (static_cast<ULONGLONG>(condition) << (3 * index));
}

BOOL WINAPI VerifyVersionInfoW(LPOSVERSIONINFOEXW versionInfo, DWORD typeMask, DWORDLONG conditionMask) {
    if (!versionInfo) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    typeMask &= kKnownTypes;
    if (typeMask == 0 || conditionMask == 0) {
        SetLastError(ERROR_BAD_ARGUMENTS);
        return FALSE;
    }
    for (DWORD type = 1; type <= VER_PRODUCT_TYPE; type <<= 1)
        if ((typeMask & type) && conditionOf(conditionMask, type) == 0) {
            SetLastError(ERROR_BAD_ARGUMENTS);
            return FALSE;
        }

    const MachineDescription machine = wincompat::machineDescription();
    const OSVERSIONINFOEXW& info = *versionInfo;
    bool met = true, valid = true;
    const auto take = [&](std::optional<bool> result) {
        valid = valid && result.has_value(); // a condition that does not fit its field (VER_AND on a number)
        met = met && result.value_or(false);
    };
    if (typeMask & (VER_MAJORVERSION | VER_MINORVERSION | VER_SERVICEPACKMAJOR | VER_SERVICEPACKMINOR))
        take(versionMeets(machine, info, typeMask, conditionMask));
    if (typeMask & VER_BUILDNUMBER)
        take(meets(compareValues(machine.build, info.dwBuildNumber),
                   conditionOf(conditionMask, VER_BUILDNUMBER)));
    if (typeMask & VER_PLATFORMID)
        take(meets(compareValues(machine.platformId, info.dwPlatformId),
                   conditionOf(conditionMask, VER_PLATFORMID)));
    if (typeMask & VER_PRODUCT_TYPE)
        take(meets(compareValues(VER_NT_WORKSTATION, info.wProductType),
                   conditionOf(conditionMask, VER_PRODUCT_TYPE)));
    if (typeMask & VER_SUITENAME)
        take(suiteMeets(info.wSuiteMask, conditionOf(conditionMask, VER_SUITENAME)));

    if (!valid) {
        SetLastError(ERROR_BAD_ARGUMENTS);
        return FALSE;
    }
    if (!met) {
        SetLastError(ERROR_OLD_WIN_VERSION);
        return FALSE;
    }
    return TRUE;
}

BOOL WINAPI IsWow64Process(HANDLE process, PBOOL wow64) {
    if (!wow64) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Processes of this machine are taken to have this process's bitness: a child gets its parent's.
    const HANDLE currentProcess = reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(-1));
    if (process != currentProcess && GetProcessId(process) == 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    *wow64 = wincompat::processIs32Bit() && wincompat::machineDescription().is64Bit ? TRUE : FALSE;
    return TRUE;
}
