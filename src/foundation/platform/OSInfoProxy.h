// Identification of the operating system: OS id, platform value, version record and kernel version, probed
// once per implementation object and kept.
#pragma once

#include "foundation/platform/Kernel32Version.h"
#include "foundation/platform/OSProbe.h"
#include "foundation/platform/WinOSVersionAPI.h"
#include "foundation/platform/Wow64.h"

#include "wincompat/windows.h"

#include <atomic>
#include <memory>
#include <thread>
#include <utility>

namespace Tembra::internal {
namespace generic {

// The proxy over a version-test type (Tembra::WinOSVersionAPI in the system, a substitute in tests).
template <class VersionAPI>
class OSInfoProxy {
public:
    // The probe and its results. ReadKernel32Version is its one virtual operation, so that a substitute
    // can supply the kernel version.
    class _Impl {
    public:
        _Impl() = default;
        virtual ~_Impl() = default;
        _Impl(const _Impl&) = delete;
        _Impl& operator=(const _Impl&) = delete;

        // The version of the system's kernel32.dll.
        virtual bool ReadKernel32Version(KernelVersion& version) {
            return ReadSystemKernel32Version(version);
        }

        // Runs the probe unless one has succeeded; a thread that finds another probing waits for it. Returns
        // the values as the probe left them. A failed probe runs again on the next call.
        OSInfoValues Probe() {
            for (;;) {
                DWORD state = kNotProbed;
                if (m_onceState.compare_exchange_strong(state, kProbing, std::memory_order_acquire)) {
                    const bool succeeded = ReadKernel32Version(m_values.kernelVersion) &&
                                           ProbeOperatingSystem(m_values, makeVersionCheck());
                    const OSInfoValues result = m_values;
                    m_onceState.store(succeeded ? kProbed : kNotProbed, std::memory_order_release);
                    return result;
                }
                if (state == kProbed)
                    return m_values;
                while (m_onceState.load(std::memory_order_acquire) == kProbing)
                    std::this_thread::yield();
            }
        }

        // The version tests of the probe run through the proxy's version API object.
        void SetVersionAPI(VersionAPI* versionAPI) { m_versionAPI = versionAPI; }
        VersionAPI* GetVersionAPI() const { return m_versionAPI; }

    private:
        enum : DWORD { kNotProbed = 0, kProbing = 1, kProbed = 2 };

        VersionCheck makeVersionCheck() const {
            VersionAPI* api = m_versionAPI;
            return [api](LPOSVERSIONINFOEXW info, DWORD typeMask, DWORDLONG conditionMask) {
                return api->VerifyVersionInfo(info, typeMask, conditionMask);
            };
        }

        std::atomic<DWORD> m_onceState{kNotProbed};
        OSInfoValues m_values;
        VersionAPI* m_versionAPI = nullptr;
    };

    // A plain version API and a new implementation.
    OSInfoProxy() : OSInfoProxy(VersionAPI(), std::make_shared<_Impl>()) {}
    OSInfoProxy(VersionAPI versionAPI, std::shared_ptr<_Impl> impl)
        : m_versionAPI(std::move(versionAPI)), m_impl(std::move(impl)) {
        if (!m_impl)
            m_impl = std::make_shared<_Impl>();
        m_impl->SetVersionAPI(&m_versionAPI);
    }
    OSInfoProxy(const OSInfoProxy&) = delete;
    OSInfoProxy& operator=(const OSInfoProxy&) = delete;
    virtual ~OSInfoProxy() = default;

    // The OS id; 0 when the probe failed.
    virtual unsigned GetOSId() {
        const OSInfoValues values = m_impl->Probe();
        return values.valid ? values.osId : OS_ID_UNKNOWN;
    }

    // The platform value: 1 64-bit Windows, 0 32-bit Windows (and Windows 2000 and earlier), 2 when the
    // probe failed.
    virtual unsigned GetPlatform() {
        const OSInfoValues values = m_impl->Probe();
        return values.valid ? values.platform : OS_PLATFORM_UNKNOWN;
    }

    // Major, minor and service pack; false when the probe failed or the release is newer than the table
    // knows (OS id 12).
    virtual bool GetVersion(OSVersion& version) {
        version = OSVersion{};
        const OSInfoValues values = m_impl->Probe();
        if (!values.valid)
            return false;
        version = values.version;
        return values.osId != OS_ID_NEWER;
    }

    // OS id and platform value (0 and 2 when the probe failed).
    virtual bool GetOSIdAndPlatform(unsigned& osId, unsigned& platform) {
        osId = OS_ID_UNKNOWN;
        platform = OS_PLATFORM_UNKNOWN;
        const OSInfoValues values = m_impl->Probe();
        if (!values.valid)
            return false;
        osId = values.osId;
        platform = values.platform;
        return true;
    }

    // Whether this process runs under WOW64; asked anew on every call, without the probe.
    virtual bool IsWow64() { return QueryIsWow64(); }

    // Whether the platform is Windows NT; without the probe.
    virtual bool IsWindowsNT() {
        OSVERSIONINFOEXW info{};
        info.dwOSVersionInfoSize = sizeof(info);
        info.dwPlatformId = VER_PLATFORM_WIN32_NT;
        return m_versionAPI.VerifyVersionInfo(&info, VER_PLATFORMID,
                                              VerSetConditionMask(0, VER_PLATFORMID, VER_EQUAL)) != FALSE;
    }

    // The four version numbers of the system's kernel32.dll (zeros when the probe failed).
    virtual bool GetKernelFileVersion(KernelVersion& version) {
        version = KernelVersion{};
        const OSInfoValues values = m_impl->Probe();
        if (!values.valid)
            return false;
        version = values.kernelVersion;
        return true;
    }

private:
    VersionAPI m_versionAPI;
    std::shared_ptr<_Impl> m_impl;
};

} // namespace generic

using OSInfoProxy = generic::OSInfoProxy<Tembra::WinOSVersionAPI>;

} // namespace Tembra::internal

extern template class Tembra::internal::generic::OSInfoProxy<Tembra::WinOSVersionAPI>;
