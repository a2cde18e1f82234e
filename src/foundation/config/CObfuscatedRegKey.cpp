#include "foundation/config/CObfuscatedRegKey.h"

#include "foundation/config/CObfuscatedRegKeyImpl.h"

#include <memory>

namespace Tembra {

CObfuscatedRegKey::CObfuscatedRegKey() : CRegKey(std::make_shared<CObfuscatedRegKeyImpl>()) {}

CObfuscatedRegKey::~CObfuscatedRegKey() = default;

} // namespace Tembra
