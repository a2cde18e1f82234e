// Version strings of a file in the Windows System folder.
#pragma once

#include "foundation/platform/FileVersionInfo.h"
#include "foundation/platform/ShlObjAPI.h"

#include <memory>
#include <string>

namespace Tembra {

class SystemFileVersionInfo : public FileVersionInfo {
public:
    // An empty shell API is replaced by a plain one.
    explicit SystemFileVersionInfo(std::shared_ptr<ShlObjAPI> shlObj = nullptr);
    ~SystemFileVersionInfo() override = default;

    // Reads the version resource of fileName in the System folder.
    bool Load(const std::wstring& fileName) override;

private:
    std::shared_ptr<ShlObjAPI> m_shlObj;
    std::wstring m_systemFolder; // with a trailing "\"; empty until first found
};

} // namespace Tembra
