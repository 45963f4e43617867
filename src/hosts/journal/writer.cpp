/*
 * Packs the game's answers into buffer_ and sends them out in blocks with a CRC. Empty pumps and
 * the clock readings between them are first held as counters, which settle() turns into records;
 * other records call it before they are added, so the journal keeps the order of events. flush()
 * makes the buffer a block, and write_out() gives it to the tee and the file. After a failure the
 * file is given up, but the tee still gets its blocks.
 */
#include "hosts/journal/writer.h"

#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace topiary::journal {
// Asked at every wait of the game, so the cheap clock where there is one:
// a few ms of coarseness do not matter for a flush every kFlushMs.
int64_t Writer::now_ms() {
  timespec t{};
#ifdef CLOCK_MONOTONIC_COARSE
  clock_gettime(CLOCK_MONOTONIC_COARSE, &t);
#else
  clock_gettime(CLOCK_MONOTONIC, &t);
#endif
  return static_cast<int64_t>(t.tv_sec) * 1000 + t.tv_nsec / 1'000'000;
}

Writer::Writer(const std::string& path, const Header& header)
    : path_(path), last_clock_(header.clock_origin), flushed_clock_(header.clock_origin), last_flush_ms_(now_ms()) {
  fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd_ < 0) throw std::runtime_error("cannot write the journal " + path + ": " + std::strerror(errno));
  const std::string head = header_bytes(header);
  size_t done = 0;
  while (done < head.size()) {
    const ssize_t n = ::write(fd_, head.data() + done, head.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // The reason is copied before close() can change errno. The close is done by hand, since no
      // destructor runs for an object whose constructor throws.
      const std::string why = n < 0 ? std::strerror(errno) : "nothing written";
      ::close(fd_);
      throw std::runtime_error("cannot write the journal " + path + ": " + why);
    }
    done += static_cast<size_t>(n);
  }
  written_ = done;
}

// Only a failed open throws here. A failed write goes through fail() and shows later in the result
// of close().
Writer::Writer(const std::string& path, const std::string& so_far, uint32_t last_clock)
    : path_(path), last_clock_(last_clock), flushed_clock_(last_clock), last_flush_ms_(now_ms()) {
  fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd_ < 0) throw std::runtime_error("cannot write the journal " + path + ": " + std::strerror(errno));
  write_out(so_far);  // no tee yet: those bytes have gone out already
}

Writer::~Writer() { close(); }

bool Writer::close() {
  flush();
  if (fd_ >= 0) {
    // Some file systems tell of a failed write only here.
    if (::close(fd_) != 0) {
      // errno is saved first, and fd_ cleared before fail(), which would otherwise close the
      // descriptor again.
      const int error = errno;
      fd_ = -1;
      fail(std::strerror(error));
    }
    fd_ = -1;
  }
  return !failed_;
}

void Writer::settle() {
  // The run came before the loose pumps, so it goes first. A run of 300 pairs whose first reading
  // stepped by 3, the rest equal, becomes kSmallTicks + 3 and the count 300.
  if (run_ > 0) {
    if (run_steady_) {
      buffer_ += static_cast<char>(kSteady);
      put_number(buffer_, run_step_);
    } else if (run_step_ < 16) {
      buffer_ += static_cast<char>(kSmallTicks + run_step_);
    } else {
      buffer_ += static_cast<char>(kTicks);
      put_number(buffer_, run_step_);
    }
    put_number(buffer_, run_);
    run_ = 0;
  }
  if (pumps_ > 0) {
    buffer_ += static_cast<char>(kPumps);
    put_number(buffer_, pumps_);
    pumps_ = 0;
  }
}

void Writer::events(const InputEvent* first, size_t count) {
  settle();
  news_ = true;
  if (news_ms_)
    for (size_t i = 0; i < count; ++i)
      urgent_ = urgent_ || first[i].kind == InputEvent::ButtonDown || first[i].kind == InputEvent::ButtonUp;
  buffer_ += static_cast<char>(kEvents);
  put_number(buffer_, count);
  for (size_t i = 0; i < count; ++i) put_event(buffer_, first[i]);
}

void Writer::new_clock_record(uint32_t reading) {
  // Unsigned, so a clock that wraps still gives the true step: from 0xFFFFFFFF to 2 is 3.
  const uint32_t step = reading - last_clock_;
  last_clock_ = reading;
  if (pumps_ == 1 && run_ > 0) {
    // The second pair decides the kind of run. After 100, readings 103 and 106 make it steady with
    // step 3, while 103 and 103 leave it a run of equal readings.
    if (run_ == 1 && step != 0 && step == run_step_) run_steady_ = true;
    if (run_steady_ ? step == run_step_ : step == 0) {
      ++run_;
      pumps_ = 0;
      return;
    }
  }
  // Of five pumps before a reading, four are settled as plain pumps and the fifth starts the run.
  if (pumps_ >= 1) {
    --pumps_;  // the last of them opens a new run
    settle();
    run_ = 1;
    run_step_ = step;
    run_steady_ = false;
    return;
  }
  settle();
  buffer_ += static_cast<char>(kClock);
  put_number(buffer_, step);
}

void Writer::time(const TimeOfDay& t) {
  settle();
  buffer_ += static_cast<char>(kTime);
  buffer_ += static_cast<char>(t.hour);
  buffer_ += static_cast<char>(t.minute);
  buffer_ += static_cast<char>(t.second);
}

void Writer::devices(int n) {
  settle();
  buffer_ += static_cast<char>(kDevices);
  put_number(buffer_, n < 0 ? 0 : static_cast<uint64_t>(n));
}

void Writer::opened(bool ok) {
  settle();
  buffer_ += static_cast<char>(kOpened);
  buffer_ += static_cast<char>(ok ? 1 : 0);
}

void Writer::slept() {
  settle();
  buffer_ += static_cast<char>(kSlept);
}

void Writer::mark(uint64_t session_ms) {
  // A time not past the last mark returns before settle(), so it cuts no pending run. Marks are
  // stored as differences: 40 and then 100 write 40 and 60.
  if (session_ms <= last_mark_) return;
  settle();
  buffer_ += static_cast<char>(kMark);
  put_number(buffer_, session_ms - last_mark_);
  last_mark_ = session_ms;
}

void Writer::end(int status) {
  if (ended_) return;
  ended_ = true;
  settle();
  buffer_ += static_cast<char>(kEnd);
  put_number(buffer_, status < 0 ? 0 : static_cast<uint64_t>(status));
  flush();
}

void Writer::flush_if_late() {
  if (!urgent_ && buffer_.size() < kFlushBytes && now_ms() - last_flush_ms_ < flush_ms_) {
    // A virtual clock runs ahead of the real one: look again after as much
    // of the game's time once more.
    flushed_clock_ = last_clock_;
    return;
  }
  flush();
}

void Writer::flush() {
  last_flush_ms_ = now_ms();
  flushed_clock_ = last_clock_;
  news_ = false;
  urgent_ = false;
  // Settled before the size is taken, or the pending counts would miss this block.
  settle();
  // With neither file nor tee the records are dropped, so the buffer does not grow on after a
  // failure.
  if (buffer_.empty() || (fd_ < 0 && !tee_)) {
    buffer_.clear();
    return;
  }
  std::string block;
  block.reserve(kBlockHeader + buffer_.size());
  const auto length = static_cast<uint32_t>(buffer_.size());
  put_u32(block, length);
  // The length goes in twice, plain and inverted (5 as 0x00000005 and 0xFFFFFFFA); the CRC covers
  // only the records.
  put_u32(block, ~length);
  put_u32(block, crc32(reinterpret_cast<const uint8_t*>(buffer_.data()), buffer_.size()));
  block += buffer_;
  buffer_.clear();
  write_out(block);
}

void Writer::write_out(const std::string& bytes) {
  // Ahead of the file and outside its loop, so the tee is still served when the file has failed.
  if (tee_) tee_(bytes);
  size_t done = 0;
  while (done < bytes.size() && fd_ >= 0) {
    ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A file size limit (EFBIG; its signal is ignored) is a full disk.
      fail(n < 0 ? std::strerror(errno) : "nothing written");
      return;
    }
    done += static_cast<size_t>(n);
  }
  written_ += done;
}

void Writer::fail(const char* what) {
  std::fprintf(stderr, "%s: cannot write the journal %s: %s; %s\n", who_.c_str(), path_.c_str(), what, then_.c_str());
  failed_ = true;
  if (fd_ >= 0) ::close(fd_);
  // With fd_ at -1 later blocks skip the file, so the message comes once.
  fd_ = -1;
}

}  // namespace topiary::journal
