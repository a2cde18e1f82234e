// LocalAlloc and LocalFree: fixed blocks from the C heap (movable blocks are not offered).
#include "wincompat/errors.h"

#include <cstdlib>

HLOCAL WINAPI LocalAlloc(UINT flags, SIZE_T bytes) {
    size_t n = bytes == 0 ? 1 : bytes;
    void* memory = (flags & LMEM_ZEROINIT) ? std::calloc(1, n) : std::malloc(n);
    if (memory == nullptr)
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return memory;
}

HLOCAL WINAPI LocalFree(HLOCAL memory) {
    std::free(memory);
    return nullptr;
}
