// Walks a journal's records in the order the game asks for answers. Each
// question must find its own kind of record next: a clock reading where the
// journal holds a pump means the game has left the recorded path, and the
// replay stops there instead of going on with made-up answers.
// The records are read from the journal's bytes as they are needed, a
// block at a time.
#pragma once
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "machine/backend.h"
#include "hosts/journal/reader.h"

namespace topiary::journal {

// The game asked for something the journal does not hold at that point.
struct JournalMismatch : std::runtime_error {
  using std::runtime_error::runtime_error;
};

class Cursor {
 public:
  explicit Cursor(const Journal& journal);

  enum class Ask { pump, clock, time, devices, opened };

  // Each returns false when the journal has run out (a cut journal): the
  // caller then ends the program as a closed window would.
  bool pump(std::vector<InputEvent>& events);
  bool clock(uint32_t& reading);
  bool time(TimeOfDay& t);
  bool devices(int& n);
  bool opened(bool& ok);
  // Whether the empty poll here slept: only then does the journal hold a
  // record of it.
  bool slept();

  // The session's time at this point: ms since the clock origin, by the
  // clock readings and the pacing marks so far.
  uint64_t session_ms() const { return clock_ms_ > mark_ms_ ? clock_ms_ : mark_ms_; }
  // The byte offset of the record the next answer comes from.
  uint64_t position();
  bool ran_out() const { return ran_out_; }
  // The bytes did not read as they did when the journal was checked (the
  // file changed since): what was wrong, else empty. The journal has then
  // run out here.
  const std::string& failure() const { return failure_; }
  uint32_t last_reading() const { return reading_; }
  // The program has ended: fine if that is where the session ended too.
  // Throws JournalMismatch otherwise. Returns the recorded status, or -1
  // for a cut journal.
  int finish(int status);

  static const char* name(Ask ask);
  const Journal& journal() const { return journal_; }

 private:
  const Record* next(Ask ask);  // skips marks; nullptr at the end of a cut journal
  const Record* peek();         // the next record, not taken; nullptr at the end
  void skip_marks();
  [[noreturn]] void mismatch(Ask ask, const Record& found) const;
  void advance() {
    have_ = false;
    within_ = 0;
  }

  const Journal& journal_;
  std::unique_ptr<ByteSource> bytes_;
  std::unique_ptr<JournalReader> reader_;
  Record record_;
  bool have_ = false, at_end_ = false;
  std::string failure_;
  uint64_t within_ = 0;  // kPumps: pumps done; kTicks: half-steps done
  uint32_t reading_;
  uint64_t clock_ms_ = 0, mark_ms_ = 0;
  bool ran_out_ = false;
};

}  // namespace topiary::journal
