// The relay's message parsers fed raw bytes, both ways (what clients send
// the relay, what the relay sends clients): a message read as well formed
// must be built again byte for byte from what was read, and a refusal is
// one short printable line. Aborts when either fails.
#pragma once
#include <cstddef>
#include <cstdint>

namespace topiary::fuzz {

void read_relay_bytes(const uint8_t* data, size_t size);

}  // namespace topiary::fuzz
