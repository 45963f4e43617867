// The guest's input on its way to the host: a message of events, each with
// the ms to wait after the one before it (so the host keeps the guest's
// pace), the events coded as in a journal. Read with the journal's checks.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "machine/backend.h"

namespace topiary::net {

struct TimedEvent {
  uint32_t delay_ms = 0;
  InputEvent event;
};

inline constexpr size_t kMaxEventsPerMessage = 64;

std::string encode_input(const std::vector<TimedEvent>& events);
// Empty when well formed, else what is wrong. Only pointer events are
// taken from a guest: anything else is refused.
std::string decode_input(const uint8_t* data, size_t size, std::vector<TimedEvent>& out);

}  // namespace topiary::net
