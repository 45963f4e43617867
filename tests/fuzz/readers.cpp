/*
 * Runs the journal and script readers over raw bytes and aborts through broken as soon as a result
 * contradicts another pass or a fixed rule. For a journal, read gathers one pass into a Reading,
 * and read_journal_bytes compares three such passes over the same bytes. For a script, three entry
 * points run one after another, and a ScriptError from any of them goes to check_refusal.
 * repair_journal stands apart: it rewrites the caller's buffer in place and checks nothing. No
 * state is kept between calls.
 */
#include "readers.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "hosts/headless/headless.h"
#include "hosts/headless/script.h"
#include "hosts/journal/reader.h"
#include "shell/program.h"

namespace topiary::fuzz {
namespace {

[[noreturn]] void broken(const char* rule) {
  std::fprintf(stderr, "fuzz: %s\n", rule);
  std::abort();
}

// After a refusal, records still holds what was read before it, while the numbers and complete
// keep their defaults, so those mean something only when refused is false.
struct Reading {
  std::vector<journal::Record> records;
  bool refused = false;
  std::string why;
  uint64_t end_at = 0, unchecked = 0, read = 0;
  bool complete = false;
};

// One pass over the bytes, handed to the source with the given piece size. The reader is built
// inside the try, so a JournalError from its constructor is recorded just like one from next.
Reading read(std::string_view bytes, size_t piece, const journal::Limits& limits) {
  Reading out;
  journal::StringSource source(bytes, piece);
  try {
    journal::JournalReader reader(source, kProgramVersion, limits);
    journal::Record r;
    while (reader.next(r)) {
      // Positions must strictly increase; two records at the same position also break the rule.
      if (!out.records.empty() && r.at <= out.records.back().at) broken("records out of order");
      if (reader.end_at() <= r.at || reader.end_at() > bytes.size()) broken("a record ends outside the file");
      out.records.push_back(r);
    }
    out.end_at = reader.end_at();
    out.unchecked = reader.unchecked();
    out.complete = reader.complete();
    out.read = reader.size();
  } catch (const journal::JournalError& e) {
    if (e.position > bytes.size()) broken("a refusal beyond the end of the file");
    out.refused = true;
    out.why = e.what();
  }
  return out;
}

bool same(const journal::Record& a, const journal::Record& b) {
  // Comparing the event counts first keeps the loop below inside b.events.
  if (a.tag != b.tag || a.at != b.at || a.n != b.n || a.step != b.step || a.events.size() != b.events.size())
    return false;
  for (size_t k = 0; k < a.events.size(); ++k)
    if (a.events[k].kind != b.events[k].kind || a.events[k].entries != b.events[k].entries ||
        a.events[k].x != b.events[k].x || a.events[k].row != b.events[k].row)
      return false;
  return true;
}

// Whether `text` is one line a terminal shows as it is: printable ASCII and
// whole UTF-8 characters, no control bytes.
bool printable(std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (b < 0x20 || b == 0x7F) return false;
    if (b < 0x80) {
      ++i;
      continue;
    }
    // The lead byte gives the character's length; 0x80 to 0xC1 and 0xF5 upwards give 0 and are
    // rejected. For C3 A9, n is 2, and A9 passes below because A9 & C0 is 80.
    const size_t n = b >= 0xF0 && b <= 0xF4 ? 4 : b >= 0xE0 && b < 0xF0 ? 3 : b >= 0xC2 && b < 0xE0 ? 2 : 0;
    if (n == 0 || i + n > text.size()) return false;
    for (size_t k = 1; k < n; ++k)
      if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
    i += n;
  }
  return true;
}

void check_refusal(const ScriptError& e, std::string_view text) {
  int lines = 1;
  for (char c : text) lines += c == '\n';
  if (e.line < 1 || e.line > lines) broken("a script refusal names a line the text does not have");
  if (e.reason.size() > 400) broken("a script refusal is not one short line");
  if (!printable(e.reason)) broken("a script refusal shows a byte a terminal would act on");
}

}  // namespace

void read_journal_bytes(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const journal::Limits usual;
  const Reading whole = read(bytes, SIZE_MAX, usual);
  // The piece size runs from 1 to 7 and depends only on the input's size, so a failure repeats
  // with the same bytes: 20 bytes give 1 + 6 = 7.
  const Reading pieces = read(bytes, 1 + size % 7, usual);
  if (whole.refused != pieces.refused || whole.why != pieces.why) broken("read in pieces, the journal reads otherwise");
  if (whole.records.size() != pieces.records.size()) broken("read in pieces, the journal has other records");
  for (size_t k = 0; k < whole.records.size(); ++k)
    if (!same(whole.records[k], pieces.records[k])) broken("read in pieces, a record reads otherwise");
  // A refusal leaves these fields at their defaults, so only accepted journals are compared here.
  if (!whole.refused) {
    if (whole.end_at != pieces.end_at || whole.unchecked != pieces.unchecked || whole.complete != pieces.complete)
      broken("read in pieces, the journal ends otherwise");
    if (whole.read != size) broken("the reader stopped before the end of the file");
    if (whole.complete && (whole.records.empty() || whole.records.back().tag != journal::kEnd || whole.end_at != size))
      broken("a complete journal does not end with its end record");
    // In a 100-byte file whose records end at 90, unchecked must be 10. Together with the rule
    // above, a complete journal has none.
    if (whole.end_at + whole.unchecked != size) broken("bytes neither used nor told as unchecked");
  }
  // Tiny limits: the same records up to where they are passed.
  journal::Limits tiny;
  tiny.pumps = 1000;
  tiny.session_ms = 1000;
  const Reading small = read(bytes, SIZE_MAX, tiny);
  // A refusal under the tiny limits is allowed; if neither pass refuses, the record counts must
  // agree.
  if (!whole.refused && !small.refused && small.records.size() != whole.records.size())
    broken("within tiny limits, the journal has other records");
}

size_t repair_journal(uint8_t* data, size_t size) {
  auto put32 = [&](size_t at, uint32_t v) {
    for (int k = 0; k < 4; ++k) data[at + static_cast<size_t>(k)] = static_cast<uint8_t>(v >> (8 * k));
  };
  if (size < sizeof journal::kMagic + 3) return size;
  // The header's length varies with the byte at offset 10: with a magic of 8 bytes and a value of
  // 5 there, it is 8 + 3 + 5 + 16 = 32. Its last four bytes hold the CRC of all those before them.
  const size_t header = sizeof journal::kMagic + 3 + data[10] + 8 + 4 + 4;
  if (size < header) return size;
  put32(header - 4, journal::crc32(data, header - 4));
  for (size_t at = header; at + journal::kBlockHeader <= size;) {
    uint32_t length = 0;
    // Lengths are stored low byte first, as put32 writes them: 05 01 00 00 reads as 261.
    for (int k = 3; k >= 0; --k) length = length << 8 | data[at + static_cast<size_t>(k)];
    // A length past the end of the bytes becomes the rest of them.
    const size_t rest = size - at - journal::kBlockHeader;
    // A length of 500 with 40 bytes left becomes 40. As the length never exceeds the rest, the CRC
    // and the step to the next block stay inside the buffer.
    if (length == 0 || length > rest) length = static_cast<uint32_t>(std::min<size_t>(rest, journal::kMaxBlock));
    if (length == 0) return at + journal::kBlockHeader;
    put32(at, length);
    put32(at + 4, ~length);
    put32(at + 8, journal::crc32(data + at + journal::kBlockHeader, length));
    at += journal::kBlockHeader + length;
  }
  return size;
}

void read_script_bytes(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  try {
    int last = 0;
    // Each entry point has its own try, so a refusal by one still lets the next ones see the same
    // text.
    for (const script::Line& line : script::split(text)) {
      if (line.number <= last) broken("script lines out of order");
      if (line.words.empty()) broken("an empty script line kept");
      last = line.number;
    }
  } catch (const ScriptError& e) {
    check_refusal(e, text);
  }
  try {
    uint64_t at = 0;
    for (const ReplayStep& s : read_replay_script(text)) {
      // Steps may share a time; only going back is an error.
      if (s.at < at) broken("script steps out of time order");
      at = s.at;
    }
  } catch (const ScriptError& e) {
    check_refusal(e, text);
  }
  try {
    HeadlessBackend backend;
    backend.load_script(text);
  } catch (const ScriptError& e) {
    check_refusal(e, text);
  }
}

}  // namespace topiary::fuzz
