// Wide texts in the database: UTF-8, one sequence per character. Characters that UTF-16 carries alone
// (lone surrogates) keep their own three-byte sequence, so every text a client sends comes back unchanged.
#pragma once

#include <string>

namespace settingsmgr {

std::string toUtf8(const std::wstring& text);
std::wstring fromUtf8(const std::string& text);

} // namespace settingsmgr
