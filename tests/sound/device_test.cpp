// The whole sound output as the window build runs it: SDL's disk audio
// driver stands in for a sound card and its file is read back; without a
// SoundFont or an audio device the output reports no MIDI device. The ALSA
// sequencer is used where the machine has one.
#include <alsa/asoundlib.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "disk_audio.h"
#include "sound/sound.h"
#include "signal.h"

using namespace topiary;
using namespace topiary::test;
using namespace std::chrono_literals;

namespace {

constexpr uint32_t kWallStart = 0x7F3C90, kWallEnd = 0x003C90;

// What MON does.
void bounce(WindowSound& out) {
  out.send_short(kWallStart);
  std::this_thread::sleep_for(1ms);
  out.send_short(kWallEnd);
}

TEST_F(DiskAudio, ABounceAndABeepReachTheStreamAtTheirPitches) {
  const std::string font = installed_soundfont();
  if (font.empty()) GTEST_SKIP() << "no General MIDI SoundFont installed (Debian package timgm6mb-soundfont)";
  int rate = 0;
  {
    WindowSound out(builtin_only(font));
    ASSERT_EQ(out.device_count(), 1);
    ASSERT_TRUE(out.open_default());
    ASSERT_TRUE(out.wait_until_started(5000));
    ASSERT_TRUE(out.has_audio_device());
    rate = out.sample_rate();
    std::this_thread::sleep_for(100ms);  // some silence first
    bounce(out);
    std::this_thread::sleep_for(700ms);
    out.beep();
    std::this_thread::sleep_for(300ms);
  }
  ASSERT_GT(rate, 0);
  const std::vector<float> s = written();
  const long note = onset(s, 0.02);
  ASSERT_GT(note, 0) << "no note in " << s.size() / 2 << " frames";
  EXPECT_LT(peak({s, rate, 0, double(note - rate / 100) / rate}), 1e-4) << "sound before the note";
  const double at = double(note) / rate;
  EXPECT_NEAR(fundamental_hz({s, rate, at + 0.01, at + 0.11}), 261.63, 2.6);
  // Sent 0.7 s after the note. The disk driver writes a buffer and then
  // sleeps for its length, so on a loaded machine its stream falls behind
  // the wall clock and the gap comes out shorter (0.54 s seen under the
  // sanitizers), never longer: only a beep held back would pass 0.8 s.
  const long beep = onset(s, 0.1, note + rate / 2);
  ASSERT_GT(beep, 0) << "no beep";
  EXPECT_LE(double(beep - note) / rate, 0.8) << "the beep was held back";
  EXPECT_NEAR(fundamental_hz({s, rate, double(beep) / rate + 0.01, double(beep) / rate + 0.1}), 880.0, 4.0);
}

TEST_F(DiskAudio, WithoutASoundFontNoMidiDeviceButTheBeepStillSounds) {
  testing::internal::CaptureStderr();
  int rate = 0;
  {
    WindowSound out(builtin_only(""));
    EXPECT_EQ(out.device_count(), 0);
    EXPECT_FALSE(out.open_default());
    ASSERT_TRUE(out.wait_until_started(5000));
    EXPECT_TRUE(out.has_audio_device());
    rate = out.sample_rate();
    bounce(out);  // as a game would not, with no device: still harmless
    std::this_thread::sleep_for(100ms);
    out.beep();
    std::this_thread::sleep_for(250ms);
  }
  EXPECT_EQ(our_lines(testing::internal::GetCapturedStderr()),
            "topiary-run: no General MIDI SoundFont found (Debian package timgm6mb-soundfont)\n" + std::string(kSilent));
  const std::vector<float> s = written();
  const long beep = onset(s, 0.1);
  ASSERT_GT(beep, 0);
  EXPECT_LT(peak({s, rate, 0, double(beep - rate / 100) / rate}), 1e-6) << "a note sounded";
}

TEST_F(DiskAudio, TopiaryMidiPortNoneSilencesTheNotesOnly) {
  const std::string font = installed_soundfont();
  SoundConfig c = builtin_only(font.empty() ? "/nonexistent.sf2" : font);
  c.port = parse_port_setting("none");
  testing::internal::CaptureStderr();
  {
    WindowSound out(c);
    EXPECT_EQ(out.device_count(), 0);
    ASSERT_TRUE(out.wait_until_started(5000));
    EXPECT_TRUE(out.has_audio_device());  // for the beep
  }
  EXPECT_EQ(our_lines(testing::internal::GetCapturedStderr()), "") << "silence the player asked for";
}

// Damaged SoundFonts: one that is no SoundFont at all, and one cut short,
// which FluidSynth's loader takes for one and then fails on.
class DamagedSoundFonts : public DiskAudio {
 protected:
  void SetUp() override {
    DiskAudio::SetUp();
    not_one = file + "-text.sf2";
    std::ofstream(not_one) << "not a SoundFont";
    const std::string font = installed_soundfont();
    if (font.empty()) return;
    truncated = file + "-cut.sf2";
    std::ifstream in(font, std::ios::binary);
    std::vector<char> bytes(2'000'000);
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    std::ofstream(truncated, std::ios::binary).write(bytes.data(), in.gcount());
  }
  void TearDown() override {
    std::remove(not_one.c_str());
    if (!truncated.empty()) std::remove(truncated.c_str());
    DiskAudio::TearDown();
  }
  static std::string cannot_load(const std::string& f) {
    return "topiary-run: cannot load the SoundFont " + f + ": not a SoundFont, or damaged\n";
  }
  std::string not_one, truncated;
};

// Waits (a loaded machine may take seconds) until `done` holds; whether it does.
template <typename Done>
bool within(std::chrono::seconds limit, Done done) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(1ms);
  return done();
}

TEST_F(DamagedSoundFonts, NoneLoadsEachIsNamedOnceAndTheNotesOpenNoDevice) {
  SoundConfig c = builtin_only("");
  c.soundfonts = {not_one};
  if (!truncated.empty()) c.soundfonts.push_back(truncated);
  c.soundfont_after_first_picture = true;  // so the choice stands before the loading fails
  c.close_after_ms = 100;
  testing::internal::CaptureStderr();
  {
    WindowSound out(c);
    EXPECT_EQ(out.device_count(), 1);
    EXPECT_TRUE(out.open_default());
    out.picture_shown();
    ASSERT_TRUE(out.wait_until_started(5000));
    EXPECT_EQ(out.route(0), WindowSound::Route::none);
    ASSERT_TRUE(within(10s, [&] { return !out.device_open(); })) << "not closed for the silence";
    for (int i = 0; i < 20; ++i) bounce(out);
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(out.times_opened(), 1) << "notes nobody can hear opened the audio device";
  }
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_EQ(said.find("CRITICAL **"), std::string::npos) << said;  // nothing from the libraries' innards
  std::string expected = cannot_load(not_one);
  if (!truncated.empty()) expected += cannot_load(truncated);
  EXPECT_EQ(our_lines(said), expected + kSilent);
  EXPECT_LT(peak({written(), 48000, 0, 10}), 1e-6);
}

TEST_F(DamagedSoundFonts, ADamagedOneFirstInTheSearchGivesWayToTheNext) {
  if (truncated.empty()) GTEST_SKIP() << "no General MIDI SoundFont installed (Debian package timgm6mb-soundfont)";
  // The search as the window program makes it, with a broken font of the
  // player's own first.
  const std::string home = file + "-home";
  ASSERT_EQ(mkdir(home.c_str(), 0700), 0);
  ASSERT_EQ(mkdir((home + "/soundfonts").c_str(), 0700), 0);
  const std::string broken = home + "/soundfonts/default-GM.sf2";
  ASSERT_EQ(std::rename(truncated.c_str(), broken.c_str()), 0);
  SoundConfig c = builtin_only("");
  c.soundfonts = find_soundfonts({home.c_str(), "/usr/local/share:/usr/share", nullptr});
  ASSERT_GE(c.soundfonts.size(), 2u);
  ASSERT_EQ(c.soundfonts.front(), broken);
  c.close_after_ms = 200;
  testing::internal::CaptureStderr();
  int rate = 0, opened = 0;
  {
    WindowSound out(c);
    ASSERT_TRUE(out.open_default());
    ASSERT_TRUE(out.wait_until_started(5000));
    rate = out.sample_rate();
    ASSERT_TRUE(within(10s, [&] { return !out.device_open(); })) << "not closed for the silence";
    bounce(out);  // opens it again, once
    within(5s, [&] { return out.times_opened() >= 2; });
    std::this_thread::sleep_for(300ms);
    opened = out.times_opened();
  }
  const std::string said = testing::internal::GetCapturedStderr();
  std::remove(broken.c_str());
  rmdir((home + "/soundfonts").c_str());
  rmdir(home.c_str());
  EXPECT_EQ(said.find("CRITICAL **"), std::string::npos) << said;
  EXPECT_EQ(our_lines(said), cannot_load(broken) + "topiary-run: playing the SoundFont " + c.soundfonts[1] + " instead\n");
  EXPECT_EQ(opened, 2) << "opened at start and for the bounce after the silence, no more";
  const std::vector<float> s = written();
  const long note = onset(s, 0.02);
  ASSERT_GE(note, 0) << "silent";
  const double at = double(note) / rate;
  EXPECT_NEAR(fundamental_hz({s, rate, at + 0.01, at + 0.11}), 261.63, 2.6);
}

TEST_F(DiskAudio, TheWindowProgramsSoundFontWaitsForTheFirstPicture) {
  const std::string font = installed_soundfont();
  if (font.empty()) GTEST_SKIP() << "no General MIDI SoundFont installed (Debian package timgm6mb-soundfont)";
  SoundConfig c = builtin_only(font);
  c.soundfont_after_first_picture = true;
  {
    WindowSound out(c);
    EXPECT_EQ(out.device_count(), 1);  // the choice does not wait
    EXPECT_FALSE(out.wait_until_started(300));
    out.picture_shown();
    EXPECT_TRUE(out.wait_until_started(5000));
  }
  // Ending before any picture does not wait for the SoundFont.
  const auto start = std::chrono::steady_clock::now();
  {
    WindowSound out(c);
    EXPECT_EQ(out.device_count(), 1);
  }
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(WindowSound::kPictureWaitMs / 2));
}

TEST(NoAudioDevice, NoMidiDeviceNothingBlocksNothingPrinted) {
  setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
  const std::string font = installed_soundfont();
  testing::internal::CaptureStderr();
  const auto start = std::chrono::steady_clock::now();
  {
    WindowSound out(builtin_only(font.empty() ? "/nonexistent.sf2" : font));
    EXPECT_EQ(out.device_count(), 0);
    EXPECT_FALSE(out.open_default());
    ASSERT_TRUE(out.wait_until_started(5000));
    EXPECT_FALSE(out.has_audio_device());
    EXPECT_EQ(out.sample_rate(), 0);
    for (int i = 0; i < 100; ++i) {
      bounce(out);
      out.beep();
    }
  }
  // A wait for a device at each of the 100 notes and beeps would take far
  // longer; the bound leaves room for a loaded machine under the sanitizers.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 4500ms);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), kSilent);
  unsetenv("SDL_AUDIODRIVER");
}

TEST(BadPortSetting, OneClearMessageThenTheUsualChoice) {
  setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
  const struct {
    const char* value;
    std::string said;
  } cases[] = {
      {"FLUID\x1b[2J:0",
       "topiary-run: TOPIARY_MIDI_PORT=\"FLUID?[2J:0\" is neither client:port (two numbers, as \"aconnect -o\" "
       "lists them) nor none; choosing the output as if it were not set\n"},
      {"99999:0",
       "topiary-run: TOPIARY_MIDI_PORT=\"99999:0\": the client and port numbers go from 0 to 253; choosing the "
       "output as if it were not set\n"},
  };
  for (const auto& k : cases) {
    SoundConfig c = builtin_only("");
    c.port_text = k.value;
    c.port = parse_port_setting(c.port_text.c_str());
    testing::internal::CaptureStderr();
    {
      WindowSound out(c);
      EXPECT_EQ(out.device_count(), 0);
      ASSERT_TRUE(out.wait_until_started(5000));
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), k.said + kSilent);
  }
  unsetenv("SDL_AUDIODRIVER");
}

// ------------------------------------------------------------ the ALSA sequencer

TEST(SequencerEvents, ShortMessagesBecomeTheSameEvents) {
  const struct {
    uint32_t message;
    bool ok;
    int type, channel, data1, data2;
  } cases[] = {
      {0x7F3C90, true, SND_SEQ_EVENT_NOTEON, 0, 60, 127},  // MON(0), start
      {0x003C90, true, SND_SEQ_EVENT_NOTEON, 0, 60, 0},    // its end: a note-on of velocity 0, as sent
      {0x7F4890, true, SND_SEQ_EVENT_NOTEON, 0, 72, 127},  // MON(12)
      {0x40439F, true, SND_SEQ_EVENT_NOTEON, 15, 67, 64},
      {0x004381, true, SND_SEQ_EVENT_NOTEOFF, 1, 67, 0},
      {0x0005C2, true, SND_SEQ_EVENT_PGMCHANGE, 2, 5, -1},
      {0x003C, false, 0, 0, 0, 0},    // no status byte
      {0xF8, false, 0, 0, 0, 0},      // a system message
      {0x803C90, false, 0, 0, 0, 0},  // a data byte of 0x80
  };
  for (const auto& c : cases) {
    snd_seq_event_t ev;
    ASSERT_EQ(encode_short_message(c.message, ev), c.ok) << std::hex << c.message;
    if (!c.ok) continue;
    EXPECT_EQ(ev.type, c.type) << std::hex << c.message;
    if (c.type == SND_SEQ_EVENT_PGMCHANGE) {
      EXPECT_EQ(ev.data.control.channel, c.channel);
      EXPECT_EQ(ev.data.control.value, c.data1);
    } else {
      EXPECT_EQ(ev.data.note.channel, c.channel) << std::hex << c.message;
      EXPECT_EQ(ev.data.note.note, c.data1) << std::hex << c.message;
      EXPECT_EQ(ev.data.note.velocity, c.data2) << std::hex << c.message;
    }
  }
}

// A synthesizer of the test's own: a second sequencer client with a port of
// synthesizer type that records what reaches it.
struct TestSynthClient {
  snd_seq_t* seq = nullptr;
  int port = -1;
  explicit TestSynthClient(snd_seq_t* s) : seq(s) {
    snd_seq_set_client_name(seq, "Topiary Test Synth");
    port = snd_seq_create_simple_port(seq, "Test Synth", SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE,
                                      SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_SYNTHESIZER);
  }
  ~TestSynthClient() { snd_seq_close(seq); }
  SeqAddress address() const { return {snd_seq_client_id(seq), port}; }
  // The next note event within a second, as "type channel key velocity".
  std::string next_note() {
    pollfd fds[4];
    const int n = snd_seq_poll_descriptors(seq, fds, 4, POLLIN);
    const auto deadline = std::chrono::steady_clock::now() + 1s;
    while (std::chrono::steady_clock::now() < deadline) {
      if (snd_seq_event_input_pending(seq, 1) == 0 && poll(fds, static_cast<nfds_t>(n), 100) <= 0) continue;
      snd_seq_event_t* ev = nullptr;
      if (snd_seq_event_input(seq, &ev) < 0 || !ev) continue;
      if (ev->type != SND_SEQ_EVENT_NOTEON && ev->type != SND_SEQ_EVENT_NOTEOFF) continue;  // e.g. the connection
      return std::string(ev->type == SND_SEQ_EVENT_NOTEON ? "on " : "off ") + std::to_string(ev->data.note.channel) +
             " " + std::to_string(ev->data.note.note) + " " + std::to_string(ev->data.note.velocity);
    }
    return "nothing";
  }
};

std::unique_ptr<TestSynthClient> open_test_synth() {
  silence_alsa_errors();
  snd_seq_t* seq = nullptr;
  if (snd_seq_open(&seq, "default", SND_SEQ_OPEN_INPUT, SND_SEQ_NONBLOCK) < 0) return nullptr;
  return std::make_unique<TestSynthClient>(seq);
}

// The settings that send the game's notes to the test synthesizer's port.
SoundConfig config_for(const TestSynthClient& synth) {
  SoundConfig c;
  c.port_text = std::to_string(synth.address().client) + ":" + std::to_string(synth.address().port);
  c.port = parse_port_setting(c.port_text.c_str());
  return c;
}

constexpr const char* kNoSequencer =
    "no ALSA sequencer on this machine (no /dev/snd/seq: no sound card, or the snd-seq module is not loaded); "
    "the port choice is tested on port lists by ChoosePort";

TEST(AlsaSequencer, ThePortsAreDescribedAndTheNewestSynthesizerIsChosen) {
  std::unique_ptr<SeqOutput> out = SeqOutput::open();
  if (!out) GTEST_SKIP() << kNoSequencer;
  std::unique_ptr<TestSynthClient> synth = open_test_synth();
  ASSERT_NE(synth, nullptr);
  ASSERT_GE(synth->port, 0);
  const std::vector<SeqPortInfo> ports = out->ports();
  bool seen = false;
  for (const SeqPortInfo& p : ports) {
    if (p.address == synth->address()) {
      seen = true;
      EXPECT_EQ(p.client_name, "Topiary Test Synth");
      EXPECT_TRUE(p.writable);
      EXPECT_TRUE(p.synth);
      EXPECT_FALSE(p.kernel_client);
    }
    if (p.client_name == "Midi Through") {
      EXPECT_TRUE(p.kernel_client);
    }
    if (p.address.client == out->client()) {
      EXPECT_FALSE(p.writable);  // our own port is for reading from
    }
  }
  EXPECT_TRUE(seen);
  EXPECT_EQ(choose_port(ports, out->client()), synth->address());
}

TEST(AlsaSequencer, TheGamesMessagesArriveUnchanged) {
  std::unique_ptr<TestSynthClient> synth = open_test_synth();
  if (!synth) GTEST_SKIP() << kNoSequencer;
  const SoundConfig c = config_for(*synth);
  WindowSound out(c);
  ASSERT_EQ(out.route(5000), WindowSound::Route::external);
  ASSERT_EQ(out.device_count(), 1);
  ASSERT_TRUE(out.open_default());
  out.send_short(0x7F4890);  // MON(12): key 72
  out.send_short(0x004890);
  EXPECT_EQ(synth->next_note(), "on 0 72 127");
  EXPECT_EQ(synth->next_note(), "on 0 72 0");  // a note-on of velocity 0, as sent
  EXPECT_EQ(synth->next_note(), "nothing");    // and no program change or anything else
}

TEST(AlsaSequencer, ANoteCutShortIsEndedWhenTheOutputCloses) {
  std::unique_ptr<TestSynthClient> synth = open_test_synth();
  if (!synth) GTEST_SKIP() << kNoSequencer;
  const SoundConfig c = config_for(*synth);
  {
    WindowSound out(c);
    ASSERT_EQ(out.route(5000), WindowSound::Route::external);
    ASSERT_TRUE(out.open_default());
    out.send_short(0x7F4890);  // MON(12)'s start, and then the way out
    EXPECT_EQ(synth->next_note(), "on 0 72 127");
  }
  EXPECT_EQ(synth->next_note(), "on 0 72 0");
}

}  // namespace
