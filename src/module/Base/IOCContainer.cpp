#include "module/Base/IOCContainer.h"

namespace Tembra {

const std::wstring IOCContainer::defaultName = L"Unnamed registration";

} // namespace Tembra
