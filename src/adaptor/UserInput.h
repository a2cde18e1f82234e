// The user inputs of one activation, copied from Windows' records in the order they came.
#pragma once

#include <string>
#include <vector>

namespace Dravik {

struct UserInput {
    std::wstring key;
    std::wstring value;
};

using UserInputList = std::vector<UserInput>;

} // namespace Dravik
