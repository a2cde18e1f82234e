// The messages that an activation puts on the bus, and the source they carry.
#pragma once

namespace Dravik {

// Published first on every activation, with the toast's launch-argument text unchanged.
inline constexpr const wchar_t* toastActivatedMessage = L"TovaModule.Toast.Activated";
// Published when the launch arguments carry no actions, with the launch-argument text unchanged.
inline constexpr const wchar_t* moduleActivatedMessage = L"tova.activated";
// The source of both.
inline constexpr const wchar_t* activationPublisher = L"ComActivator";

} // namespace Dravik
