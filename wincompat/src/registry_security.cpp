// Key security: one self-relative descriptor record per key, kept as given and handed out by part.
#include "internal/registry_keys.h"
#include "internal/registry_notify.h"
#include "internal/security_descriptor.h"

#include "wincompat/errors.h"
#include "wincompat/winreg.h"

#include <cstring>

using namespace wincompat::registry;
namespace security = wincompat::security;

namespace {

security::Descriptor descriptorOf(Store& store, KeyId key) {
    if (auto record = store.security(key))
        if (auto read = security::read(record->data(), record->size()))
            return *read;
    return security::defaultKeyDescriptor();
}

} // namespace

LSTATUS WINAPI RegGetKeySecurity(HKEY key, SECURITY_INFORMATION information, PSECURITY_DESCRIPTOR descriptor,
                                 LPDWORD descriptorBytes) {
    if (!descriptorBytes)
        return ERROR_INVALID_PARAMETER;
    return withOpenKey(key, false, READ_CONTROL,
                       [&](Store& store, Store::Transaction&, OpenKey& open) -> LSTATUS {
                           Bytes out = security::selfRelative(
                               security::select(descriptorOf(store, writeSide(open.ref)), information));
                           if (!descriptor || *descriptorBytes < out.size()) {
                               *descriptorBytes = static_cast<DWORD>(out.size());
                               return ERROR_INSUFFICIENT_BUFFER;
                           }
                           std::memcpy(descriptor, out.data(), out.size());
                           *descriptorBytes = static_cast<DWORD>(out.size());
                           return ERROR_SUCCESS;
                       });
}

LSTATUS WINAPI RegSetKeySecurity(HKEY key, SECURITY_INFORMATION information,
                                 PSECURITY_DESCRIPTOR descriptor) {
    if (!descriptor)
        return ERROR_INVALID_PARAMETER;
    auto update = security::read(descriptor, SIZE_MAX);
    if (!update)
        return ERROR_INVALID_PARAMETER;
    REGSAM needed = 0;
    if (information & DACL_SECURITY_INFORMATION)
        needed |= WRITE_DAC;
    if (information & (OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION))
        needed |= WRITE_OWNER;
    return withOpenKey(
        key, true, needed, [&](Store& store, Store::Transaction& transaction, OpenKey& open) -> LSTATUS {
            KeyId id = writeSide(open.ref);
            store.setSecurity(
                id, security::selfRelative(security::merge(descriptorOf(store, id), *update, information)));
            transaction.commit();
            changed();
            return ERROR_SUCCESS;
        });
}
