/*
 * Puts the game's questions to the real backend or sound first, then hands the answers to the
 * Writer, so the journal holds them in the order the game got them. The backend's calls also give
 * the Writer its chances to flush, before waits and now and then in loops that never wait.
 */
#include "hosts/journal/recorder.h"

namespace topiary::journal {

RecordingBackend::RecordingBackend(Backend& inner, Writer& writer, bool paced)
    : inner_(inner), writer_(writer), paced_(paced), start_(std::chrono::steady_clock::now()) {}

void RecordingBackend::mark() {
  if (!paced_) return;
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start_);
  writer_.mark(static_cast<uint64_t>(ms.count()));
}

void RecordingBackend::pump(std::vector<InputEvent>& events, const Screen& screen) {
  // The caller's vector may already hold events; only those the inner pump appends are recorded.
  const size_t before = events.size();
  inner_.pump(events, screen);
  if (events.size() == before) {
    writer_.empty_pump();
    now_and_then();
    return;
  }
  empty_polls_ = 0;
  // The mark goes in before the events, so a replay's time moves on before the input is handed
  // over.
  mark();
  writer_.events(events.data() + before, events.size() - before);
  writer_.flush_if_due();
}

uint32_t RecordingBackend::clock() {
  const uint32_t reading = inner_.clock();
  writer_.clock(reading);
  now_and_then();
  return reading;
}

TimeOfDay RecordingBackend::time_of_day() {
  const TimeOfDay t = inner_.time_of_day();
  writer_.time(t);
  return t;
}

void RecordingBackend::idle(uint32_t remaining_ms) {
  empty_polls_ = 0;
  if (live_ && remaining_ms >= kNoticeableWaitMs) writer_.flush();
  else writer_.about_to_wait();
  inner_.idle(remaining_ms);
}

bool RecordingBackend::idle_poll() {
  // Equality, so a row of empty polls flushes here once; later polls in it fall to
  // about_to_wait().
  if (live_ && ++empty_polls_ == kEmptyPollsBeforeSleep) writer_.flush();
  else writer_.about_to_wait();
  const bool slept = inner_.idle_poll();
  if (slept) writer_.slept();
  return slept;
}

int RecordingSound::device_count() {
  const int n = inner_.device_count();
  writer_.devices(n);
  return n;
}

bool RecordingSound::open_default() {
  const bool ok = inner_.open_default();
  writer_.opened(ok);
  return ok;
}

}  // namespace topiary::journal
