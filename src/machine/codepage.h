// Texts live in code page 932 bytes; the source writes them in UTF-8.
#pragma once
#include <string>
#include <string_view>

namespace topiary {

// Converted with glibc iconv under the name CP932 (SHIFT_JIS would turn
// 0x5C and 0x7E into the yen sign and overline). Unconvertible characters
// become '?'.
std::string to_cp932(std::string_view utf8);
std::string cp932_to_utf8(std::string_view cp932);

// Lead byte of a double-byte character.
inline bool is_lead_byte(unsigned char b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }

// The Unicode code point of one code-page-932 character (one or two bytes),
// or 0 when it has none.
char32_t cp932_code_point(unsigned code);

}  // namespace topiary
