// The texts of typed property values, and reading them back. The readers follow the standard
// wide-text-to-number conversions with the widths of the Windows types: leading white space is skipped,
// reading stops at the first character that does not belong to the number, no digits at all throws
// std::invalid_argument and a number beyond the target type throws std::out_of_range.
#pragma once

#include <cstdint>
#include <string>

namespace Ostrel::SettingsText {

// General notation with 16 significant digits ("0.1", "1e+16", "1e-05").
std::wstring formatDouble(double value);
// Fixed notation with six digits after the point ("0.100000").
std::wstring formatDoubleFixed(double value);

std::int32_t toInt32(const std::wstring& text);
// A leading minus sign negates the number modulo 2^32 ("-1" is 4294967295).
std::uint32_t toUInt32(const std::wstring& text);
std::int64_t toInt64(const std::wstring& text);
// A leading minus sign negates the number modulo 2^64.
std::uint64_t toUInt64(const std::wstring& text);
double toDouble(const std::wstring& text);
// As toInt32; true when the number is not 0.
bool toBool(const std::wstring& text);

} // namespace Ostrel::SettingsText
