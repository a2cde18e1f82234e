#include "solune/ready_marker.h"

#include <fstream>
#include <system_error>
#include <unistd.h>

namespace solune {

ReadyMarker::ReadyMarker(std::filesystem::path runFolder) : m_path(std::move(runFolder) / kReadyFileName) {
    withdraw();
}

ReadyMarker::~ReadyMarker() {
    withdraw();
}

bool ReadyMarker::announce(const std::string& moduleName) {
    std::filesystem::path partial = m_path;
    partial += ".partial";
    {
        std::ofstream out(partial, std::ios::binary | std::ios::trunc);
        out << moduleName << ' ' << getpid() << '\n';
        if (!out.flush())
            return false;
    }
    std::error_code error;
    std::filesystem::rename(partial, m_path, error);
    if (error)
        std::filesystem::remove(partial, error);
    return !error;
}

void ReadyMarker::withdraw() {
    std::error_code error;
    std::filesystem::remove(m_path, error);
}

} // namespace solune
