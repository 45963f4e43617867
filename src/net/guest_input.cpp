/*
 * Writes a count, then a delay and an event per entry, and reads the same order back, stopping at
 * the first value out of bounds.
 */
#include "net/guest_input.h"

#include "hosts/journal/format.h"

namespace topiary::net {

std::string encode_input(const std::vector<TimedEvent>& events) {
  std::string out;
  // The count goes out unchecked: decode_input refuses 0 or more than 64.
  journal::put_number(out, events.size());
  for (const TimedEvent& e : events) {
    journal::put_number(out, e.delay_ms);
    journal::put_event(out, e.event);
  }
  return out;
}

std::string decode_input(const uint8_t* data, size_t size, std::vector<TimedEvent>& out) {
  out.clear();
  journal::Bytes in(data, size);
  uint64_t count = 0;
  if (!in.number(count) || count == 0 || count > kMaxEventsPerMessage) return "an input message with a bad count";
  for (uint64_t i = 0; i < count; ++i) {
    uint64_t delay = 0;
    TimedEvent e;
    // Compared in 64 bits, before the narrowing, so a huge delay cannot wrap into a small one.
    if (!in.number(delay) || delay > 60'000) return "an input message with a bad delay";
    e.delay_ms = static_cast<uint32_t>(delay);
    if (journal::read_event(in, e.event) != journal::EventRead::ok) return "an input message with a bad event";
    if (e.event.kind != InputEvent::Move && e.event.kind != InputEvent::ButtonDown && e.event.kind != InputEvent::ButtonUp)
      return "an input message with other than pointer events";
    // After a later error the earlier events remain here, so use them only when the returned text
    // is empty.
    out.push_back(e);
  }
  if (!in.done()) return "an input message with bytes after it";
  return {};
}

}  // namespace topiary::net
