// External MIDI ports through the ALSA sequencer: how the port is chosen
// (plain code, tested on lists of port descriptions) and the output itself.
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct snd_seq_event;  // ALSA's, from <alsa/asoundlib.h>

namespace topiary {

struct SeqAddress {
  int client = 0, port = 0;
  bool operator==(const SeqAddress&) const = default;
};

// One port as the sequencer describes it.
struct SeqPortInfo {
  SeqAddress address;
  std::string client_name, port_name;
  bool kernel_client = false;  // a driver's, such as "Midi Through", which makes no sound
  bool writable = false;       // takes connections to write to it, and is not hidden from routing
  bool synth = false;          // of synthesizer type
};

// A synthesizer port if there is one, of the newest client (the highest
// number); else the first writable port of the first user client; never a
// port of a kernel client or of `own_client`. Nothing: use the built-in
// synthesizer.
std::optional<SeqAddress> choose_port(const std::vector<SeqPortInfo>& ports, int own_client);

// TOPIARY_MIDI_PORT: not set (or empty), "none", or "client:port" in
// decimal, each number up to kHighestSeqNumber. Two numbers of which one is
// higher are out of range; anything else is invalid. The caller says so and
// goes on as if it were not set.
struct PortSetting {
  enum Kind { automatic, none, address, out_of_range, invalid } kind = automatic;
  SeqAddress port;
};
// 254 and 255 are the sequencer's special addresses (all subscribers,
// broadcast), not ports.
constexpr int kHighestSeqNumber = 253;
PortSetting parse_port_setting(const char* value);

// A short message, packed as status | data1 << 8 | data2 << 16, as the
// sequencer event it is sent as (address fields left to the caller); false
// for anything that is not a whole channel message.
bool encode_short_message(uint32_t message, snd_seq_event& event);

// ALSA's library prints its own errors on stderr, several lines when there
// is no sound card; the game's sound is optional, so it says nothing.
void silence_alsa_errors();

// A client of the sequencer with one output port, connected to one port.
class SeqOutput {
 public:
  // Null when there is no sequencer (no sound card, no snd-seq module).
  static std::unique_ptr<SeqOutput> open();
  ~SeqOutput();
  SeqOutput(const SeqOutput&) = delete;
  SeqOutput& operator=(const SeqOutput&) = delete;

  int client() const;
  std::vector<SeqPortInfo> ports() const;
  bool connect(SeqAddress to);
  // One short message, packed as status | data1 << 8 | data2 << 16; never
  // blocks: when the sequencer cannot take it, it is dropped.
  void send(uint32_t message);

 private:
  struct Parts;
  explicit SeqOutput(std::unique_ptr<Parts> parts);
  std::unique_ptr<Parts> parts_;
};

}  // namespace topiary
