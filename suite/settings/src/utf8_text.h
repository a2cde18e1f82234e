// Wide texts in the database: UTF-8, through the platform's code-page conversion. A value that is no
// Unicode scalar (a lone surrogate, anything beyond U+10FFFF) is stored as U+FFFD, and bytes that are not
// well-formed UTF-8 read back as U+FFFD.
#pragma once

#include <string>

namespace settingsmgr {

std::string toUtf8(const std::wstring& text);
std::wstring fromUtf8(const std::string& text);

} // namespace settingsmgr
