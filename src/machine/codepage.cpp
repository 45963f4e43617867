/*
 * Converts text between UTF-8 and code page 932, and single characters to Unicode, all through
 * convert() and iconv. Each conversion opens its own descriptor, so conversions share nothing; the
 * one shared state is the cache of cp932_code_point, kept under a mutex. The text functions ask
 * for '?' in place of bad input, while the lookup asks convert() to stop there, so that it can
 * answer 0.
 */
#include "machine/codepage.h"

#include <iconv.h>

#include <cerrno>
#include <mutex>
#include <stdexcept>
#include <unordered_map>

namespace topiary {
namespace {

// An open conversion, closed however the conversion ends (a resize may throw).
class Converter {
 public:
  Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {
    // A throwing constructor runs no destructor, so the failed descriptor is never passed to
    // iconv_close.
    if (cd_ == kFailed) throw std::runtime_error(std::string("iconv cannot convert ") + from + " to " + to);
  }
  ~Converter() { iconv_close(cd_); }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;
  iconv_t get() const { return cd_; }

 private:
  static inline const iconv_t kFailed = reinterpret_cast<iconv_t>(-1);
  iconv_t cd_;
};

std::string convert(const char* to, const char* from, std::string_view in, bool one_char_fallback) {
  const Converter converter(to, from);
  iconv_t cd = converter.get();
  std::string out;
  // Four bytes for each input byte, and eight more so that the buffer is never empty: 3 bytes of
  // input start with room for 20.
  out.resize(in.size() * 4 + 8);
  char* src = const_cast<char*>(in.data());
  size_t src_left = in.size();
  char* dst = out.data();
  size_t dst_left = out.size();
  while (src_left > 0) {
    if (iconv(cd, &src, &src_left, &dst, &dst_left) != static_cast<size_t>(-1)) break;
    if (errno == E2BIG) {
      // Resizing may move the buffer, so the write position is kept as an offset and the pointer
      // rebuilt from it. iconv has already advanced `src`, and the loop goes on from there.
      size_t used = static_cast<size_t>(dst - out.data());
      out.resize(out.size() * 2);
      dst = out.data() + used;
      dst_left = out.size() - used;
      continue;
    }
    // An unconvertible or broken sequence: skip it and mark the place.
    if (!one_char_fallback || dst_left == 0) break;
    *dst++ = '?';
    --dst_left;
    size_t skip = 1;
    if (std::string_view(from) == "UTF-8") {
      unsigned char b = static_cast<unsigned char>(*src);
      // `src` stands at the start of the bad sequence, and its first byte tells the length: 0xE3
      // skips three bytes, so one character leaves one '?'.
      skip = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
    } else if (is_lead_byte(static_cast<unsigned char>(*src)) && src_left >= 2) {
      skip = 2;
    }
    // A sequence cut off by the end of the text may be shorter than its first byte says; without
    // this limit src_left would wrap round.
    if (skip > src_left) skip = src_left;
    src += skip;
    src_left -= skip;
  }
  out.resize(static_cast<size_t>(dst - out.data()));
  return out;
}

}  // namespace

std::string to_cp932(std::string_view utf8) { return convert("CP932", "UTF-8", utf8, true); }
std::string cp932_to_utf8(std::string_view cp932) { return convert("UTF-8", "CP932", cp932, true); }

char32_t cp932_code_point(unsigned code) {
  static std::mutex mutex;
  static std::unordered_map<unsigned, char32_t> cache;
  std::lock_guard lock(mutex);
  auto it = cache.find(code);
  if (it != cache.end()) return it->second;
  std::string bytes;
  // 0x82A0 becomes the bytes 0x82 0xA0, which convert to 0x42 0x30 0 0 and so to U+3042.
  if (code > 0xFF) bytes.push_back(static_cast<char>(code >> 8));
  bytes.push_back(static_cast<char>(code & 0xFF));
  std::string u = convert("UTF-32LE", "CP932", bytes, false);
  char32_t cp = 0;
  if (u.size() == 4)
    cp = static_cast<char32_t>(static_cast<unsigned char>(u[0]) | static_cast<unsigned char>(u[1]) << 8 |
                               static_cast<unsigned char>(u[2]) << 16 | static_cast<unsigned char>(u[3]) << 24);
  // A 0 is cached as well, so a code without a character is converted only once.
  cache.emplace(code, cp);
  return cp;
}

}  // namespace topiary
