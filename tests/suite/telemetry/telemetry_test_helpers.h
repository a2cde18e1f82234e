// Helpers of the telemetry server tests: a fixture that installs the server into the test machine and
// reads back its records.
#pragma once

#include "submit_directly.h"

#include "telemetry/telemetry_setup.h"
#include "wincompat/testing.h"

#include "wincompat/windows.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace tova::test {

class TelemetryServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        tova::telemetry::registerTelemetryServer(TELEMETRY_SERVER_DLL_PATH);
        tova::telemetry::clearTelemetryServerResult();
        std::filesystem::remove(tova::telemetry::telemetryRecordFile());
    }
    void TearDown() override { tova::telemetry::clearTelemetryServerResult(); }

    static std::vector<std::wstring> records() {
        std::vector<std::wstring> lines;
        for (const std::string& line : tova::telemetry::readTelemetryRecords())
            lines.push_back(wincompat::fromUtf8(line));
        return lines;
    }
};

} // namespace tova::test
