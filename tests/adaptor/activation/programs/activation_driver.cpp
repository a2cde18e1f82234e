// Runs one toast activation over the host's bus, as the adaptor does when Windows calls it:
//
//     activation_driver <launch arguments> [<key>=<value> ...]
//
// Each further argument is one user input record (split at its first '='; without one, the whole text is
// the key and the value is empty). The actor makes its own default bus client. Prints "status=0x%08X" with
// the activation's result and exits with 0 when that result is 0, else 1; 2 on a usage error.
#include "adaptor/Activation.h"
#include "adaptor/AlertActor.h"

#include "wincompat/windows.h"

#include <cstdio>
#include <string>
#include <vector>

int wmain(int argc, wchar_t** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: activation_driver <launch arguments> [<key>=<value> ...]\n");
        return 2;
    }

    std::vector<std::wstring> keys;
    std::vector<std::wstring> values;
    for (int i = 2; i < argc; ++i) {
        std::wstring input(argv[i]);
        std::size_t equals = input.find(L'=');
        keys.push_back(input.substr(0, equals));
        values.push_back(equals == std::wstring::npos ? std::wstring() : input.substr(equals + 1));
    }
    std::vector<NOTIFICATION_USER_INPUT_DATA> records;
    for (std::size_t i = 0; i < keys.size(); ++i)
        records.push_back({keys[i].c_str(), values[i].c_str()});

    Dravik::AlertActor actor(nullptr);
    ModuleStatus status =
        Dravik::handleActivation(actor, argv[1], records.data(), static_cast<ULONG>(records.size()));
    std::printf("status=0x%08X\n", static_cast<unsigned>(status));
    std::fflush(stdout);
    return status == MODULE_STATUS_SUCCESS ? 0 : 1;
}
