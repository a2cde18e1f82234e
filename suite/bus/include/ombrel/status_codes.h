// The status codes of the host's contract: what the bus table's entries, their callbacks and a module's
// entry points return. Zero is success; every failure has its top bit set. The suite's programs name the
// codes from here; the values are those every module is built with.
#pragma once

#include <cstdint>

namespace ombrel {

using Status = std::uint32_t;

inline constexpr Status kStatusSuccess = 0x00000000;
inline constexpr Status kStatusNotSupported = 0x80000001;
inline constexpr Status kStatusUnsuccessful = 0x80000002;
inline constexpr Status kStatusBufferTooSmall = 0x80000003;
inline constexpr Status kStatusNotImplemented = 0x80000004;
inline constexpr Status kStatusInvalidBufferSize = 0x80000005;
inline constexpr Status kStatusDataError = 0x80000006;
inline constexpr Status kStatusInvalidHandle = 0x80000007;
inline constexpr Status kStatusInvalidParameter = 0x80000008;
inline constexpr Status kStatusNoMemory = 0x80000009;
inline constexpr Status kStatusNotFound = 0x8000000A;
inline constexpr Status kStatusOnDemandEnabled = 0x8000000B;
inline constexpr Status kStatusPropertyNotFound = 0x8000000C;
inline constexpr Status kStatusTimeout = 0x8000000D;
inline constexpr Status kStatusNoSubscribers = 0x8000000E;
inline constexpr Status kStatusUnknownException = 0x8000000F;
inline constexpr Status kStatusDuplicateModule = 0x80000010;
inline constexpr Status kStatusPartialSuccess = 0x80000011;
inline constexpr Status kStatusUwpAppNotInstalled = 0x80000012;
inline constexpr Status kStatusAppServiceUnavailable = 0x80000013;
inline constexpr Status kStatusAppServiceUnauthorized = 0x80000014;
inline constexpr Status kStatusSessionInvalid = 0x80000015;
inline constexpr Status kStatusInvalidState = 0x800000FF;

} // namespace ombrel
