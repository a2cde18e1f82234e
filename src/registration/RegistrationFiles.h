// The files the registration tool keeps next to the registration file.
#pragma once

#include <string>

namespace Ostrel {

// The registration file's name in the module's install folder.
inline constexpr wchar_t kRegistrationFileName[] = L"appregistry.dat";

// The file whose exclusive lock serialises the tool's runs on one registration file: the registration
// file's path + ".lock". It stays in place between runs (deleting it while another run waits on it would
// let two runs hold "the" lock at once) and is marked for deletion with the module's folder.
inline std::wstring registrationLockPath(const std::wstring& registrationFile) {
    return registrationFile + L".lock";
}

} // namespace Ostrel
