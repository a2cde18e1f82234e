// A registry key object whose values are stored scrambled (see CObfuscatedRegKeyImpl); every operation is
// that of CRegKey.
#pragma once

#include "foundation/config/CRegKey.h"

namespace Tembra {

class CObfuscatedRegKey : public CRegKey {
public:
    CObfuscatedRegKey();
    ~CObfuscatedRegKey() override;
};

} // namespace Tembra
