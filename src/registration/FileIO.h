// File access of the registration tool over the standard file functions. An open file is a shared pointer
// to the standard file record that closes the file when its last holder lets go; an empty pointer means the
// open failed.
#pragma once

#include "wincompat/windows.h"

#include <cstdio>
#include <memory>
#include <string>

namespace Ostrel {

using SharedFile = std::shared_ptr<FILE>;

class IFileIO {
public:
    virtual ~IFileIO() = default;
    // fopen_s with a narrow (UTF-8) path and mode.
    virtual SharedFile fopen(const std::string& path, const std::string& mode) = 0;
    // _wfopen_s with a wide path and mode.
    virtual SharedFile wfopen(const std::wstring& path, const std::wstring& mode) = 0;
    // True when the file can be opened for reading.
    virtual bool exists(const std::wstring& path) = 0;

    // What saving whole files and serialising the tool's runs need:
    // True only when the path is known to name nothing (its file or its folder is not found); a file that
    // is there but cannot be read is not absent.
    virtual bool isAbsent(const std::wstring& path) = 0;
    // Puts the file `from` in the place of `to`, replacing it in one step.
    virtual bool replace(const std::wstring& from, const std::wstring& to) = 0;
    // Deletes a file.
    virtual bool remove(const std::wstring& path) = 0;
    // Opens (or makes) the file and holds an exclusive lock on it, waiting for another holder to let go.
    // The lock lasts as long as the returned holder; empty when the file cannot be opened or locked (the
    // last error says why).
    virtual std::shared_ptr<void> lockExclusive(const std::wstring& path) = 0;
};

class FileIO : public IFileIO {
public:
    SharedFile fopen(const std::string& path, const std::string& mode) override;
    SharedFile wfopen(const std::wstring& path, const std::wstring& mode) override;
    bool exists(const std::wstring& path) override;
    bool isAbsent(const std::wstring& path) override;
    bool replace(const std::wstring& from, const std::wstring& to) override;
    bool remove(const std::wstring& path) override;
    std::shared_ptr<void> lockExclusive(const std::wstring& path) override;
};

} // namespace Ostrel
