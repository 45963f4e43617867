// Writes a journal as the session goes. Records are packed as they come:
// the game's busy waits ask for thousands of empty pumps and equal clock
// readings a second, which become one small record per clock step.
//
// The bytes go to the file in blocks, at least every kFlushMs of real time
// while the game keeps calling (checked at its waits and every few thousand
// calls), so a killed session loses well under a second. A network host
// sets a shorter period, which also spaces out the blocks of input news
// (see set_flush_ms). A file that cannot
// be written (a full disk, the file size limit) stops the recording with
// one message; the game plays on. Each block is one write with its own CRC,
// so what a crash leaves is either checked or left out by the reader.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "machine/backend.h"
#include "hosts/journal/format.h"

namespace topiary::journal {

class Writer {
 public:
  static constexpr int kFlushMs = 250;
  static constexpr size_t kFlushBytes = 256 * 1024;

  // Creates (or empties) the file and writes the header. Throws
  // std::runtime_error when the file cannot be created or take the header:
  // then nothing has been recorded, and nothing is said of the game.
  Writer(const std::string& path, const Header& header);
  // Goes on from another's journal: `so_far` (its header and blocks, every
  // record whole) written first, the clock last read `last_clock`.
  Writer(const std::string& path, const std::string& so_far, uint32_t last_clock);
  ~Writer();
  Writer(const Writer&) = delete;
  Writer& operator=(const Writer&) = delete;

  void empty_pump() { ++pumps_; }
  void events(const InputEvent* first, size_t count);
  void clock(uint32_t reading) {
    // The busy wait's case, inline: one more pump and equal reading (or,
    // on a virtual clock, one more step of the same size).
    const uint32_t step = reading - last_clock_;
    if (pumps_ == 1 && run_ > 1 && (run_steady_ ? step == run_step_ : step == 0)) {
      last_clock_ = reading;
      ++run_;
      pumps_ = 0;
      return;
    }
    new_clock_record(reading);
  }
  void time(const TimeOfDay& t);
  void devices(int n);
  void opened(bool ok);
  void slept();
  void mark(uint64_t session_ms);  // the session's own time, for pacing a showing
  // The program ended by itself with `status`: the journal is complete.
  void end(int status);

  // Writes what is pending if the flush period has passed since the last
  // write. Cheap while neither input nor a period of the game's clock have
  // come since then: the game calls it at every wait.
  void flush_if_due() {
    if (news_ || last_clock_ - flushed_clock_ >= flush_ms_ || buffer_.size() >= kFlushBytes) flush_if_late();
  }
  // The game is about to wait: input not yet written goes out now, or, with
  // a period set, once that period has passed since the last write (a side
  // that aims has news at every pump; each block is a message to every
  // reader of a network game). A wait that may be long is the caller's to
  // precede with flush().
  void about_to_wait() {
    if (news_ && (news_ms_ == 0 || urgent_ || now_ms() - last_flush_ms_ >= news_ms_)) flush();
    else flush_if_due();
  }
  // Blocks at least every `ms` of real time while the game runs, and input
  // news no more often than that (kFlushMs and at once unless set), but for
  // a press or a release: a click's feel is in its time.
  void set_flush_ms(int ms) {
    flush_ms_ = ms > 0 ? static_cast<uint32_t>(ms) : 1;
    news_ms_ = flush_ms_;
  }
  void flush();
  // Writes what is pending and closes the file; false when anything of the
  // recording failed. The destructor does it too.
  bool close();
  // How a failure is told: "WHO: cannot write the journal PATH: WHY; THEN".
  void tell_failure_as(std::string who, std::string then) {
    who_ = std::move(who);
    then_ = std::move(then);
  }
  // Each block also goes to `sink` as it is written (a network host streams
  // the journal so); the header, written before, is the caller's to send.
  void tee(std::function<void(const std::string&)> sink) { tee_ = std::move(sink); }
  // What the recording has cost so far, and whether it still works.
  uint64_t bytes_written() const { return written_; }
  const std::string& path() const { return path_; }

 private:
  void flush_if_late();
  static int64_t now_ms();
  void new_clock_record(uint32_t reading);
  void settle();  // puts the pending run and pumps into the buffer
  void write_out(const std::string& bytes);
  void fail(const char* what);

  std::string path_;
  int fd_ = -1;
  bool failed_ = false;
  std::string who_ = "topiary-run", then_ = "recording stopped, the game goes on";
  std::string buffer_;
  uint64_t written_ = 0;
  uint32_t last_clock_;
  uint32_t flushed_clock_;  // the game's clock at the last write
  bool news_ = false;       // input written since the last write
  bool urgent_ = false;     // a press or a release among it, with news_ms_ set
  uint64_t last_mark_ = 0;
  // Pending: a run of (empty pump, clock reading) pairs, then empty pumps.
  uint64_t run_ = 0;
  uint32_t run_step_ = 0;
  bool run_steady_ = false;  // every reading of the run takes the step, not only the first
  uint64_t pumps_ = 0;
  int64_t last_flush_ms_;
  uint32_t flush_ms_ = kFlushMs;
  uint32_t news_ms_ = 0;  // news waits this long after the last write; 0: none
  bool ended_ = false;
  std::function<void(const std::string&)> tee_;
};

}  // namespace topiary::journal
