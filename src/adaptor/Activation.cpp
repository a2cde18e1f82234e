#include "adaptor/Activation.h"

#include <string>

namespace Dravik {

namespace {

std::wstring copyText(LPCWSTR text) {
    return text != nullptr ? std::wstring(text) : std::wstring();
}

} // namespace

UserInputList copyUserInputs(const NOTIFICATION_USER_INPUT_DATA* data, ULONG count) {
    UserInputList inputs;
    if (data == nullptr)
        return inputs;
    inputs.reserve(count);
    for (ULONG i = 0; i < count; ++i)
        inputs.push_back(UserInput{copyText(data[i].Key), copyText(data[i].Value)});
    return inputs;
}

ModuleStatus handleActivation(AlertActor& actor, LPCWSTR arguments, const NOTIFICATION_USER_INPUT_DATA* data,
                              ULONG count) {
    UserInputList inputs = copyUserInputs(data, count);
    return actor.performActions(copyText(arguments), inputs);
}

} // namespace Dravik
