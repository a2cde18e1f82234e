// One baseline process of the road benchmark: loads the bus library as the system's programs do, connects,
// publishes one message and ends.
//   road-publish <bus library, Windows path> <message name> <data>
// Exit codes: 0 published, 1 a step failed, 2 bad usage.
#include "ombrel/host_bus.h"

#include "wincompat/windows.h"

#include <cstdint>
#include <string>

namespace {

std::u16string utf16(const wchar_t* text) {
    std::u16string result;
    for (; *text != L'\0'; ++text)
        result.push_back(static_cast<char16_t>(*text)); // the benchmark's texts are ASCII
    return result;
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 4)
        return 2;
    HMODULE library = LoadLibraryExW(argv[1], nullptr, 0);
    if (library == nullptr)
        return 1;
    using CreateObject = void* (*)(std::uint32_t);
    auto create =
        reinterpret_cast<CreateObject>(reinterpret_cast<void*>(GetProcAddress(library, "CreateObject")));
    if (create == nullptr)
        return 1;
    const auto* table = static_cast<const ombrel::HostBusFunctions*>(create(ombrel::kBusInterfaceVersion));
    void* handle = nullptr;
    if (table == nullptr || table->createHandle(&handle) != ombrel::kStatusSuccess)
        return 1;
    ombrel::MessageHeader header = ombrel::templateHeader();
    ombrel::Status status =
        table->publish(handle, &header, utf16(argv[2]).c_str(), u"RoadBenchmark", utf16(argv[3]).c_str());
    table->releaseHandle(handle);
    return status == ombrel::kStatusSuccess ? 0 : 1;
}
