#include "telemetry/telemetry_setup.h"

#include "failure_setting.h"
#include "record_file.h"

#include "internal/root.h"

#include <fstream>
#include <stdexcept>
#include <unistd.h>

namespace tova::telemetry {
namespace {

const std::wstring kClassKey = std::wstring(L"SOFTWARE\\Classes\\CLSID\\") + kServerClassText;

void check(LSTATUS status, const char* what) {
    if (status != ERROR_SUCCESS)
        throw std::runtime_error(std::string(what) + " failed with " + std::to_string(status));
}

void setString(HKEY key, const wchar_t* name, const std::wstring& value) {
    check(RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                         static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t))),
          "RegSetValueExW");
}

} // namespace

void registerTelemetryServer(const std::filesystem::path& builtLibrary) {
    auto installed = wincompat::toHostPath(kInstalledServerPath);
    if (!installed)
        throw std::runtime_error("the server's install path cannot be mapped");
    std::filesystem::create_directories(installed->parent_path());
    // Copied beside and renamed into place: a process that has the installed library loaded keeps its
    // mapping of the old file instead of seeing it rewritten underneath.
    std::filesystem::path partial = *installed;
    partial += ".partial-" + std::to_string(getpid());
    std::filesystem::copy_file(builtLibrary, partial, std::filesystem::copy_options::overwrite_existing);
    std::filesystem::rename(partial, *installed);

    HKEY key = nullptr;
    std::wstring serverKey = kClassKey + L"\\InprocServer32";
    check(RegCreateKeyExW(HKEY_LOCAL_MACHINE, serverKey.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                          nullptr),
          "RegCreateKeyExW");
    try {
        setString(key, nullptr, kInstalledServerPath);
        setString(key, L"ThreadingModel", L"Both");
    } catch (...) {
        RegCloseKey(key);
        throw;
    }
    RegCloseKey(key);
}

void unregisterTelemetryServer() {
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, kClassKey.c_str());
    RegDeleteKeyW(HKEY_LOCAL_MACHINE, kClassKey.c_str());
}

std::filesystem::path telemetryRecordFile() {
    return recordFile();
}

std::vector<std::string> readTelemetryRecords() {
    std::vector<std::string> lines;
    std::ifstream file(recordFile());
    for (std::string line; std::getline(file, line);)
        lines.push_back(line);
    return lines;
}

void setTelemetryServerResult(HRESULT result) {
    HKEY key = nullptr;
    check(RegCreateKeyExW(HKEY_LOCAL_MACHINE, kSettingsKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                          nullptr),
          "RegCreateKeyExW");
    auto value = static_cast<DWORD>(result);
    LSTATUS status = RegSetValueExW(key, kFailWithValue, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value),
                                    sizeof(value));
    RegCloseKey(key);
    check(status, "RegSetValueExW");
}

void clearTelemetryServerResult() {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kSettingsKey, 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS)
        return;
    RegDeleteValueW(key, kFailWithValue);
    RegCloseKey(key);
}

} // namespace tova::telemetry
