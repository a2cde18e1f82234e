#include "foundation/platform/OSInfoProxy.h"

template class Tembra::internal::generic::OSInfoProxy<Tembra::WinOSVersionAPI>;
