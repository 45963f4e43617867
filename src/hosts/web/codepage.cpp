// Code page 932 for the browser build, whose C library has no CP932: the
// tables are glibc iconv's own, written out at build time
// (tools/web/cp932_table), and the fallbacks for unconvertible input are
// those of machine/codepage.cpp, so texts and dumps match the desktop's.
#include "machine/codepage.h"

#include <algorithm>
#include <iterator>

namespace topiary {
namespace {

struct CodePair {
  unsigned from, to;
};

#include <cp932_table.inc>  // generated at build time

bool look_up(const CodePair* begin, const CodePair* end, unsigned key, unsigned& out) {
  const CodePair* it = std::lower_bound(begin, end, key, [](const CodePair& p, unsigned k) { return p.from < k; });
  if (it == end || it->from != key) return false;
  out = it->to;
  return true;
}

void put_utf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | cp >> 6));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | cp >> 12));
    out.push_back(static_cast<char>(0x80 | (cp >> 6 & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | cp >> 18));
    out.push_back(static_cast<char>(0x80 | (cp >> 12 & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp >> 6 & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// One UTF-8 sequence at `at`: its code point and length, or false when it
// is broken (then `length` is what iconv's fallback skips).
bool read_utf8(std::string_view in, size_t at, char32_t& cp, size_t& length) {
  const auto b = static_cast<unsigned char>(in[at]);
  length = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
  if (length > in.size() - at) length = in.size() - at;
  if (b < 0x80) {
    cp = b;
    return true;
  }
  if (b < 0xC2 || b > 0xF4) return false;
  const size_t need = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
  if (length < need) return false;
  cp = b & (0x7F >> need);
  for (size_t k = 1; k < need; ++k) {
    const auto c = static_cast<unsigned char>(in[at + k]);
    if ((c & 0xC0) != 0x80) return false;
    cp = cp << 6 | (c & 0x3F);
  }
  return !(cp >= 0xD800 && cp <= 0xDFFF) && cp <= 0x10FFFF && cp >= (need == 2 ? 0x80u : need == 3 ? 0x800u : 0x10000u);
}

}  // namespace

std::string to_cp932(std::string_view utf8) {
  std::string out;
  for (size_t at = 0; at < utf8.size();) {
    char32_t cp = 0;
    size_t length = 1;
    unsigned code = 0;
    if (read_utf8(utf8, at, cp, length) && look_up(std::begin(kFromUnicode), std::end(kFromUnicode), cp, code)) {
      if (code > 0xFF) out.push_back(static_cast<char>(code >> 8));
      out.push_back(static_cast<char>(code & 0xFF));
    } else {
      out.push_back('?');
    }
    at += length;
  }
  return out;
}

std::string cp932_to_utf8(std::string_view cp932) {
  std::string out;
  for (size_t at = 0; at < cp932.size();) {
    const auto b = static_cast<unsigned char>(cp932[at]);
    const bool pair = is_lead_byte(b) && at + 1 < cp932.size();
    const unsigned code = pair ? unsigned{b} << 8 | static_cast<unsigned char>(cp932[at + 1]) : unsigned{b};
    unsigned cp = 0;
    if (!is_lead_byte(b) || pair) {
      if (look_up(std::begin(kToUnicode), std::end(kToUnicode), code, cp)) put_utf8(out, cp);
      else out.push_back('?');
    } else {
      out.push_back('?');  // a lead byte at the very end
    }
    at += pair ? 2 : 1;
  }
  return out;
}

char32_t cp932_code_point(unsigned code) {
  unsigned cp = 0;
  return look_up(std::begin(kToUnicode), std::end(kToUnicode), code, cp) ? cp : 0;
}

}  // namespace topiary
