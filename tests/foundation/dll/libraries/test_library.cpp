// A library for the library-loading tests: the host libraries' four exports, with C names and default
// visibility (everything else is hidden). Built without some exports when the test needs one missing.
#include <cstdint>

#define TEST_LIBRARY_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

int object = 0;

} // namespace

TEST_LIBRARY_EXPORT void* CreateObject(std::uint32_t) {
    return &object;
}

TEST_LIBRARY_EXPORT std::uint32_t ReleaseObject(void*) {
    return 0;
}

#ifndef TEST_LIBRARY_WITHOUT_VERSION_EXPORTS
TEST_LIBRARY_EXPORT const char16_t* GetVersionStr() {
    return u"1.2.3.4";
}

TEST_LIBRARY_EXPORT std::uint32_t GetVersionNum() {
    return 0x01020304u;
}
#endif
