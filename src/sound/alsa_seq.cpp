/*
 * Finds an external MIDI port and sends packed short messages to it as ALSA sequencer events.
 * Choosing a port and parsing the setting work on plain data, while SeqOutput owns the sequencer
 * handle. Once open has succeeded, ports supplies the list that choose_port takes, client the
 * number it must skip, and connect subscribes the chosen port to this one. From then on send
 * encodes each message and addresses it to the subscribers, so it names no destination itself.
 */
#include "sound/alsa_seq.h"

#include <alsa/asoundlib.h>

#include <algorithm>
#include <cstring>

namespace topiary {

// One pass keeps two candidates, and comparing addresses makes the result independent of list
// order. With eligible synthesizer ports 128:0, 130:1 and 130:0 the answer is 130:0; if none were
// of synthesizer type it would be 128:0, the lowest address.
std::optional<SeqAddress> choose_port(const std::vector<SeqPortInfo>& ports, int own_client) {
  const SeqPortInfo* synth = nullptr;
  const SeqPortInfo* first = nullptr;
  auto before = [](SeqAddress a, SeqAddress b) { return a.client < b.client || (a.client == b.client && a.port < b.port); };
  for (const SeqPortInfo& p : ports) {
    if (p.kernel_client || !p.writable || p.address.client == own_client) continue;
    if (!first || before(p.address, first->address)) first = &p;
    // Client numbers grow as clients start: the highest is the newest. Of
    // its ports the first, as a synthesizer's port 0 is its main one.
    if (p.synth && (!synth || p.address.client > synth->address.client ||
                    (p.address.client == synth->address.client && p.address.port < synth->address.port)))
      synth = &p;
  }
  if (synth) return synth->address;
  if (first) return first->address;
  return std::nullopt;
}

namespace {

// Decimal digits and nothing else; its value, or one past the highest
// number when it is higher.
bool parse_number(const char* begin, const char* end, int& out) {
  if (end == begin) return false;
  int n = 0;
  for (const char* c = begin; c != end; ++c) {
    if (*c < '0' || *c > '9') return false;
    // Capping at every digit keeps a long number from overflowing int: 9999 goes 9, 99, 254, 254,
    // and 254 is still recognisably too high for the caller.
    n = std::min(n * 10 + (*c - '0'), kHighestSeqNumber + 1);
  }
  out = n;
  return true;
}

}  // namespace

PortSetting parse_port_setting(const char* value) {
  if (value == nullptr || *value == '\0') return {};
  if (std::strcmp(value, "none") == 0) return {PortSetting::none, {}};
  const char* colon = std::strchr(value, ':');
  PortSetting s{PortSetting::address, {}};
  // Both numbers must parse before any range is checked, so "300:0" is out of range but "300:x" is
  // invalid. The second runs from the first colon to the end, so "128:0:1" fails on its second
  // colon and "128:" on an empty number.
  if (!colon || !parse_number(value, colon, s.port.client) ||
      !parse_number(colon + 1, colon + std::strlen(colon), s.port.port))
    return {PortSetting::invalid, {}};
  if (s.port.client > kHighestSeqNumber || s.port.port > kHighestSeqNumber) return {PortSetting::out_of_range, {}};
  return s;
}

namespace {

void no_error_output(const char*, int, const char*, int, const char*, ...) {}

}  // namespace

void silence_alsa_errors() { snd_lib_error_set_handler(no_error_output); }

// Owns the sequencer handle: once it is open, any early return in open() closes it through this
// destructor.
struct SeqOutput::Parts {
  snd_seq_t* seq = nullptr;
  int port = -1;
  ~Parts() {
    if (seq) snd_seq_close(seq);
  }
};

SeqOutput::SeqOutput(std::unique_ptr<Parts> parts) : parts_(std::move(parts)) {}
// Defined here because the unique_ptr can only delete Parts where the type is complete, and the
// header merely declares it.
SeqOutput::~SeqOutput() = default;

std::unique_ptr<SeqOutput> SeqOutput::open() {
  auto parts = std::make_unique<Parts>();
  if (snd_seq_open(&parts->seq, "default", SND_SEQ_OPEN_OUTPUT, SND_SEQ_NONBLOCK) < 0) {
    parts->seq = nullptr;
    return nullptr;
  }
  snd_seq_set_client_name(parts->seq, "Topiary-Run");
  // The port is a source of events, hence the READ capabilities: others may read from it and
  // subscribe to it.
  parts->port = snd_seq_create_simple_port(parts->seq, "Topiary-Run", SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ,
                                           SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_APPLICATION);
  if (parts->port < 0) return nullptr;
  return std::unique_ptr<SeqOutput>(new SeqOutput(std::move(parts)));
}

int SeqOutput::client() const { return snd_seq_client_id(parts_->seq); }

std::vector<SeqPortInfo> SeqOutput::ports() const {
  std::vector<SeqPortInfo> list;
  snd_seq_client_info_t* client;
  snd_seq_port_info_t* port;
  // These macros take stack memory that lasts until the function returns, so nothing is freed and
  // they stay outside the loops.
  snd_seq_client_info_alloca(&client);
  snd_seq_port_info_alloca(&port);
  // -1 starts the query before the first client; each call then moves on to the next and turns
  // negative after the last. The port loop works the same way within one client.
  snd_seq_client_info_set_client(client, -1);
  while (snd_seq_query_next_client(parts_->seq, client) >= 0) {
    const int id = snd_seq_client_info_get_client(client);
    snd_seq_port_info_set_client(port, id);
    snd_seq_port_info_set_port(port, -1);
    while (snd_seq_query_next_port(parts_->seq, port) >= 0) {
      const unsigned caps = snd_seq_port_info_get_capability(port);
      const unsigned type = snd_seq_port_info_get_type(port);
      SeqPortInfo p;
      p.address = {id, snd_seq_port_info_get_port(port)};
      p.client_name = snd_seq_client_info_get_name(client);
      p.port_name = snd_seq_port_info_get_name(port);
      p.kernel_client = snd_seq_client_info_get_type(client) == SND_SEQ_KERNEL_CLIENT;
      const unsigned want = SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE;
      // Both bits are required, since a subscription needs SUBS_WRITE as well as WRITE.
      p.writable = (caps & want) == want && !(caps & SND_SEQ_PORT_CAP_NO_EXPORT);
      p.synth = (type & (SND_SEQ_PORT_TYPE_SYNTH | SND_SEQ_PORT_TYPE_SYNTHESIZER)) != 0;
      list.push_back(std::move(p));
    }
  }
  return list;
}

bool SeqOutput::connect(SeqAddress to) { return snd_seq_connect_to(parts_->seq, parts_->port, to.client, to.port) >= 0; }

bool encode_short_message(uint32_t message, snd_seq_event& event) {
  const unsigned char bytes[3] = {static_cast<unsigned char>(message), static_cast<unsigned char>(message >> 8),
                                  static_cast<unsigned char>(message >> 16)};
  // Channel messages only: a status byte, then data bytes below 0x80.
  if (bytes[0] < 0x80 || bytes[0] >= 0xF0) return false;
  const int kind = bytes[0] & 0xF0;
  // Program change and channel pressure carry one data byte, the others two: 0x7F3C90 is sent as
  // 90 3C 7F, while 0x05C0 is sent as C0 05 and its third byte is ignored.
  const long length = kind == 0xC0 || kind == 0xD0 ? 2 : 3;
  for (long i = 1; i < length; ++i)
    if (bytes[i] >= 0x80) return false;
  snd_seq_ev_clear(&event);
  snd_midi_event_t* encoder = nullptr;
  if (snd_midi_event_new(16, &encoder) < 0) return false;
  const long used = snd_midi_event_encode(encoder, bytes, length, &event);
  snd_midi_event_free(encoder);
  return used == length && event.type != SND_SEQ_EVENT_NONE;
}

void SeqOutput::send(uint32_t message) {
  snd_seq_event_t ev;
  if (!encode_short_message(message, ev)) return;
  snd_seq_ev_set_source(&ev, static_cast<unsigned char>(parts_->port));
  snd_seq_ev_set_subs(&ev);
  // Direct delivery bypasses the sequencer's queues, so the event carries no schedule and goes out
  // at once.
  snd_seq_ev_set_direct(&ev);
  snd_seq_event_output_direct(parts_->seq, &ev);  // -EAGAIN when full: dropped, never waited for
}

}  // namespace topiary
