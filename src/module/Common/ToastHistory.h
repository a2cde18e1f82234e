// Whether a shown toast is still in the notification history of its application.
#pragma once

#include <optional>
#include <string>

namespace Dravik {

// True when the history of applicationId holds a toast with that tag, group and document; xml is the shown
// toast's own document as the platform writes it (Content().GetXml()), which is how the history's copies
// give theirs. Empty when the history cannot be read (the Windows Runtime error is logged).
std::optional<bool> isInHistory(const std::wstring& applicationId, const std::wstring& tag,
                                const std::wstring& group, const std::wstring& xml);

} // namespace Dravik
