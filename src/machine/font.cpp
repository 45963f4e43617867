#include "machine/font.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "machine/codepage.h"

namespace topiary {
namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Parses "XXXX:" at p; returns the code point or -1.
long line_code_point(const char* p, const char* end) {
  long cp = 0;
  int digits = 0;
  while (p < end && *p != ':') {
    int v = hex_value(*p++);
    if (v < 0) return -1;
    cp = cp * 16 + v;
    ++digits;
  }
  return digits > 0 && p < end ? cp : -1;
}

// True when the line at p is "XXXX:" followed by 32 or 64 hex digits.
bool whole_glyph_line(const char* p, const char* end) {
  const char* eol = p;
  while (eol < end && *eol != '\n' && *eol != '\r') ++eol;
  if (line_code_point(p, eol) < 0) return false;
  const char* bits = p;
  while (*bits != ':') ++bits;
  ++bits;
  const auto n = eol - bits;
  if (n != 32 && n != 64) return false;
  for (const char* q = bits; q < eol; ++q)
    if (hex_value(*q) < 0) return false;
  return true;
}

// The start of the last line that holds anything.
const char* last_line(const char* begin, const char* end) {
  const char* p = end;
  while (p > begin && (p[-1] == '\n' || p[-1] == '\r')) --p;
  while (p > begin && p[-1] != '\n') --p;
  return p;
}

}  // namespace

Font::Font(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) throw FontMissing(path);
    throw FontMissing(path, std::string("cannot be read: ") + std::strerror(errno));
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    throw FontMissing(path, "is not a regular file");
  }
  if (st.st_size <= 0) {
    ::close(fd);
    throw FontMissing(path, "is empty");
  }
  void* map = ::mmap(nullptr, static_cast<size_t>(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
  const int map_error = errno;
  ::close(fd);
  if (map == MAP_FAILED) throw FontMissing(path, std::string("cannot be read: ") + std::strerror(map_error));
  data_ = static_cast<const char*>(map);
  size_ = static_cast<size_t>(st.st_size);
  // A damaged file would otherwise show every character blank: it must
  // start and end with glyph lines and hold the letter A.
  Glyph probe;
  if (!whole_glyph_line(data_, data_ + size_) || !whole_glyph_line(last_line(data_, data_ + size_), data_ + size_) ||
      !find(U'A', probe, false)) {
    ::munmap(const_cast<char*>(data_), size_);
    data_ = nullptr;
    throw FontMissing(path, "is not a hex font");
  }
}

Font::~Font() {
  if (data_) ::munmap(const_cast<char*>(data_), size_);
}

// Binary search over byte offsets: the file's lines are sorted by code point.
bool Font::find(char32_t cp, Glyph& out, bool wide) const {
  const char* begin = data_;
  const char* end = data_ + size_;
  size_t lo = 0, hi = size_;
  const char* line = nullptr;
  while (lo < hi) {
    size_t mid = lo + (hi - lo) / 2;
    const char* p = begin + mid;
    while (p > begin && p[-1] != '\n') --p;  // start of the line holding mid
    const char* eol = p;
    while (eol < end && *eol != '\n') ++eol;
    long v = line_code_point(p, eol);
    if (v < 0) return false;
    if (static_cast<char32_t>(v) == cp) {
      line = p;
      break;
    }
    if (static_cast<char32_t>(v) < cp) lo = static_cast<size_t>(eol - begin) + 1;
    else hi = static_cast<size_t>(p - begin);
  }
  if (!line) return false;
  const char* p = line;
  while (*p != ':') ++p;
  ++p;
  const char* eol = p;
  while (eol < end && *eol != '\n' && *eol != '\r') ++eol;
  size_t n = static_cast<size_t>(eol - p);
  if (n != 32 && n != 64) return false;
  bool glyph_wide = n == 64;
  for (int r = 0; r < 16; ++r) {
    unsigned bits = 0;
    int digits = glyph_wide ? 4 : 2;
    for (int d = 0; d < digits; ++d) bits = bits * 16 + static_cast<unsigned>(hex_value(p[r * digits + d]));
    uint16_t row;
    if (glyph_wide) row = static_cast<uint16_t>(bits);
    else if (wide) row = static_cast<uint16_t>(bits << 4);  // an 8-wide glyph centred in two cells
    else row = static_cast<uint16_t>(bits << 8);
    out.rows[r + 1] = row;  // 16 rows padded into the 18-row cell
  }
  return true;
}

const Glyph& Font::glyph(unsigned code) {
  auto it = cache_.find(code);
  if (it != cache_.end()) return it->second;
  Glyph g;
  bool wide = code > 0xFF;
  char32_t cp = cp932_code_point(code);
  if (cp == 0 || !find(cp, g, wide)) {
    if (code != 0x20 && !find(U'\uFFFD', g, wide)) find(U'?', g, wide);
  }
  if (code == 0x20 || cp == U' ' || cp == U'\u3000') g = Glyph{};
  return cache_.emplace(code, g).first->second;
}

}  // namespace topiary
