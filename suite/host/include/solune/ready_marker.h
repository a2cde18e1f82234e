// The host's word that its module is loaded and subscribed: the file "solune-module-ready" in the
// machine's run folder, holding "<module name> <host process id>" and a line end. It appears (whole, by a
// rename) once StartModule returned success, and goes when the host begins to stop the module or ends.
#pragma once

#include <filesystem>
#include <string>

namespace solune {

inline constexpr const char* kReadyFileName = "solune-module-ready";

class ReadyMarker {
public:
    // `runFolder`: where the bus socket lives. Removes a file a host that died left behind; only the host
    // that holds the broker's lock makes one, so nothing else's file is removed.
    explicit ReadyMarker(std::filesystem::path runFolder);
    ReadyMarker(const ReadyMarker&) = delete;
    ReadyMarker& operator=(const ReadyMarker&) = delete;
    ~ReadyMarker();

    // Writes the file; false (and nothing written) when it cannot be made.
    bool announce(const std::string& moduleName);
    void withdraw();

    const std::filesystem::path& path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

} // namespace solune
