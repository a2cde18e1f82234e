// A substitute version API and probe implementation for the OS identification tests.
#pragma once

#include "foundation/platform/OSInfoProxy.h"

#include <atomic>
#include <functional>
#include <memory>

namespace tova::test {

// The machine that the fake version tests answer for.
struct FakeOS {
    DWORD platformId = VER_PLATFORM_WIN32_NT;
    DWORD minor = 0; // tested only on its own (Windows 9x minor search)
    WORD servicePack = 0;
    std::atomic<int> checks{0};
};

// VerifyVersionInfoW over a FakeOS, decoding the condition mask with the Windows layout (three bits per
// type, at three times the type bit's index).
class FakeVersionAPI {
public:
    FakeVersionAPI() : m_os(std::make_shared<FakeOS>()) {}
    explicit FakeVersionAPI(std::shared_ptr<FakeOS> os) : m_os(std::move(os)) {}

    BOOL VerifyVersionInfo(LPOSVERSIONINFOEXW info, DWORD typeMask, DWORDLONG conditionMask) {
        ++m_os->checks;
        auto holds = [&](int bit, DWORD machine, DWORD wanted) {
            switch ((conditionMask >> (bit * 3)) & 7) {
            case VER_EQUAL:
                return machine == wanted;
            case VER_GREATER:
                return machine > wanted;
            case VER_GREATER_EQUAL:
                return machine >= wanted;
            case VER_LESS:
                return machine < wanted;
            case VER_LESS_EQUAL:
                return machine <= wanted;
            default:
                return false;
            }
        };
        bool result = typeMask != 0;
        if (typeMask & VER_MINORVERSION)
            result = result && holds(0, m_os->minor, info->dwMinorVersion);
        if (typeMask & VER_PLATFORMID)
            result = result && holds(3, m_os->platformId, info->dwPlatformId);
        if (typeMask & VER_SERVICEPACKMAJOR)
            result = result && holds(5, m_os->servicePack, info->wServicePackMajor);
        return result ? TRUE : FALSE;
    }

private:
    std::shared_ptr<FakeOS> m_os;
};

using FakeOSInfoProxy = Tembra::internal::generic::OSInfoProxy<FakeVersionAPI>;

// A probe implementation whose kernel version comes from the test.
class FakeOSInfoImpl : public FakeOSInfoProxy::_Impl {
public:
    explicit FakeOSInfoImpl(std::function<bool(Tembra::internal::KernelVersion&)> read)
        : m_read(std::move(read)) {}

    bool ReadKernel32Version(Tembra::internal::KernelVersion& version) override {
        ++reads;
        return m_read(version);
    }

    std::atomic<int> reads{0};

private:
    std::function<bool(Tembra::internal::KernelVersion&)> m_read;
};

} // namespace tova::test
