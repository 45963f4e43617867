// The two readers of what a user (or anyone) hands the program, fed raw
// bytes: the journal reader, as the bytes arrive from a file or the
// network, and the script reader. Each checks what must hold whatever the
// bytes and aborts when it does not, so that every fuzzer and sanitizer
// sees it.
#pragma once
#include <cstddef>
#include <cstdint>

namespace topiary::fuzz {

// Read whole and in small pieces (the same records and the same refusal),
// within the usual limits and within tiny ones.
void read_journal_bytes(const uint8_t* data, size_t size);
// Makes a changed journal's checks fit again where its structure allows:
// the header's CRC, and each block's length complement and CRC over what
// of it the bytes hold. So that changes reach the records behind them; the
// reader still gets raw bytes. Returns the new size (never larger).
size_t repair_journal(uint8_t* data, size_t size);
// Split, read as a runner's script and loaded as the headless backend's:
// refusals name a line of the text, in one short printable line.
void read_script_bytes(const uint8_t* data, size_t size);

}  // namespace topiary::fuzz
