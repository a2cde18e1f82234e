// Security descriptors as data: reading the absolute and self-relative layouts, building the self-relative
// record the registry keeps per key, and merging the parts a caller sets.
#pragma once

#include "wincompat/securitybaseapi.h"

#include <optional>
#include <string>

#ifndef ERROR_UNKNOWN_REVISION
#define ERROR_UNKNOWN_REVISION 1305L
#endif
#ifndef ERROR_REVISION_MISMATCH
#define ERROR_REVISION_MISMATCH 1306L
#endif
#ifndef ERROR_INVALID_ACL
#define ERROR_INVALID_ACL 1336L
#endif
#ifndef ERROR_INVALID_SID
#define ERROR_INVALID_SID 1337L
#endif
#ifndef ERROR_ALLOTTED_SPACE_EXCEEDED
#define ERROR_ALLOTTED_SPACE_EXCEEDED 1344L
#endif

namespace wincompat::security {

using Bytes = std::string;

// Size of a well-formed SID within `available` bytes, else nothing.
std::optional<size_t> sidSize(const void* sid, size_t available);
// Size (AclSize) of a well-formed list within `available` bytes: revision 2 to 4, every entry inside it.
std::optional<size_t> aclSize(const void* acl, size_t available);

struct Descriptor {
    SECURITY_DESCRIPTOR_CONTROL control = 0; // without SE_SELF_RELATIVE
    std::optional<Bytes> owner;
    std::optional<Bytes> group;
    std::optional<Bytes> sacl; // only with SE_SACL_PRESENT; nothing there is a null list
    std::optional<Bytes> dacl; // only with SE_DACL_PRESENT; nothing there is a null list
};

// Reads a descriptor of either layout. `available` bounds a self-relative one (the parts of an absolute
// one are trusted to be as long as they say). Nothing for a malformed descriptor.
std::optional<Descriptor> read(const void* descriptor, size_t available);
// The self-relative record: header, then owner, group, SACL and DACL.
Bytes selfRelative(const Descriptor& descriptor);
// The parts of `descriptor` that `information` names.
Descriptor select(const Descriptor& descriptor, SECURITY_INFORMATION information);
// `stored` with the parts that `information` names taken from `update`.
Descriptor merge(const Descriptor& stored, const Descriptor& update, SECURITY_INFORMATION information);
// What a key carries until someone sets its security: owner Administrators, group SYSTEM, and a list that
// gives SYSTEM and Administrators full access and Users read access, inherited by subkeys.
const Descriptor& defaultKeyDescriptor();

} // namespace wincompat::security
