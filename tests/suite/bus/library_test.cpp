// "Ombrel.dll" as a program loads it: four exports and nothing else visible, the table for interface
// version 2001000 only, and a table that works against the broker.
#include "bus/bus_test_helpers.h"

#include "ombrel/testing/bus_library.h"

#include <elf.h>
#include <fstream>
#include <future>
#include <set>
#include <vector>

namespace {

using namespace tova::test;
using ombrel::testing::BusClient;
using ombrel::testing::BusLibrary;
using ombrel::testing::Inbox;
using ombrel::testing::Received;

// The names a shared object exports: defined, global or weak, default visibility in .dynsym.
std::set<std::string> exportedNames(const char* file) {
    std::ifstream in(file, std::ios::binary);
    std::vector<char> image((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::set<std::string> names;
    if (image.size() < sizeof(Elf64_Ehdr))
        return names;
    auto* elf = reinterpret_cast<const Elf64_Ehdr*>(image.data());
    auto* sections = reinterpret_cast<const Elf64_Shdr*>(image.data() + elf->e_shoff);
    for (int i = 0; i < elf->e_shnum; ++i) {
        if (sections[i].sh_type != SHT_DYNSYM)
            continue;
        const char* strings = image.data() + sections[sections[i].sh_link].sh_offset;
        auto* symbols = reinterpret_cast<const Elf64_Sym*>(image.data() + sections[i].sh_offset);
        std::size_t count = sections[i].sh_size / sizeof(Elf64_Sym);
        for (std::size_t s = 0; s < count; ++s) {
            const Elf64_Sym& symbol = symbols[s];
            int binding = ELF64_ST_BIND(symbol.st_info);
            if (symbol.st_shndx == SHN_UNDEF || (binding != STB_GLOBAL && binding != STB_WEAK) ||
                ELF64_ST_VISIBILITY(symbol.st_other) != STV_DEFAULT)
                continue;
            names.insert(strings + symbol.st_name);
        }
    }
    return names;
}

TEST(BusLibraryFile, ExportsTheFourFunctionsAndNothingElse) {
    EXPECT_EQ(exportedNames(OMBREL_DLL_PATH),
              (std::set<std::string>{"CreateObject", "GetVersionNum", "GetVersionStr", "ReleaseObject"}));
}

TEST(BusLibraryFile, GivesTheTableForInterfaceVersion2001000Only) {
    BusLibrary library;
    void* table = library.createObject(2001000);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(library.createObject(2001000), table);
    for (std::uint32_t other : {0u, 1u, 2000000u, 2001001u, 3001000u, 0xFFFFFFFFu})
        EXPECT_EQ(library.createObject(other), nullptr) << other;
    auto* entries = static_cast<void* const*>(table);
    for (int i = 0; i < 10; ++i)
        EXPECT_NE(entries[i], nullptr) << "entry " << i;
    library.releaseObject(table);
    EXPECT_STREQ(library.getVersionStr(), "2.1.0");
    EXPECT_EQ(library.getVersionNum(), 2001000u);
}

using BusLibraryTable = BusTest;

TEST_F(BusLibraryTable, CarriesMessagesAndRepliesBetweenLibraryAndLinkedClients) {
    BusLibrary library;
    Inbox inbox;
    BusClient fromLibrary(library.table()), linked;
    ASSERT_EQ(fromLibrary.status(), MODULE_STATUS_SUCCESS);
    ASSERT_NE(linked.subscribe(u"lib.ping",
                               [&](const Received& request) {
                                   inbox.add(request);
                                   return linked.reply(request, u"pong");
                               }),
              0u);
    auto reply = fromLibrary.request(u"lib.ping", u"x", 10000);
    ASSERT_EQ(reply.wait_for(ombrel::testing::kPatience), std::future_status::ready);
    auto outcome = reply.get();
    EXPECT_EQ(outcome.status, MODULE_STATUS_SUCCESS);
    EXPECT_EQ(outcome.message.data, u"pong");
    EXPECT_EQ(inbox.size(), 1u);
    EXPECT_EQ(fromLibrary.release(), MODULE_STATUS_SUCCESS);
}

} // namespace
