// Reads a journal a block at a time and checks everything before it is
// used: its header, every block's lengths and CRC, every record's fields,
// and the limits on the whole (a journal may come from anyone). A journal
// cut short (a killed session) gives the records of its whole blocks; a
// block cut short has no CRC to check it by and gives none.
//
// load_journal (session.h) reads a file through once to check it, before
// anything is replayed; each replay then reads it again as it goes, so that
// memory stays a block or two however long the file.
#pragma once
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "machine/backend.h"
#include "hosts/journal/format.h"

namespace topiary::journal {

// A journal that does not fit: `position` is the byte offset where it stops
// making sense.
struct JournalError : std::runtime_error {
  JournalError(uint64_t at, const std::string& what)
      : std::runtime_error("at byte " + std::to_string(at) + ": " + what), position(at) {}
  uint64_t position;
};

// More in one record than any session could have asked for in one block.
inline constexpr uint64_t kMaxCount = 1ull << 28;

// What a whole journal may ask for (docs/implementation.md lists every
// limit): far above a day of play, and below what would keep a replay busy
// for more than minutes (a pump is answered in some 30 ns).
struct Limits {
  uint64_t pumps = 1ull << 34;                      // empty ones and those with input
  uint64_t session_ms = 7ull * 24 * 3600 * 1000;    // by the clock and the pacing marks
};

struct Record {
  Tag tag = kEnd;       // kSmallTicks comes out as kTicks
  uint64_t at = 0;      // byte offset in the file
  uint64_t n = 0;       // kPumps, kTicks: how many; kDevices, kOpened, kEnd: the value
  uint32_t step = 0;    // kClock, kTicks: ms after the reading before; kMark: ms
  TimeOfDay time;       // kTime
  std::vector<InputEvent> events;  // kEvents
};

// Where a journal's bytes come from, a piece at a time.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Up to `n` bytes into `to`; 0 at the end. Throws std::runtime_error when
  // the bytes cannot be read.
  virtual size_t read(uint8_t* to, size_t n) = 0;
};

class StringSource final : public ByteSource {
 public:
  explicit StringSource(std::string_view bytes, size_t piece = SIZE_MAX) : bytes_(bytes), piece_(piece) {}
  size_t read(uint8_t* to, size_t n) override;

 private:
  std::string_view bytes_;
  size_t piece_;  // at most this much a read, to try the reader's seams
};

class FileSource final : public ByteSource {
 public:
  FileSource(std::FILE* file, std::string path) : file_(file), path_(std::move(path)) {}
  ~FileSource() override { std::fclose(file_); }
  FileSource(const FileSource&) = delete;
  FileSource& operator=(const FileSource&) = delete;
  size_t read(uint8_t* to, size_t n) override;

 private:
  std::FILE* file_;
  std::string path_;
};

class JournalReader {
 public:
  // Reads and checks the header. `program` is the version text this build
  // writes: a journal of another one would replay a different game. Throws
  // JournalError.
  JournalReader(ByteSource& in, std::string_view program, const Limits& limits = {});

  const Header& header() const { return header_; }
  // The next record, checked. False when there are no more: the session's
  // end was the last, or the file ends (cut). Throws JournalError, also for
  // anything after the session's end.
  bool next(Record& r);

  bool complete() const { return complete_; }
  // Where the records given so far end.
  uint64_t end_at() const { return end_at_; }
  // Once next() is false: the bytes of a block cut short at the end of the
  // file, which are not used (0 when the file ends between blocks).
  uint64_t unchecked() const { return unchecked_; }
  uint64_t size() const { return offset_; }  // bytes read so far

 private:
  size_t fill(uint8_t* to, size_t n);  // as much of n as the file has
  bool next_block();
  bool read_record(Record& r);
  void count(const Record& r);

  ByteSource& in_;
  Limits limits_;
  Header header_;
  std::vector<uint8_t> block_;
  size_t block_at_ = 0;      // the next record's place in block_
  uint64_t block_base_ = 0;  // block_[0]'s offset in the file
  uint64_t offset_ = 0;
  uint64_t end_at_ = 0;
  uint64_t unchecked_ = 0;
  uint64_t pumps_ = 0, clock_ms_ = 0, mark_ms_ = 0;
  bool complete_ = false, finished_ = false;
};

// A checked journal: what a whole read found, and the way to its bytes for
// each replay. Copies share the bytes' source.
struct Journal {
  Header header;
  bool complete = false;   // it ends with the program's own end
  uint64_t end_at = 0;     // where the usable records end (the cut, if cut)
  uint64_t unchecked = 0;  // the bytes of a cut last block, not replayed
  uint64_t size = 0;
  Limits limits;
  std::function<std::unique_ptr<ByteSource>()> open;  // the bytes from the start
};

// Reads `bytes` through and checks them; the journal keeps a copy. Throws
// JournalError.
Journal read_journal(std::string_view bytes, std::string_view program, const Limits& limits = {});
// The same for the bytes `open` gives, each time from the start.
Journal check_journal(std::function<std::unique_ptr<ByteSource>()> open, std::string_view program,
                      const Limits& limits = {});

// Every record of a checked journal, in order: for tests and tools that
// look at a journal whole (a long one takes its size many times over).
std::vector<Record> all_records(const Journal& journal);

}  // namespace topiary::journal
