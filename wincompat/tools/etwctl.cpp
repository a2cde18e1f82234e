// etwctl: the trace-session controller of the emulated machine (see docs/wincompat/etw.md).
#include "wincompat/testing_etw.h"

#include <iostream>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    return wincompat::testing::runEtwCommand(args, std::cout, std::cerr);
}
