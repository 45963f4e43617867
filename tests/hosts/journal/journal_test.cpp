// Journals: a headless session recorded as the window records one, then
// replayed to the same pictures and state; journals cut short, damaged or
// from another program; and topiary-replay's answers to each.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "inspect/state_dump.h"
#include "machine/errors.h"
#include "hosts/headless/headless.h"
#include "hosts/headless/sound_capture.h"
#include "hosts/journal/player.h"
#include "hosts/journal/recorder.h"
#include "hosts/journal/replayer.h"
#include "hosts/journal/session.h"
#include "machine/layer.h"
#include "shell/program.h"
#include "state/state.h"

namespace {

using namespace topiary;
namespace fs = std::filesystem;

std::string read_all(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string game_script(const std::string& name) { return read_all(std::string(TOPIARY_TEST_DATA) + "/games/" + name); }

fs::path scratch(const std::string& name) {
  return fs::temp_directory_path() / ("topiary-journal-" + std::to_string(::getpid()) + "-" + name);
}

struct Session {
  int status = -1;
  std::vector<Rgb> picture;
  std::string state;  // dump_game: everything but the clock's own readings
  std::vector<uint64_t> beeps;
  std::vector<std::pair<uint64_t, uint32_t>> midi;
};

Session finish(Game& g, int status) {
  Session r;
  r.status = status;
  r.picture.resize(static_cast<size_t>(Screen::kWidth * Screen::kHeight));
  g.io.screen.compose(r.picture.data());
  r.state = dump_game(g).dump();
  return r;
}

// The program on the headless backend fed from `script`, recorded.
// `sleepy`: empty polls sleep as the window's do, which the game then sees.
Session record(const std::string& script, const fs::path& journal_file, bool sleepy = false) {
  HeadlessOptions options;
  options.sleep_like_window = sleepy;
  HeadlessBackend backend(options);
  backend.load_script(script);
  SoundCapture midi(backend);
  journal::Header header;
  header.program = kProgramVersion;
  header.clock_origin = backend.clock();
  journal::Writer writer(journal_file.string(), header);
  journal::RecordingBackend recording(backend, writer, false);
  journal::RecordingSound recording_midi(midi, writer);
  Layer layer(recording, recording_midi);
  Game g(layer);
  int status = run_program_in(g);
  writer.end(status);
  Session r = finish(g, status);
  r.beeps = midi.beeps;
  r.midi = midi.messages;
  return r;
}

struct Replayed : Session {
  bool ran_out = false;
  uint64_t ended_at = 0;
};

Replayed replay(const journal::Journal& j) {
  journal::ReplayBackend backend(j);
  journal::ReplaySound midi(backend);
  Layer layer(backend, midi);
  Game g(layer);
  int status = run_program_in(g);
  status = backend.cursor().finish(status);
  Replayed r;
  static_cast<Session&>(r) = finish(g, status);
  r.beeps = midi.beeps;
  r.midi = midi.messages;
  r.ran_out = backend.cursor().ran_out();
  r.ended_at = backend.cursor().position();
  return r;
}

class Journals : public ::testing::Test {
 protected:
  void TearDown() override {
    for (const fs::path& p : made_) fs::remove(p);
  }
  // Records the named game script; the journal's bytes.
  std::string recorded(const std::string& name, Session* run = nullptr, bool sleepy = false) {
    fs::path file = scratch(name + ".journal");
    made_.push_back(file);
    Session r = record(game_script(name), file, sleepy);
    if (run) *run = r;
    return read_all(file);
  }
  // A shot's journal as it stood some 9 s into the session (its first
  // bounces sound from 7.8 s on), as a copy that follows it may find it;
  // and that journal replayed.
  std::string shot_so_far(Replayed* replayed) {
    const std::string bytes = recorded("break_in_shot.script");
    for (size_t at = 64; at < bytes.size(); at += 16) {
      const std::string so_far = bytes.substr(0, at);
      journal::Journal cut;
      try {
        cut = journal::read_journal(so_far, kProgramVersion);
      } catch (const journal::JournalError&) {
        continue;  // not even the header yet
      }
      journal::ReplayBackend backend(cut);
      journal::ReplaySound sound(backend);
      Layer layer(backend, sound);
      Game g(layer);
      run_program_in(g);
      if (backend.cursor().session_ms() < 9'000) continue;
      *replayed = replay(cut);
      return so_far;
    }
    return bytes;
  }
  std::vector<fs::path> made_;
};

}  // namespace

// The headless clock moves 1 ms a pump, so the session time of a beep or a
// note is the headless virtual time it was sounded at.
TEST_F(Journals, ReplaysTheRecordedGameToTheSamePictureStateAndSounds) {
  for (const char* name : {"menus.script", "abandon.script", "break_in_shot.script", "close_mid_shot.script",
                           "break_in_menu.script"})
  for (bool sleepy : {false, true}) {
    SCOPED_TRACE(std::string(name) + (sleepy ? ", polls that sleep" : ""));
    Session original;
    const std::string bytes = recorded(name, &original, sleepy);
    journal::Journal j = journal::read_journal(bytes, kProgramVersion);
    EXPECT_TRUE(j.complete);
    const std::vector<journal::Record> records = journal::all_records(j);
    const bool slept = std::any_of(records.begin(), records.end(),
                                   [](const journal::Record& r) { return r.tag == journal::kSlept; });
    EXPECT_EQ(slept, sleepy) << "the polls that slept are in the journal";
    Replayed again = replay(j);
    EXPECT_FALSE(again.ran_out);
    EXPECT_EQ(again.status, original.status);
    EXPECT_TRUE(again.picture == original.picture) << "the final pictures differ";
    EXPECT_EQ(again.state, original.state);
    EXPECT_EQ(again.beeps, original.beeps);
    EXPECT_EQ(again.midi, original.midi);
    EXPECT_FALSE(original.midi.empty() && std::string(name) == "break_in_shot.script") << "a shot sounds its bounces";
  }
}

// The window's two journal modes hand the game's sound to the window's own
// output: the session's beep and its MIDI output's open reach it when the
// session is recorded, and again when it is shown back.
TEST_F(Journals, RecordingAndShowingSoundOnTheWindowsOutput) {
  std::string flood;  // the 256th key finds the queue full and beeps
  for (int i = 0; i < 256; ++i) flood += "3 key a\n";
  const fs::path file = scratch("sound.journal");
  made_.push_back(file);
  HeadlessOptions short_session;
  short_session.end_ms = 400;
  HeadlessBackend recording_window(short_session);
  recording_window.load_script(flood);
  SoundCapture recording_sound(recording_window);
  Layer recording(recording_window, recording_sound);
  EXPECT_EQ(journal::record_session(recording, file.string(), kProgramVersion, run_program), 0);
  EXPECT_EQ(recording_sound.beeps, std::vector<uint64_t>{3});
  EXPECT_EQ(recording_sound.opens, 1);

  journal::Journal j;
  ASSERT_EQ(journal::load_journal(file.string(), kProgramVersion, "journal_test", j), 0);
  HeadlessOptions endless;  // the viewer never closes the window
  endless.end_ms = UINT64_MAX;
  HeadlessBackend showing_window(endless);
  SoundCapture showing_sound(showing_window);
  Layer showing(showing_window, showing_sound);
  EXPECT_EQ(journal::show_session(showing, j, file.string(), run_program), 0);
  EXPECT_EQ(showing_sound.beeps.size(), 1u) << "the session's beep sounds in the showing";
  EXPECT_EQ(showing_sound.opens, 1) << "the window's MIDI output opens, as the session's did";
}

// Every cut point of a short session, and many of a longer one: each cut
// journal replays as far as its last whole block (what a CRC has checked)
// and then ends as a closed window ends the game, with status 0.
TEST_F(Journals, CutJournalsReplayToTheirLastWholeBlock) {
  const std::string shortest = recorded("menus.script");
  const std::string longer = recorded("break_in_shot.script");
  journal::Journal whole = journal::read_journal(longer, kProgramVersion);
  const size_t header = static_cast<size_t>(journal::all_records(whole).front().at - journal::kBlockHeader);

  std::vector<std::pair<const std::string*, size_t>> cuts;
  for (size_t at = header; at < shortest.size(); at += std::max<size_t>(1, shortest.size() / 600))
    cuts.emplace_back(&shortest, at);
  std::mt19937 random(16);
  for (int k = 0; k < 150; ++k)
    cuts.emplace_back(&longer, header + random() % (longer.size() - header));

  for (const auto& [bytes, at] : cuts) {
    SCOPED_TRACE("cut at byte " + std::to_string(at) + " of " + std::to_string(bytes->size()));
    journal::Journal j = journal::read_journal(bytes->substr(0, at), kProgramVersion);
    ASSERT_FALSE(j.complete);
    EXPECT_LE(j.end_at, at);
    Replayed r = replay(j);
    EXPECT_EQ(r.status, -1) << "a cut journal is reported as cut";
    EXPECT_TRUE(r.ran_out);
    EXPECT_EQ(r.ended_at, j.end_at);
  }
}

TEST_F(Journals, DamagedJournalsAreRefusedWithTheirPosition) {
  const std::string good = recorded("abandon.script");
  struct Case {
    std::string bytes;
    const char* says;
  };
  std::string other_version = good;
  other_version[8] = 7;
  journal::Header ours, theirs;
  ours.program = kProgramVersion;
  theirs.program = "topiary-run 9.0";
  const std::string other_program = journal::header_bytes(theirs) + good.substr(journal::header_bytes(ours).size());
  std::vector<Case> cases = {
      {"", "empty"},
      {"TOPIARY", "not a journal"},
      {"#!/bin/sh\necho not a journal\n", "not a journal"},
      {good.substr(0, 12), "cut inside its header"},
      {other_version, "format version 7"},
      {other_program, "recorded by topiary-run 9.0"},
      {good + "x", "after the end of the session"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.says);
    try {
      journal::read_journal(c.bytes, kProgramVersion);
      ADD_FAILURE() << "accepted";
    } catch (const journal::JournalError& e) {
      EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
    }
  }
  // A flipped bit anywhere in the written file: refused before any replay,
  // never replayed as another game.
  for (size_t at = 0; at < good.size(); ++at) {
    for (int bit : {0, 7}) {
      std::string bad = good;
      bad[at] = static_cast<char>(bad[at] ^ (1 << bit));
      try {
        journal::read_journal(bad, kProgramVersion);
        ADD_FAILURE() << "bit " << bit << " of byte " << at << " flipped and accepted";
      } catch (const journal::JournalError& e) {
        EXPECT_LE(e.position, at) << e.what();
      }
    }
  }
}

// A journal whose answers do not follow the game's questions (here: made by
// hand, every clock reading missing) stops at the first question it cannot
// answer, naming the byte.
TEST_F(Journals, AGameLeavingTheJournalStopsTheReplay) {
  fs::path file = scratch("pumps.journal");
  made_.push_back(file);
  {
    journal::Header header;
    header.program = kProgramVersion;
    journal::Writer writer(file.string(), header);
    for (int k = 0; k < 50; ++k) writer.empty_pump();
    writer.time({12, 0, 0});
    writer.end(0);
  }
  journal::Journal j = journal::read_journal(read_all(file), kProgramVersion);
  try {
    replay(j);
    ADD_FAILURE() << "the replay went on";
  } catch (const journal::JournalMismatch& e) {
    EXPECT_NE(std::string(e.what()).find("but the journal holds"), std::string::npos) << e.what();
    EXPECT_NE(std::string(e.what()).find("at byte "), std::string::npos) << e.what();
  }
}

// The packing: the busy waits' empty pumps and equal clock readings take a
// few bytes per clock step, and the blocks reach the file as they fill.
TEST_F(Journals, WaitsPackIntoAFewBytesPerClockStep) {
  Session original;
  const std::string bytes = recorded("break_in_shot.script", &original);
  journal::Journal j = journal::read_journal(bytes, kProgramVersion);
  uint64_t clock_ms = 0;
  for (const journal::Record& r : journal::all_records(j))
    if (r.tag == journal::kClock || r.tag == journal::kTicks) clock_ms += r.step;
    else if (r.tag == journal::kSteady) clock_ms += r.step * r.n;
  ASSERT_GT(clock_ms, 10'000u);
  EXPECT_LT(static_cast<double>(bytes.size()) / static_cast<double>(clock_ms), 4.0);
}

// ------------------------------------------------------------ the tool

namespace {

const std::string kTool = TOPIARY_TOOLS_DIR "/topiary-replay";

struct Outcome {
  int status = -1;
  std::string err;
};

Outcome run_tool(const std::string& args) {
  fs::path err = scratch("err.txt");
  int raw = std::system(("'" + kTool + "' " + args + " 2>'" + err.string() + "'").c_str());
  Outcome o{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, read_all(err)};
  fs::remove(err);
  return o;
}

int lines(const std::string& text) { return static_cast<int>(std::count(text.begin(), text.end(), '\n')); }

}  // namespace

TEST_F(Journals, ReplayToolEndsCutJournalsWithOneLineAndDamagedOnesWithStatus2) {
  Session original;
  const std::string good = recorded("break_in_shot.script", &original);
  fs::path file = scratch("tool.journal"), shot = scratch("tool.png");
  made_.push_back(file);
  made_.push_back(shot);
  struct Case {
    std::string bytes;
    int status;
    const char* says;  // nullptr: nothing on stderr
  };
  std::string flipped = good;
  flipped[good.size() / 2] ^= 0x10;
  const Case cases[] = {
      {good, original.status, nullptr},
      {good.substr(0, good.size() * 2 / 3), 0, "the journal ends at byte "},
      {flipped, 2, "damaged"},
      {"", 2, "empty"},
  };
  Outcome whole = run_tool("--journal '" + file.string() + "'");  // nothing written yet
  EXPECT_EQ(whole.status, 1);
  EXPECT_NE(whole.err.find("cannot read the journal"), std::string::npos) << whole.err;
  bool first = true;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.says ? c.says : "whole");
    std::ofstream(file, std::ios::binary) << c.bytes;
    Outcome o = run_tool("--journal '" + file.string() + "' --final-shot '" + shot.string() + "'");
    EXPECT_EQ(o.status, c.status);
    if (first) {
      // A whole journal replays quietly, to the status the session ended with.
      EXPECT_EQ(o.err, "");
      EXPECT_TRUE(fs::exists(shot));
      first = false;
      continue;
    }
    EXPECT_EQ(lines(o.err), 1) << o.err;
    EXPECT_NE(o.err.find(c.says), std::string::npos) << o.err;
  }
  EXPECT_EQ(run_tool("--journal x --no-midi").status, 2);
  EXPECT_EQ(run_tool("--journal x --record y").status, 2);
}

// What a kill would leave: input reaches the file before the game next
// waits, and clock readings once the game's clock has moved on a while.
TEST_F(Journals, InputIsOnDiskBeforeTheGameWaits) {
  fs::path file = scratch("live.journal");
  made_.push_back(file);
  HeadlessBackend backend;
  backend.load_script("5 key A\n");
  journal::Header header;
  header.program = kProgramVersion;
  journal::Writer writer(file.string(), header);
  journal::RecordingBackend recording(backend, writer, false);
  Screen screen;
  std::vector<InputEvent> events;
  auto on_disk = [&] {
    journal::Journal j = journal::read_journal(read_all(file), kProgramVersion);
    int pumps_with_input = 0;
    for (const journal::Record& r : journal::all_records(j)) pumps_with_input += r.tag == journal::kEvents;
    return pumps_with_input;
  };
  while (events.empty()) {
    recording.pump(events, screen);
    recording.clock();
  }
  recording.idle_poll();
  EXPECT_EQ(on_disk(), 1);
}

// A network copy follows a journal still being written: what has come when
// it starts is run through at once and silently (the game so far), and once
// it has reached the live end it keeps the recorded pace, sounding its notes.
TEST_F(Journals, AShowingFollowingLiveCatchesUpSilentlyThenKeepsThePace) {
  auto note_ons = [](const std::vector<std::pair<uint64_t, uint32_t>>& midi) {
    return std::count_if(midi.begin(), midi.end(), [](const auto& m) {
      return (m.second & 0xF0) == 0x90 && ((m.second >> 16) & 0x7F) != 0;
    });
  };
  Replayed reference;
  const std::string so_far = shot_so_far(&reference);
  ASSERT_GT(note_ons(reference.midi), 0) << "the shot sounds its bounces";
  const journal::Journal j = journal::read_journal(so_far, kProgramVersion);
  using std::chrono::milliseconds;
  const auto now = std::chrono::steady_clock::now();
  struct Case {
    const char* what;
    std::function<void(journal::PlaybackBackend&)> set_up;
    bool paced;  // waits for the pace, and sounds its notes
  } cases[] = {
      {"never at the live end", [](journal::PlaybackBackend&) {}, false},
      // Joined 7 s into the session: the first 7 s are the game so far.
      {"at the live end, joined 7 s in",
       [now](journal::PlaybackBackend& p) {
         p.at_live_edge();
         p.arrived(now - milliseconds(7'000));
       },
       true},
      {"at the live end, its bytes came an hour ago",
       [now](journal::PlaybackBackend& p) {
         p.at_live_edge();
         p.arrived(now - std::chrono::hours(1));
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HeadlessOptions endless;  // the viewer never closes the window
    endless.end_ms = UINT64_MAX;
    HeadlessBackend window(endless);
    SoundCapture out(window);
    journal::PlaybackBackend playback(j, window);
    playback.follow_live(milliseconds(100));
    c.set_up(playback);
    journal::PlaybackSound sound(playback, out);
    Layer layer(playback, sound);
    Game g(layer);
    const Session shown = finish(g, run_program_in(g));
    EXPECT_EQ(shown.state, reference.state);
    EXPECT_TRUE(shown.picture == reference.picture) << "the final pictures differ";
    EXPECT_EQ(playback.waits() > 0, c.paced);
    EXPECT_EQ(note_ons(out.messages), c.paced ? note_ons(reference.midi) : 0);
    // A note's end goes regardless: one struck before catching up may still sound.
    EXPECT_EQ(out.messages.size() - static_cast<size_t>(note_ons(out.messages)),
              reference.midi.size() - static_cast<size_t>(note_ons(reference.midi)));
  }
}

// A piece that comes after it was due (the copy stood at the live end too
// long) makes the showing keep further behind from then on, so the next
// late one is in time; by a bounded step each time, and never past a bound.
TEST_F(Journals, AStallMakesAFollowingShowingKeepFurtherBehind) {
  Replayed reference;
  const journal::Journal j = journal::read_journal(shot_so_far(&reference), kProgramVersion);
  using std::chrono::milliseconds;
  // The window as the copy sees it: now and then, while the copy keeps its
  // pace, it stands at the live end, and the bytes come `late` after.
  struct StallingWindow final : Backend {
    HeadlessBackend inner{[] {
      HeadlessOptions endless;
      endless.end_ms = UINT64_MAX;
      return endless;
    }()};
    journal::PlaybackBackend* playback = nullptr;
    int pumps = 0, stalls = 0;
    milliseconds late{0};
    void pump(std::vector<InputEvent>& events, const Screen& screen) override {
      inner.pump(events, screen);
      if (++pumps % 400 || stalls == 0 || playback->waits() == 0) return;
      --stalls;
      playback->at_live_edge();
      std::this_thread::sleep_for(late);
    }
    uint32_t clock() override { return inner.clock(); }
    TimeOfDay time_of_day() override { return inner.time_of_day(); }
    void idle(uint32_t ms) override { inner.idle(ms); }
    bool idle_poll() override { return inner.idle_poll(); }
  };
  const milliseconds base(50);
  struct Case {
    int stalls;
    milliseconds late, at_least, at_most;
  } cases[] = {
      {0, milliseconds(0), base, base},
      {1, milliseconds(150), base + milliseconds(60), base + milliseconds(100)},  // one step at most
      {8, milliseconds(300), journal::PlaybackBackend::kMaxBuffer, journal::PlaybackBackend::kMaxBuffer},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.stalls) + " stalls of " + std::to_string(c.late.count()) + " ms");
    StallingWindow window;
    window.stalls = c.stalls;
    window.late = c.late;
    SoundCapture out(window.inner);
    journal::PlaybackBackend playback(j, window);
    window.playback = &playback;
    playback.follow_live(base);
    playback.at_live_edge();
    playback.arrived(std::chrono::steady_clock::now() - milliseconds(7'000));  // joined 7 s in
    journal::PlaybackSound sound(playback, out);
    Layer layer(playback, sound);
    Game g(layer);
    const Session shown = finish(g, run_program_in(g));
    EXPECT_EQ(shown.state, reference.state);
    EXPECT_EQ(window.stalls, 0) << "the stalls came while the copy kept its pace";
    EXPECT_GE(playback.buffer(), c.at_least);
    EXPECT_LE(playback.buffer(), c.at_most);
  }
}

// A journal that copies follow as it is written has what the game did on
// disk before any wait a copy would notice: a long wait, or a poll that may
// sleep. A short step's wait or a poll among many leaves it pending.
TEST_F(Journals, AFollowedJournalIsOnDiskBeforeEveryNoticeableWait) {
  struct Case {
    const char* what;
    std::function<void(journal::RecordingBackend&)> wait;
    bool on_disk;
  } cases[] = {
      {"a long wait", [](journal::RecordingBackend& r) { r.idle(journal::RecordingBackend::kNoticeableWaitMs); }, true},
      {"a simulation step's wait", [](journal::RecordingBackend& r) { r.idle(5); }, false},
      {"a poll that may sleep",
       [](journal::RecordingBackend& r) {
         for (int i = 0; i < Backend::kEmptyPollsBeforeSleep; ++i) r.idle_poll();
       },
       true},
      {"a poll among many", [](journal::RecordingBackend& r) { r.idle_poll(); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::path file = scratch("followed.journal");
    made_.push_back(file);
    HeadlessBackend backend;
    journal::Header header;
    header.program = kProgramVersion;
    header.clock_origin = backend.clock();
    journal::Writer writer(file.string(), header);
    journal::RecordingBackend recording(backend, writer, false);
    recording.flush_before_waits();
    const uint64_t header_only = fs::file_size(file);
    for (int i = 0; i < 3; ++i) recording.clock();  // the game's reads before it waits
    c.wait(recording);
    EXPECT_EQ(fs::file_size(file) > header_only, c.on_disk);
  }
}

// A network host's cadence: with a period set, input news waits for it
// (every block is a message to each reader; a click does not) and then goes at the next wait;
// blocks never come closer than the period. Without one, news goes at once,
// as a plain recording has always written it.
TEST_F(Journals, AFlushPeriodSpacesOutTheBlocksOfInputNews) {
  fs::path file = scratch("period.journal");
  made_.push_back(file);
  journal::Header header;
  header.program = kProgramVersion;
  InputEvent move;
  move.kind = InputEvent::Move;
  move.x = 10;
  move.row = 20;
  using Clock = std::chrono::steady_clock;
  struct Case {
    int period_ms;  // 0: none set
    bool news_at_once;
  };
  for (const Case c : {Case{0, true}, Case{60'000, false}, Case{30, false}}) {
    SCOPED_TRACE(c.period_ms);
    journal::Writer writer(file.string(), header);
    if (c.period_ms) writer.set_flush_ms(c.period_ms);
    std::vector<Clock::time_point> blocks;
    writer.tee([&](const std::string&) { blocks.push_back(Clock::now()); });
    uint32_t clock = header.clock_origin;
    writer.events(&move, 1);
    writer.clock(++clock);
    writer.about_to_wait();
    // A period of a minute has not passed since the writer began.
    if (c.period_ms != 30) {
      EXPECT_EQ(blocks.size(), c.news_at_once ? 1u : 0u);
    }
    if (c.period_ms == 60'000) {
      writer.flush();  // a wait that may be long: all goes now
      EXPECT_EQ(blocks.size(), 1u);
      writer.flush();
      EXPECT_EQ(blocks.size(), 1u) << "nothing pending, no block";
      // A press or a release does not wait for the period.
      for (const InputEvent::Kind kind : {InputEvent::ButtonDown, InputEvent::ButtonUp}) {
        InputEvent click;
        click.kind = kind;
        const size_t before = blocks.size();
        writer.events(&move, 1);
        writer.about_to_wait();
        EXPECT_EQ(blocks.size(), before) << "a move waits";
        writer.events(&click, 1);
        writer.about_to_wait();
        EXPECT_EQ(blocks.size(), before + 1) << "a click goes, with the move before it";
      }
    }
    if (c.period_ms == 30) {
      // News at every pump, as while a side aims: blocks come, each at
      // least a period after the one before (less the coarse clock's tick).
      const auto limit = Clock::now() + std::chrono::seconds(30);
      while (blocks.size() < 4 && Clock::now() < limit) {
        writer.events(&move, 1);
        writer.clock(++clock);
        writer.about_to_wait();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));  // a pump's pace, not a flood past the block size
      }
      ASSERT_EQ(blocks.size(), 4u);
      for (size_t i = 1; i < blocks.size(); ++i)
        EXPECT_GE(std::chrono::duration_cast<std::chrono::milliseconds>(blocks[i] - blocks[i - 1]).count(), 30 - 10);
    }
  }
}
