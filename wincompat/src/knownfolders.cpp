// Known folders of the machine's drive C and the COM task allocator.
// The Program Files folders follow the process's bitness as under WOW64: a 32-bit process on a 64-bit
// machine gets "Program Files (x86)" for FOLDERID_ProgramFiles and cannot ask for the X64 folders.
// FOLDERID_System is System32 for every process; FOLDERID_SystemX86 is SysWOW64 on a 64-bit machine.
// The access token is not looked at: the user folders are those of the machine's user.
#include "internal/process_state.h"
#include "internal/root.h"

#include "wincompat/errors.h"
#include "wincompat/fileapi.h"
#include "wincompat/shlobj.h"

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>
#include <system_error>

extern const KNOWNFOLDERID FOLDERID_Windows = {
    0xF38BF404, 0x1D43, 0x42F2, {0x93, 0x05, 0x67, 0xDE, 0x0B, 0x28, 0xFC, 0x23}};
extern const KNOWNFOLDERID FOLDERID_System = {
    0x1AC14E77, 0x02E7, 0x4E5D, {0xB7, 0x44, 0x2E, 0xB1, 0xAE, 0x51, 0x98, 0xB7}};
extern const KNOWNFOLDERID FOLDERID_SystemX86 = {
    0xD65231B0, 0xB2F1, 0x4857, {0xA4, 0xCE, 0xA8, 0xE7, 0xC6, 0xEA, 0x7D, 0x27}};
extern const KNOWNFOLDERID FOLDERID_Profile = {
    0x5E6C858F, 0x0E22, 0x4760, {0x9A, 0xFE, 0xEA, 0x33, 0x17, 0xB6, 0x71, 0x73}};
extern const KNOWNFOLDERID FOLDERID_Desktop = {
    0xB4BFCC3A, 0xDB2C, 0x424C, {0xB0, 0x29, 0x7F, 0xE9, 0x9A, 0x87, 0xC6, 0x41}};
extern const KNOWNFOLDERID FOLDERID_Documents = {
    0xFDD39AD0, 0x238F, 0x46AF, {0xAD, 0xB4, 0x6C, 0x85, 0x48, 0x03, 0x69, 0xC7}};
extern const KNOWNFOLDERID FOLDERID_LocalAppDataLow = {
    0xA520A1A4, 0x1780, 0x4FF6, {0xBD, 0x18, 0x16, 0x73, 0x43, 0xC5, 0xAF, 0x16}};
extern const KNOWNFOLDERID FOLDERID_LocalAppData = {
    0xF1B32785, 0x6FBA, 0x4FCF, {0x9D, 0x55, 0x7B, 0x8E, 0x7F, 0x15, 0x70, 0x91}};
extern const KNOWNFOLDERID FOLDERID_RoamingAppData = {
    0x3EB685DB, 0x65F9, 0x4CF6, {0xA0, 0x3A, 0xE3, 0xEF, 0x65, 0x72, 0x9F, 0x3D}};
extern const KNOWNFOLDERID FOLDERID_ProgramData = {
    0x62AB5D82, 0xFDC1, 0x4DC3, {0xA9, 0xDD, 0x07, 0x0D, 0x1D, 0x49, 0x5D, 0x97}};
extern const KNOWNFOLDERID FOLDERID_ProgramFiles = {
    0x905E63B6, 0xC1BF, 0x494E, {0xB2, 0x9C, 0x65, 0xB7, 0x32, 0xD3, 0xD2, 0x1A}};
extern const KNOWNFOLDERID FOLDERID_ProgramFilesX64 = {
    0x6D809377, 0x6AF0, 0x444B, {0x89, 0x57, 0xA3, 0x77, 0x3F, 0x02, 0x20, 0x0E}};
extern const KNOWNFOLDERID FOLDERID_ProgramFilesX86 = {
    0x7C5A40EF, 0xA0FB, 0x4BFC, {0x87, 0x4A, 0xC0, 0xF2, 0xE0, 0xB9, 0xFA, 0x8E}};
extern const KNOWNFOLDERID FOLDERID_ProgramFilesCommon = {
    0xF7F1ED05, 0x9F6D, 0x47A2, {0xAA, 0xAE, 0x29, 0xD3, 0x17, 0xC6, 0xF0, 0x66}};
extern const KNOWNFOLDERID FOLDERID_ProgramFilesCommonX64 = {
    0x6365D5A7, 0x0F0D, 0x45E5, {0x87, 0xF6, 0x0D, 0xA5, 0x6B, 0x6A, 0x4F, 0x7D}};
extern const KNOWNFOLDERID FOLDERID_ProgramFilesCommonX86 = {
    0xDE974D24, 0xD9C6, 0x4D3E, {0xBF, 0x91, 0xF4, 0x45, 0x51, 0x20, 0xB9, 0x17}};

namespace {

// HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND): a folder this process has no view of, or that is missing.
constexpr HRESULT kNotFound = HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);

struct Resolution {
    std::optional<std::wstring> path;
    HRESULT error = E_INVALIDARG;
};

Resolution folderPath(const KNOWNFOLDERID& id) {
    const wincompat::MachineDescription machine = wincompat::machineDescription();
    const bool wow64 = machine.is64Bit && wincompat::processIs32Bit();
    const std::wstring programFiles = L"C:\\Program Files";
    const std::wstring programFilesX86 = machine.is64Bit ? L"C:\\Program Files (x86)" : programFiles;
    const std::wstring profile = L"C:\\Users\\" + machine.user;
    const auto found = [](std::wstring path) { return Resolution{std::move(path), S_OK}; };
    const Resolution noView{std::nullopt, kNotFound};

    if (id == FOLDERID_Windows)
        return found(L"C:\\Windows");
    if (id == FOLDERID_System)
        return found(L"C:\\Windows\\System32");
    if (id == FOLDERID_SystemX86)
        return found(machine.is64Bit ? L"C:\\Windows\\SysWOW64" : L"C:\\Windows\\System32");
    if (id == FOLDERID_Profile)
        return found(profile);
    if (id == FOLDERID_Desktop)
        return found(profile + L"\\Desktop");
    if (id == FOLDERID_Documents)
        return found(profile + L"\\Documents");
    if (id == FOLDERID_LocalAppData)
        return found(profile + L"\\AppData\\Local");
    if (id == FOLDERID_LocalAppDataLow)
        return found(profile + L"\\AppData\\LocalLow");
    if (id == FOLDERID_RoamingAppData)
        return found(profile + L"\\AppData\\Roaming");
    if (id == FOLDERID_ProgramData)
        return found(L"C:\\ProgramData");
    if (id == FOLDERID_ProgramFiles)
        return found(wow64 ? programFilesX86 : programFiles);
    if (id == FOLDERID_ProgramFilesCommon)
        return found((wow64 ? programFilesX86 : programFiles) + L"\\Common Files");
    if (id == FOLDERID_ProgramFilesX86)
        return found(programFilesX86);
    if (id == FOLDERID_ProgramFilesCommonX86)
        return found(programFilesX86 + L"\\Common Files");
    if (id == FOLDERID_ProgramFilesX64)
        return machine.is64Bit && !wow64 ? found(programFiles) : noView;
    if (id == FOLDERID_ProgramFilesCommonX64)
        return machine.is64Bit && !wow64 ? found(programFiles + L"\\Common Files") : noView;
    return {};
}

} // namespace

HRESULT WINAPI SHGetKnownFolderPath(REFKNOWNFOLDERID folder, DWORD flags, HANDLE, PWSTR* path) {
    if (!path)
        return E_INVALIDARG;
    *path = nullptr;
    const Resolution resolution = folderPath(folder);
    if (!resolution.path)
        return resolution.error;
    const auto host = wincompat::toHostPath(*resolution.path);
    if (!host)
        return E_FAIL;
    std::error_code error;
    if (flags & KF_FLAG_CREATE)
        std::filesystem::create_directories(*host, error);
    if (!(flags & KF_FLAG_DONT_VERIFY) && !std::filesystem::is_directory(*host, error))
        return kNotFound;
    const std::wstring& text = *resolution.path;
    auto* buffer = static_cast<PWSTR>(CoTaskMemAlloc((text.size() + 1) * sizeof(WCHAR)));
    if (!buffer)
        return E_OUTOFMEMORY;
    std::copy(text.begin(), text.end(), buffer);
    buffer[text.size()] = L'\0';
    *path = buffer;
    return S_OK;
}

LPVOID WINAPI CoTaskMemAlloc(SIZE_T bytes) {
    return std::malloc(bytes ? bytes : 1);
}

void WINAPI CoTaskMemFree(LPVOID memory) {
    std::free(memory);
}
