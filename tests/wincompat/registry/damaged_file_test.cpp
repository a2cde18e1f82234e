// A registry file cut short (a damaged disk, a copy broken off) fails every registry call with
// ERROR_REGISTRY_IO_FAILED and never ends the process: the database is mapped, and a read of a page past
// the file's end would end it with SIGBUS.
#include "internal/registry_keys.h" // ERROR_REGISTRY_IO_FAILED and the store
#include "registry_helpers.h"

#include <fstream>
#include <iterator>

namespace {

using namespace tova::test;
namespace fs = std::filesystem;

// The status registry_tool's work gave (in full) when run on the machine in `root`; 0xDEADBEEF when it did
// not end on its own with that status.
DWORD runToolOn(const fs::path& root, const std::vector<std::string>& arguments) {
    HostRun run = runToolFromHost(arguments, {"WINCOMPAT_ROOT=" + root.string()});
    EXPECT_EQ(run.signal, 0) << "registry_tool ended by signal " << run.signal;
    if (run.output.empty() || run.output.find_first_not_of("0123456789\n") != std::string::npos)
        return 0xDEADBEEF;
    const auto status = static_cast<DWORD>(std::stoul(run.output));
    EXPECT_EQ(static_cast<DWORD>(run.exitStatus), status & 0xFF) << run.output;
    return status;
}

std::string contentOf(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write(const fs::path& file, const std::string& content) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
}

class DamagedRegistryTest : public ::testing::Test {
protected:
    // The registry file of a machine in use (a few hundred values and a few dozen keys), made once.
    static const std::string& filledRegistry() {
        static const std::string content = [] {
            const fs::path root = testMachineRoot() / "filled-machine";
            fs::create_directories(root);
            EXPECT_EQ(runToolOn(root, {"fill", "HKLM", "SOFTWARE\\Filler", "v", "300"}), 0u);
            return contentOf(root / "registry.mdb");
        }();
        return content;
    }

    // A machine of its own whose registry file is the filled one cut to `size` bytes (no lock file: no
    // process has the registry open).
    static fs::path machineWithRegistryCutTo(std::size_t size) {
        static int made = 0;
        const fs::path root = testMachineRoot() / ("damaged-machine-" + std::to_string(++made));
        fs::create_directories(root);
        write(root / "registry.mdb", filledRegistry().substr(0, size));
        return root;
    }
};

TEST_F(DamagedRegistryTest, AProgramOnAShortRegistryFileGetsError1016FromEveryCall) {
    const std::size_t full = filledRegistry().size();
    ASSERT_GT(full, 2u * 12 * 1024) << "the filled registry is too small to cut";
    ASSERT_EQ(runToolOn(machineWithRegistryCutTo(full), {"open", "HKLM", "SOFTWARE\\Filler"}), 0u);

    const struct {
        const char* name;
        std::size_t size;
    } cuts[] = {{"8 KiB (the header pages only)", 8 * 1024}, {"12 KiB", 12 * 1024}, {"half", full / 2}};
    for (const auto& cut : cuts) {
        SCOPED_TRACE(cut.name);
        const fs::path root = machineWithRegistryCutTo(cut.size);
        // The program's first registry call, then one call of each kind after it.
        EXPECT_EQ(runToolOn(root, {"open", "HKLM", "SOFTWARE\\Filler"}),
                  static_cast<DWORD>(ERROR_REGISTRY_IO_FAILED));
        EXPECT_EQ(runToolOn(root, {"each", "HKLM", "SOFTWARE\\Filler"}),
                  static_cast<DWORD>(ERROR_REGISTRY_IO_FAILED));
        EXPECT_EQ(runToolOn(root, {"each", "HKCU", "Software\\Classes"}),
                  static_cast<DWORD>(ERROR_REGISTRY_IO_FAILED));
        // The file is left as it was found.
        EXPECT_EQ(fs::file_size(root / "registry.mdb"), cut.size);
    }
}

// A file cut short while a process has it open: each transaction after the cut fails, until the file is
// whole again. (A cut in the middle of a transaction's reads is not caught: docs/wincompat/registry.md.)
TEST_F(DamagedRegistryTest, AFileCutWhileOpenFailsEachTransactionUntilItIsWholeAgain) {
    using wincompat::registry::Store;
    using wincompat::registry::StoreError;
    const fs::path root = machineWithRegistryCutTo(filledRegistry().size());
    const fs::path file = root / "registry.mdb";
    Store store(file);
    {
        Store::Transaction reading(store, false);
        ASSERT_TRUE(store.child(store.localMachine(), L"SOFTWARE"));
    }

    for (std::size_t size : {std::size_t{12 * 1024}, std::size_t{4 * 1024}}) {
        SCOPED_TRACE(size);
        fs::resize_file(file, size);
        EXPECT_THROW(Store::Transaction(store, false), StoreError);
        EXPECT_THROW(Store::Transaction(store, true), StoreError);
        EXPECT_THROW(Store{file}, StoreError); // another connection of the process
    }

    write(file, filledRegistry());
    Store::Transaction writing(store, true);
    EXPECT_TRUE(store.child(store.localMachine(), L"SOFTWARE"));
    store.setValue(store.localMachine(), L"After the repair", REG_DWORD, std::string(4, '\1'));
    writing.commit();
}

} // namespace
