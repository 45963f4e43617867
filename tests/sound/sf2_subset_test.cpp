// The browser's cut-down SoundFont (tools/web/sf2_subset): the same sound
// from the game's synthesizer as the whole file gives, what it keeps of a
// small handmade font, and damaged files refused in words, never a crash.
#include <fluidsynth.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "sound/synth.h"
#include "web/sf2_subset.h"

using namespace topiary;
using sf2::PresetId;

namespace {

const std::string kTimGM6mb = "/usr/share/sounds/sf2/TimGM6mb.sf2";
// Divisible by 1000 and by 2, so the note lengths made from it are whole: 1 ms is 48 frames and
// 1.5 s is 72000.
constexpr int kRate = 48000;

// A file that cannot be opened gives an empty vector, not an error, so a caller that needs the
// content has to check for it.
std::vector<uint8_t> read_file(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

bool exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

// Gives each test a fresh directory in `dir` and removes it with all it holds afterwards, so
// outputs of one test are not seen by another.
class Sf2SubsetFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the chosen name over the X's in place, so this has to be a writable array and
    // not a pointer to a literal.
    char pattern[] = "/tmp/topiary-sf2-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir = pattern;
  }
  void TearDown() override {
    // GoogleTest runs TearDown even when SetUp failed or skipped; `dir` is then still empty and
    // there is nothing to remove.
    if (!dir.empty()) std::system(("rm -rf '" + dir + "'").c_str());
  }
  std::string dir;
};

// ------------------------------------------------------------ TimGM6mb, played

// One message, then this many frames rendered before the next.
struct Step {
  // Packed with the status in the low byte, then the first and second data bytes: 0xC1 | 40 << 8
  // is program 40 on channel 1.
  uint32_t message;
  // Stereo frames, two floats each in the output. With 0 the next message follows at once, with
  // nothing rendered between.
  int frames;
};

// Renders the steps through the game's own Synth into interleaved stereo. A font that does not
// load is recorded as a failure and gives an empty result; two empty results would compare equal,
// so callers also check that there is sound.
std::vector<float> play(const std::string& font, const std::vector<Step>& steps) {
  std::unique_ptr<Synth> synth = Synth::load(font, kRate);
  EXPECT_NE(synth, nullptr) << "cannot load " << font;
  if (!synth) return {};
  std::vector<float> out;
  for (const Step& s : steps) {
    synth->apply(s.message);
    // In the audio callback's buffers of 256 frames.
    for (int done = 0; done < s.frames;) {
      // The last buffer of a step may be short: 71952 frames are 281 buffers of 256 and one of 16.
      // Both fonts get the same split, and each message falls on the exact frame asked for.
      const int n = std::min(256, s.frames - done);
      // Grown before the pointer is taken, because resize may move the vector's storage. The new
      // part is the last 2 * n floats.
      out.resize(out.size() + 2 * static_cast<size_t>(n));
      synth->render(out.data() + out.size() - 2 * static_cast<size_t>(n), n);
      done += n;
    }
  }
  return out;
}

// As the browser's FluidSynth (js-synthesizer) plays it: every sample loaded
// at the start, FluidSynth's default. The desktop's Synth loads the samples
// of the presets in use only, and FluidSynth then reads a few points past a
// sample's end: there the whole TimGM6mb has the next sample's first points,
// the subset the zeros every sample must be followed by.
std::vector<float> play_all_loaded(const std::string& font, const std::vector<Step>& steps) {
  // A null function silences that level. The setting belongs to the whole process, not to this
  // synth, so it stays in force after the function returns.
  for (int level = 0; level < LAST_LOG_LEVEL; ++level) fluid_set_log_function(level, nullptr, nullptr);
  fluid_settings_t* settings = new_fluid_settings();
  // The settings have to be filled in before new_fluid_synth, which takes the sample rate from
  // them when the synth is created.
  fluid_settings_setnum(settings, "synth.sample-rate", kRate);
  // The same gain constant as the game's Synth, so that levels here are on the game's scale.
  fluid_settings_setnum(settings, "synth.gain", Synth::kGain);
  fluid_synth_t* synth = new_fluid_synth(settings);
  std::vector<float> out;
  // The last argument resets the channels' presets to use the newly loaded font. If loading fails
  // the steps are skipped, but the synth and settings are still deleted and the result is empty.
  if (fluid_synth_sfload(synth, font.c_str(), 1) == FLUID_FAILED) ADD_FAILURE() << "cannot load " << font;
  else
    for (const Step& s : steps) {
      // Undoes the packing of Step::message: the low four bits are the channel, and each data byte
      // is masked to seven bits.
      const int channel = static_cast<int>(s.message & 0x0F), d1 = static_cast<int>(s.message >> 8 & 0x7F),
                d2 = static_cast<int>(s.message >> 16 & 0x7F);
      // Just program changes and notes are told apart: a status other than 0xC0 is played as a
      // note, and a note of velocity 0 is sent as a note-off.
      if ((s.message & 0xF0) == 0xC0) fluid_synth_program_change(synth, channel, d1);
      else if (d2) fluid_synth_noteon(synth, channel, d1, d2);
      else fluid_synth_noteoff(synth, channel, d1);
      for (int done = 0; done < s.frames;) {
        const int n = std::min(256, s.frames - done);
        out.resize(out.size() + 2 * static_cast<size_t>(n));
        float* at = out.data() + out.size() - 2 * static_cast<size_t>(n);
        // Left and right go into one buffer, starting at offsets 0 and 1 with a stride of 2, which
        // gives the same interleaved layout as play().
        fluid_synth_write_float(synth, n, at, 0, 2, at, 1, 2);
        done += n;
      }
    }
  // The synth refers to its settings, so it has to go first.
  delete_fluid_synth(synth);
  delete_fluid_settings(settings);
  return out;
}

// The game's MON on `channel`: key on at velocity 127, off 1 ms later (as a
// note-on of velocity 0), then 1.5 s to ring out.
void bounce(std::vector<Step>& steps, int channel, int key) {
  // Velocity is left at 0 here and added for the key-on alone. Channel 9 and key 36 give 0x2499,
  // and 0x7F2499 with the velocity.
  const uint32_t on = 0x90u | static_cast<uint32_t>(channel) | static_cast<uint32_t>(key) << 8;
  steps.push_back({on | 0x7F0000, kRate / 1000});
  // The 48 frames of the key-on are taken off again, so that a bounce is exactly 72000 frames, or
  // 144000 floats. The tests find note n by multiplying, and would look in the wrong place if this
  // sum changed.
  steps.push_back({on, kRate * 3 / 2 - kRate / 1000});
}

// `from` and `to` count floats, not frames, so the peak covers both channels. A range past the end
// is cut short, and an empty one gives 0, which fails the loudness checks.
double peak_of(const std::vector<float>& v, size_t from, size_t to) {
  double p = 0;
  for (size_t i = from; i < to && i < v.size(); ++i) p = std::max(p, double(std::fabs(v[i])));
  return p;
}

// Empty when the renders match exactly, else where and how much they differ.
std::string difference(const std::vector<float>& a, const std::vector<float>& b) {
  // Checked first, since the loop below indexes both vectors by the length of `a`.
  if (a.size() != b.size()) return "lengths " + std::to_string(a.size()) + " and " + std::to_string(b.size());
  size_t count = 0, first = 0;
  double most = 0;
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i] != b[i]) {
      // The count before the increment is 0 just at the first mismatch, which fixes `first` for
      // the report.
      if (count++ == 0) first = i;
      most = std::max(most, double(std::fabs(a[i] - b[i])));
    }
  if (!count) return "";
  // `first` indexes floats, so half of it is the frame: float 144001 is the right channel of frame
  // 72000, at 1.5 s.
  return std::to_string(count) + " values differ, first at frame " + std::to_string(first / 2) + " (" +
         std::to_string(double(first / 2) / kRate) + " s), by up to " + std::to_string(most);
}

// Tests that need the real font. They are skipped, not failed, on a machine without it.
class TimGM6mbSubset : public Sf2SubsetFiles {
 protected:
  void SetUp() override {
    // The skip returns from SetUp before the base class makes its directory, so the order of these
    // two lines leaves nothing to remove.
    if (!exists(kTimGM6mb)) GTEST_SKIP() << "TimGM6mb is not installed (Debian package timgm6mb-soundfont)";
    Sf2SubsetFiles::SetUp();
  }
  // Goes through the file interface, not the in-memory one. The output path is fixed, so a second
  // call in the same test replaces the first subset.
  std::string cut(std::vector<PresetId> presets) {
    const std::string out = dir + "/subset.sf2";
    sf2::subset_file(kTimGM6mb, out, presets);
    return out;
  }
};

TEST_F(TimGM6mbSubset, BounceNotesOfPreset0MatchTheWholeFontSampleForSampleFromAFractionOfItsSize) {
  const std::string small = cut({{0, 0}});
  std::vector<Step> steps;
  // 37 notes, keys 48 to 84, three octaves, so that key ranges well away from middle C are played
  // too.
  for (int k = -12; k <= 24; ++k) bounce(steps, 0, 60 + k);
  // The two lists of steps are the same object and each render starts from a new synth, so the
  // font is the one thing that differs.
  const std::vector<float> whole = play(kTimGM6mb, steps), part = play(small, steps);
  ASSERT_EQ(whole.size(), part.size());
  ASSERT_FALSE(whole.empty());
  // And as the browser's FluidSynth plays it.
  EXPECT_EQ(difference(play_all_loaded(kTimGM6mb, steps), play_all_loaded(small, steps)), "");
  // Every note sounds (two silent renders would match too).
  const size_t per_note = 2 * static_cast<size_t>(kRate) * 3 / 2;
  // Looks at the first 9600 floats, 0.1 s, of each note. The number of notes comes from the length
  // of the render: 37 * 144000 floats give 37.
  for (size_t n = 0; n < whole.size() / per_note; ++n)
    EXPECT_GT(peak_of(whole, n * per_note, n * per_note + 2 * kRate / 10), 0.05) << "note " << n << " is silent";
  EXPECT_EQ(difference(whole, part), "");

  const double ratio = double(read_file(small).size()) / double(read_file(kTimGM6mb).size());
  std::printf("subset 0:0 of TimGM6mb: %zu of %zu bytes, ratio %.4f\n", read_file(small).size(),
              read_file(kTimGM6mb).size(), ratio);
  // Guards against a subset that sounds right because it kept nearly everything.
  EXPECT_LT(ratio, 0.1);
}

// Covers what one preset cannot: several presets in one subset, each on its own channel, and a
// bank other than 0. Instrument and sample indices must stay right for all of them at once.
TEST_F(TimGM6mbSubset, SeveralPresetsAndTheDrumsPlayInTheBrowsersFluidSynthAsFromTheWholeFont) {
  // Programs sharing no instrument, the drum kit (bank 128) on channel 10.
  const std::string small = cut({{0, 0}, {0, 40}, {0, 73}, {128, 0}});
  // Channels 1 and 2 are switched to programs 40 and 73 with no frames rendered, so the first note
  // starts at frame 0. Channel 0 is left on the program it starts with.
  std::vector<Step> steps{{0xC1 | 40 << 8, 0}, {0xC2 | 73 << 8, 0}};
  for (int key : {48, 60, 72, 84}) {
    bounce(steps, 0, key);
    bounce(steps, 1, key);
    bounce(steps, 2, key);
  }
  // Channels count from 0 here, so 9 is the one FluidSynth treats as drums and looks up in bank
  // 128.
  for (int key : {36, 38, 42, 49}) bounce(steps, 9, key);
  const std::vector<float> whole = play_all_loaded(kTimGM6mb, steps), part = play_all_loaded(small, steps);
  ASSERT_FALSE(whole.empty());
  // 34 steps less the two program changes are 16 notes of two steps each. A note is 3 * kRate
  // floats long, and its first kRate / 5 floats are 0.1 s.
  for (size_t n = 0; n < (steps.size() - 2) / 2; ++n)  // after the two program changes
    EXPECT_GT(peak_of(whole, n * 3 * kRate, n * 3 * kRate + kRate / 5), 0.01) << "note " << n << " is silent";
  ASSERT_EQ(whole.size(), part.size());
  EXPECT_EQ(difference(whole, part), "");

  // And only those presets are in it, with the INFO list as it was.
  const std::vector<uint8_t> bytes = read_file(small), full = read_file(kTimGM6mb);
  const sf2::Contents c = sf2::read_contents(bytes), f = sf2::read_contents(full);
  // Four in number and each of the four distinct presets found below: together these rule out
  // extra and repeated presets, whatever their order.
  EXPECT_EQ(c.presets.size(), 4u);
  for (const PresetId& p : {PresetId{0, 0}, {0, 40}, {0, 73}, {128, 0}})
    EXPECT_NE(std::find(c.presets.begin(), c.presets.end(), p), c.presets.end()) << p.bank << ":" << p.program;
  EXPECT_EQ(c.info, f.info);
  EXPECT_LT(c.samples.size(), f.samples.size());
}

// Compares the sample data of the two files directly, so a fault is named by sample, and data that
// the played notes never reach is checked too.
TEST_F(TimGM6mbSubset, EverySampleKeepsItsDataAndTheZerosAfterIt) {
  const std::vector<uint8_t> full = read_file(kTimGM6mb), bytes = read_file(cut({{0, 0}}));
  const sf2::Contents f = sf2::read_contents(full), c = sf2::read_contents(bytes);
  ASSERT_FALSE(c.samples.empty());
  // The smpl chunk: the first in the second list (sdta), after INFO.
  auto points = [](const std::vector<uint8_t>& file) {
    // The INFO list's size, little-endian at byte 16: RIFF, its size and the form type take 12
    // bytes, then LIST takes 4. The top byte is widened before its shift, since shifting an int by
    // 24 could overflow into the sign.
    const size_t info = file[16] | file[17] << 8 | file[18] << 16 | size_t{file[19]} << 24;
    // Skips the 12 bytes of the RIFF header, the list's own 8-byte header, its body, and the pad
    // byte after an odd body. A list of 101 bytes puts the next one at 122.
    const size_t at = 12 + 8 + info + (info & 1);
    // Confirms the layout the offsets assume before the data pointer is used: the list type at +8
    // and its first chunk's id at +12.
    EXPECT_EQ(std::string(file.begin() + static_cast<long>(at) + 8, file.begin() + static_cast<long>(at) + 16), "sdtasmpl");
    // The pointer goes into the caller's vector, so `full` and `bytes` have to outlive it. The 20
    // bytes skipped are LIST, size, sdta, smpl and the chunk's size.
    return file.data() + at + 20;
  };
  const uint8_t* fp = points(full);
  const uint8_t* cp = points(bytes);
  for (const sf2::SampleInfo& s : c.samples) {
    // Matched by name, because a sample's index and position both change in the subset.
    auto it = std::find_if(f.samples.begin(), f.samples.end(), [&](const sf2::SampleInfo& o) { return o.name == s.name; });
    ASSERT_NE(it, f.samples.end()) << s.name;
    // An assertion, as the memcmp below reads this many points from both files.
    ASSERT_EQ(s.end - s.start, it->end - it->start) << s.name;
    // Loop points are stored as absolute positions, so they are compared as distances from the
    // start, which survive the move.
    EXPECT_EQ(s.loop_start - s.start, it->loop_start - it->start) << s.name;
    EXPECT_EQ(s.loop_end - s.start, it->loop_end - it->start) << s.name;
    // Makes sure the 46 points after the sample lie inside the data before the loop below reads
    // them.
    ASSERT_LE(s.end + 46, c.sample_points) << s.name;
    // Positions count 16-bit points, hence the factor 2 for bytes. The comparison covers `start`
    // up to but not including `end`.
    EXPECT_EQ(std::memcmp(cp + 2 * s.start, fp + 2 * it->start, 2 * (s.end - s.start)), 0) << s.name;
    for (uint32_t i = 2 * s.end; i < 2 * (s.end + 46); ++i) EXPECT_EQ(cp[i], 0) << s.name << " byte " << i;
  }
}

// ------------------------------------------------------------ a handmade font

// A small SoundFont put together field by field: three presets, three
// instruments, four samples (one a stereo pair), so that what is kept,
// renumbered and refused can be seen.
struct Font {
  struct Preset {
    std::string name;
    // `bag` is the first of this preset's zones in pbag; they run up to the next record's `bag`.
    // That is why the list needs a terminal record.
    uint16_t program, bank, bag;
  };
  struct Inst {
    std::string name;
    uint16_t bag;
  };
  struct Bag {
    // First generator and first modulator of the zone, ended in the same way by the next bag's
    // values.
    uint16_t gen, mod;
  };
  struct Gen {
    uint16_t oper, amount;
  };
  struct Mod {
    uint16_t src, dest;
    int16_t amount;
    uint16_t amount_src, transform;
  };
  struct Sample {
    std::string name;
    // Positions in points from the start of smpl, not from the sample's own start; `end` is one
    // past the last point.
    uint32_t start, end, loop_start, loop_end;
    // `link` is the index in shdr of the other half of a stereo pair.
    uint16_t link, type;
    uint32_t rate = 44100;
    uint8_t pitch = 60;
  };
  std::vector<std::pair<std::string, std::vector<uint8_t>>> info;
  std::vector<int16_t> smpl;
  // Absent means no sm24 chunk at all, which differs from an empty one. When present, it holds one
  // byte per point.
  std::optional<std::vector<uint8_t>> sm24;
  // Each with its terminal record.
  std::vector<Preset> phdr;
  std::vector<Bag> pbag, ibag;
  std::vector<Gen> pgen, igen;
  std::vector<Mod> pmod, imod;
  std::vector<Inst> inst;
  std::vector<Sample> shdr;
  // A chunk's body in place of the one made from the fields; absent: left out.
  std::vector<std::pair<std::string, std::optional<std::vector<uint8_t>>>> replaced;

  // The sound font that the other tests change one piece at a time. Its numbers are relied on all
  // over: 4 samples of 146 points make 584 points, and pbag and ibag have 5 records each.
  static Font standard() {
    Font f;
    // Lengths are given because the bodies hold NULs, one of them with a byte after it. INAM with
    // 9 bytes and ICMT with 5 are odd, so the pad byte is exercised.
    f.info = {{"ifil", {2, 0, 1, 0}}, {"INAM", bytes("Handmade\0", 9)}, {"ICOP", bytes("CC0\0", 4)},
              {"ICMT", bytes("odd\0x", 5)}};
    // Four samples of 100 points, each followed by 46 zeros.
    for (int s = 0; s < 4; ++s) {
      // The value tells which sample and point it came from: 1000 to 1099 in sample 0, 4000 to
      // 4099 in sample 3. Data taken from the wrong place shows up.
      for (int i = 0; i < 100; ++i) f.smpl.push_back(static_cast<int16_t>(1000 * (s + 1) + i));
      f.smpl.insert(f.smpl.end(), 46, 0);
    }
    auto at = [](uint32_t s) { return s * 146; };
    // Left and Right link to each other, 2 and 1. Mono's link of 7 names no sample in the list; it
    // must be ignored for a mono sample and not refused.
    f.shdr = {{"Unused", at(0), at(0) + 100, at(0) + 10, at(0) + 90, 0, 1},
              {"Left", at(1), at(1) + 100, at(1) + 10, at(1) + 90, 2, 4},
              {"Right", at(2), at(2) + 100, at(2) + 10, at(2) + 90, 1, 2},
              {"Mono", at(3), at(3) + 100, at(3) + 20, at(3) + 80, 7, 1},
              {"EOS", 0, 0, 0, 0, 0, 0, 0, 0}};
    // Instruments: 0 plays Unused, 1 only the left half of the pair, 2 a
    // global zone (attenuation, a modulator) and Mono.
    f.inst = {{"Unused inst", 0}, {"Stereo inst", 1}, {"Mono inst", 2}, {"EOI", 4}};
    // Mono inst owns bags 2 and 3. Bag 2 runs from generator 2 to 3 and modulator 0 to 1, so it
    // has one of each; bag 3 has generator 3 alone.
    f.ibag = {{0, 0}, {1, 0}, {2, 0}, {3, 1}, {4, 1}};
    // Generator 53 names a sample, so those amounts are indices into shdr that a subset has to
    // renumber. Others, such as 48, are plain values that must be left alone.
    f.igen = {{53, 0}, {53, 1}, {48, 100}, {53, 3}, {0, 0}};
    f.imod = {{0x0502, 48, 960, 0, 0}, {0, 0, 0, 0, 0}};
    // Presets, the ones asked for last: drums 128:0, 0:1 the stereo pair,
    // 0:0 a global zone (a modulator) then Mono inst.
    f.phdr = {{"Drums", 0, 128, 0}, {"Stereo", 1, 0, 1}, {"Piano", 0, 0, 2}, {"EOP", 0, 0, 4}};
    f.pbag = {{0, 0}, {1, 0}, {2, 0}, {3, 1}, {4, 1}};
    // Generator 41 names an instrument and is renumbered likewise. Piano's zones are generators 2
    // and 3: one plain value, then instrument 2.
    f.pgen = {{41, 0}, {41, 1}, {51, 2}, {41, 2}, {0, 0}};
    f.pmod = {{0x0081, 8, -2400, 0, 0}, {0, 0, 0, 0, 0}};
    return f;
  }

  static std::vector<uint8_t> bytes(const char* s, size_t n) { return {s, s + n}; }

  // Writes the fields out as they stand, without checking them, so a test can put in a bad index
  // and still have correct chunk sizes around it.
  std::vector<uint8_t> build() const {
    // Writes id, size, body and pad. The enclosing sizes are computed from the finished bodies, so
    // a replaced or omitted chunk still leaves its list consistent.
    auto chunk = [&](std::vector<uint8_t>& out, const std::string& id, std::vector<uint8_t> body) {
      for (const auto& [rid, r] : replaced)
        if (rid == id) {
          if (!r) return;
          body = *r;
        }
      out.insert(out.end(), id.begin(), id.end());
      // The size leaves out the pad byte, as RIFF requires; a 9-byte body is stored as size 9 and
      // takes 10 bytes.
      put32(out, static_cast<uint32_t>(body.size()));
      out.insert(out.end(), body.begin(), body.end());
      if (body.size() & 1) out.push_back(0);
    };
    auto list = [&](std::vector<uint8_t>& out, const std::string& type, const std::vector<uint8_t>& body) {
      // The list type counts as the first four bytes of the body and so is included in the LIST
      // size.
      std::vector<uint8_t> b(type.begin(), type.end());
      b.insert(b.end(), body.begin(), body.end());
      chunk(out, "LIST", b);
    };
    std::vector<uint8_t> info_body, sdta, pdta;
    for (const auto& [id, body] : info) chunk(info_body, id, body);
    std::vector<uint8_t> points;
    for (int16_t v : smpl) put16(points, static_cast<uint16_t>(v));
    chunk(sdta, "smpl", points);
    if (sm24) chunk(sdta, "sm24", *sm24);
    std::vector<uint8_t> t;
    // A record is 38 bytes: 20 of name, three 16-bit fields, and 12 bytes that the resize fills
    // with zeros.
    for (const Preset& p : phdr) put_name(t, p.name), put16(t, p.program), put16(t, p.bank), put16(t, p.bag), t.resize(t.size() + 12);
    chunk(pdta, "phdr", t);
    auto bags = [&](const char* id, const std::vector<Bag>& v) {
      std::vector<uint8_t> b;
      for (const Bag& x : v) put16(b, x.gen), put16(b, x.mod);
      chunk(pdta, id, b);
    };
    auto mods = [&](const char* id, const std::vector<Mod>& v) {
      std::vector<uint8_t> b;
      for (const Mod& x : v)
        put16(b, x.src), put16(b, x.dest), put16(b, static_cast<uint16_t>(x.amount)), put16(b, x.amount_src),
            put16(b, x.transform);
      chunk(pdta, id, b);
    };
    auto gens = [&](const char* id, const std::vector<Gen>& v) {
      std::vector<uint8_t> b;
      for (const Gen& x : v) put16(b, x.oper), put16(b, x.amount);
      chunk(pdta, id, b);
    };
    // This order of chunks matters beyond tidiness: one test compares a subset with build()'s
    // output byte for byte.
    bags("pbag", pbag);
    mods("pmod", pmod);
    gens("pgen", pgen);
    // chunk() took a copy, so `t` still holds the previous records and must be emptied before it
    // is used again.
    t.clear();
    for (const Inst& i : inst) put_name(t, i.name), put16(t, i.bag);
    chunk(pdta, "inst", t);
    bags("ibag", ibag);
    mods("imod", imod);
    gens("igen", igen);
    t.clear();
    for (const Sample& s : shdr) {
      put_name(t, s.name);
      // With the 20-byte name, five 32-bit fields, two single bytes and two 16-bit fields, a
      // sample record is 46 bytes.
      for (uint32_t v : {s.start, s.end, s.loop_start, s.loop_end, s.rate}) put32(t, v);
      t.push_back(s.pitch), t.push_back(0);
      put16(t, s.link), put16(t, s.type);
    }
    chunk(pdta, "shdr", t);
    std::vector<uint8_t> body{'s', 'f', 'b', 'k'};
    list(body, "INFO", info_body);
    list(body, "sdta", sdta);
    list(body, "pdta", pdta);
    std::vector<uint8_t> out;
    chunk(out, "RIFF", body);
    return out;
  }

  static void put16(std::vector<uint8_t>& b, uint16_t v) { b.push_back(v & 0xFF), b.push_back(v >> 8); }
  static void put32(std::vector<uint8_t>& b, uint32_t v) { put16(b, v & 0xFFFF), put16(b, static_cast<uint16_t>(v >> 16)); }
  static void put_name(std::vector<uint8_t>& b, const std::string& s) {
    b.insert(b.end(), s.begin(), s.end());
    // Leaves exactly 20 bytes for the name: a shorter one is filled up with zeros and a longer one
    // is cut.
    b.resize(b.size() + 20 - s.size());
  }
};

// For the tests on fonts in memory. In tests of TimGM6mbSubset the member of the same name hides
// this one.
std::vector<uint8_t> cut(const std::vector<uint8_t>& file, std::vector<PresetId> presets) {
  return sf2::subset(file, presets);
}

// Keeps the order of the list, so comparing the result checks the order of the samples as well as
// which are there.
std::vector<std::string> sample_names(const sf2::Contents& c) {
  std::vector<std::string> n;
  for (const auto& s : c.samples) n.push_back(s.name);
  return n;
}

// Preset 0:0 is the last of the three and reaches the last instrument and the last sample, so each
// index it uses has to change.
TEST(Sf2Subset, KeepsOnlyWhatThePresetReachesRenumbered) {
  const sf2::Contents c = sf2::read_contents(cut(Font::standard().build(), {{0, 0}}));
  EXPECT_EQ(c.presets, (std::vector<PresetId>{{0, 0}}));
  EXPECT_EQ(c.instruments, (std::vector<std::string>{"Mono inst"}));
  EXPECT_EQ(sample_names(c), (std::vector<std::string>{"Mono"}));
  EXPECT_EQ(c.info, (std::vector<std::string>{"ifil", "INAM", "ICOP", "ICMT"}));
  // 100 points and the 46 zeros, moved to the front; a mono sample's link cleared.
  EXPECT_EQ(c.sample_points, 146u);
  ASSERT_EQ(c.samples.size(), 1u);
  EXPECT_EQ(c.samples[0].start, 0u);
  EXPECT_EQ(c.samples[0].end, 100u);
  // 458 in the source, which is 438 + 20; moved with the sample, it becomes 20.
  EXPECT_EQ(c.samples[0].loop_start, 20u);
  EXPECT_EQ(c.samples[0].loop_end, 80u);
  EXPECT_EQ(c.samples[0].link, 0u);
}

TEST(Sf2Subset, ZonesGeneratorsAndModulatorsComeAcrossWithNewIndices) {
  const std::vector<uint8_t> out = cut(Font::standard().build(), {{0, 0}});
  // The handmade font's own build of what the subset should be, byte for byte.
  Font want = Font::standard();
  // Drops the first 438 points, leaving Mono's 100 and the 46 zeros after them.
  want.smpl.assign(want.smpl.begin() + 3 * 146, want.smpl.end());
  want.shdr = {{"Mono", 0, 100, 20, 80, 0, 1}, {"EOS", 0, 0, 0, 0, 0, 0, 0, 0}};
  want.inst = {{"Mono inst", 0}, {"EOI", 2}};
  // The source bags 2 to 4 with 2 taken off each generator index, since the two generators before
  // them are gone. The modulator indices stay, as the one modulator is kept.
  want.ibag = {{0, 0}, {1, 1}, {2, 1}};
  // The attenuation keeps its value of 100, while the sample index goes from 3 to 0.
  want.igen = {{48, 100}, {53, 0}, {0, 0}};
  want.phdr = {{"Piano", 0, 0, 0}, {"EOP", 0, 0, 2}};
  want.pbag = {{0, 0}, {1, 1}, {2, 1}};
  // Instrument 2 becomes 0; the amount 2 beside generator 51 is no index and stays.
  want.pgen = {{51, 2}, {41, 0}, {0, 0}};
  EXPECT_EQ(out, want.build());
}

// The instrument names Left alone; Right comes in through Left's link. With Unused gone, links 2
// and 1 become 1 and 0.
TEST(Sf2Subset, AStereoHalfBringsItsPartnerWithTheLinksRenumbered) {
  const sf2::Contents c = sf2::read_contents(cut(Font::standard().build(), {{0, 1}}));
  ASSERT_EQ(sample_names(c), (std::vector<std::string>{"Left", "Right"}));
  EXPECT_EQ(c.samples[0].link, 1u);
  EXPECT_EQ(c.samples[1].link, 0u);
  EXPECT_EQ(c.samples[0].type, 4u);
  EXPECT_EQ(c.samples[1].type, 2u);
  EXPECT_EQ(c.samples[1].start, 146u);
  EXPECT_EQ(c.sample_points, 2u * 146);
}

TEST(Sf2Subset, SamplesSharingDataShareItInTheSubsetAndSm24IsCutAlike) {
  Font f = Font::standard();
  // Mono points into the middle of the right half's data; 24-bit extra bytes.
  f.shdr[3] = {"Mono", 2 * 146 + 50, 2 * 146 + 100, 2 * 146 + 60, 2 * 146 + 70, 0, 1};
  f.sm24.emplace();
  // Numbered by point, wrapping at 256, so the zero points after a sample have extra bytes that
  // are mostly not zero in the source.
  for (size_t i = 0; i < f.smpl.size(); ++i) f.sm24->push_back(static_cast<uint8_t>(i));
  const std::vector<uint8_t> out = cut(f.build(), {{0, 0}, {0, 1}});
  const sf2::Contents c = sf2::read_contents(out);
  // In the order of the source font, although the preset that uses Mono was asked for first.
  ASSERT_EQ(sample_names(c), (std::vector<std::string>{"Left", "Right", "Mono"}));
  // Mono adds no points, because its span is already covered by Right's.
  EXPECT_EQ(c.sample_points, 2u * 146);
  // Shifted by the 146 points dropped with Unused: 342 becomes 196.
  EXPECT_EQ(c.samples[2].start, 146u + 50);
  EXPECT_EQ(c.samples[2].loop_start, 146u + 60);
  EXPECT_TRUE(c.has_sm24);
  // The subset's sm24 follows its smpl: the source's bytes for the points
  // kept, zeros for the 46 points after each span.
  const std::string sm24 = "sm24";
  auto at = std::search(out.begin(), out.end(), sm24.begin(), sm24.end());
  ASSERT_NE(at, out.end());
  // Past the chunk's id and size, 4 bytes each; the two bytes read below are the low half of that
  // size.
  const size_t body = static_cast<size_t>(at - out.begin()) + 8;
  ASSERT_EQ(out[body - 4] | out[body - 3] << 8, 2 * 146);
  // Byte i belongs to source point 146 + i: byte 146 is point 292, stored as 36. From 100 to 145
  // the zeros must have been written anew, since the source has other values there.
  for (size_t i = 0; i < 2 * 146; ++i)
    ASSERT_EQ(out[body + i], i % 146 < 100 ? static_cast<uint8_t>(146 + i) : 0) << i;
}

TEST(Sf2Subset, ASampleWithoutZerosAfterItGetsThem) {
  Font f = Font::standard();
  // Left now has 146 points and ends where Right begins, so no zeros lie between them.
  f.shdr[1].end = f.shdr[2].start;  // the left half runs up to the right's data
  // Left's old trailing zeros now belong to the sample. A last point of 77 shows where it ends and
  // the added zeros begin.
  f.smpl[f.shdr[2].start - 1] = 77;
  const std::vector<uint8_t> out = cut(f.build(), {{0, 1}});
  const sf2::Contents c = sf2::read_contents(out);
  ASSERT_EQ(sample_names(c), (std::vector<std::string>{"Left", "Right"}));
  EXPECT_EQ(c.samples[0].end, 146u);
  // Right has to move on by the 46 points inserted, to 192, and the total grows from 292 to 338.
  EXPECT_EQ(c.samples[1].start, 146u + 46);
  EXPECT_EQ(c.sample_points, 146u + 46 + 146);
  // The last point of the left half, then the zeros.
  const std::string smpl = "smpl";
  const size_t body = static_cast<size_t>(std::search(out.begin(), out.end(), smpl.begin(), smpl.end()) - out.begin()) + 8;
  EXPECT_EQ(out[body + 2 * 145], 77);
  for (size_t i = 2 * 146; i < 2 * (146 + 46); ++i) EXPECT_EQ(out[body + i], 0) << i;
  // The low byte of 3000, which is 0xB8, so Right's data was moved and not overwritten by the
  // zeros.
  EXPECT_EQ(out[body + 2 * (146 + 46)], (3000 & 0xFF));  // the right half's first point
}

TEST(Sf2Subset, PresetNamesOnTheCommandLine) {
  EXPECT_EQ(sf2::parse_preset("0:0"), (PresetId{0, 0}));
  EXPECT_EQ(sf2::parse_preset("128:127"), (PresetId{128, 127}));
  // Each breaks one rule: both numbers present, nothing before, between or after them, no sign, a
  // program of at most 127 and a bank that fits in 16 bits.
  for (const char* bad : {"", "0", ":0", "0:", "0:0:0", "a:1", "-1:0", "0:128", "65536:0", "1:2x", " 1:2"})
    EXPECT_THROW(sf2::parse_preset(bad), sf2::Error) << "'" << bad << "'";
}

// ------------------------------------------------------------ damaged fonts

struct Damage {
  const char* what;
  // A function, so that the file is built inside the loop, after the case's name has been put in
  // the trace.
  std::function<std::vector<uint8_t>()> file;
  // A part of the expected message, enough to show that the font was refused for this fault and
  // not for another one met earlier.
  const char* says;
  std::vector<PresetId> presets = {{0, 0}};
};

// The change is made before the font is built, so sizes and headers fit it and the altered field
// is the one thing wrong.
std::vector<uint8_t> changed(const std::function<void(Font&)>& change) {
  Font f = Font::standard();
  change(f);
  return f.build();
}

std::vector<uint8_t> truncated(size_t size) {
  std::vector<uint8_t> b = Font::standard().build();
  // The RIFF header keeps the size of the whole font, which the shortened file no longer bears
  // out.
  b.resize(size);
  return b;
}

// Sets the size field of the first chunk `id`.
std::vector<uint8_t> resized(const std::string& id, uint32_t size) {
  std::vector<uint8_t> b = Font::standard().build();
  // Past the four bytes of the id lies the size. The id has to occur in the font, as the search
  // result is used unchecked.
  auto at = std::search(b.begin(), b.end(), id.begin(), id.end()) - b.begin() + 4;
  for (int i = 0; i < 4; ++i) b[static_cast<size_t>(at + i)] = static_cast<uint8_t>(size >> (8 * i));
  return b;
}

// The first `from` (a chunk id or list type) spelt `to`.
std::vector<uint8_t> renamed(const std::string& from, const std::string& to) {
  std::vector<uint8_t> b = Font::standard().build();
  // Overwrites in place, so `to` must be as long as `from` for the sizes around it to stay true.
  std::copy(to.begin(), to.end(), std::search(b.begin(), b.end(), from.begin(), from.end()));
  return b;
}

std::vector<uint8_t> without(const std::string& id) {
  Font f = Font::standard();
  f.replaced.push_back({id, std::nullopt});
  return f.build();
}

std::vector<uint8_t> replaced(const std::string& id, std::vector<uint8_t> body) {
  Font f = Font::standard();
  f.replaced.push_back({id, std::move(body)});
  return f.build();
}

TEST(Sf2Subset, DamagedFontsAreRefusedSayingWhatIsWrong) {
  // A correct RIFF size is 8 less than this, as it leaves out its own header; the case that writes
  // this number there therefore claims 8 bytes too many. Other cases sit just past a limit in the
  // same way: point 585 of 584, pbag index 5 where the last is 4.
  const size_t whole = Font::standard().build().size();
  const Damage cases[] = {
      {"empty", [] { return truncated(0); }, "truncated"},
      {"half a header", [] { return truncated(7); }, "truncated"},
      {"cut in the middle", [&] { return truncated(whole / 2); }, "truncated"},
      {"one byte short", [&] { return truncated(whole - 1); }, "truncated"},
      {"not RIFF", [] { return renamed("RIFF", "RIFX"); }, "not a RIFF"},
      {"another RIFF form", [] { auto b = Font::standard().build(); b[8] = 'W'; return b; }, "not a SoundFont"},
      {"RIFF size past the end", [&] { return resized("RIFF", static_cast<uint32_t>(whole)); }, "truncated"},
      {"RIFF size of 0xFFFFFFFF", [] { return resized("RIFF", 0xFFFFFFFF); }, "truncated"},
      {"a chunk past its list", [] { return resized("pgen", 1000); }, "claims 1000 bytes"},
      {"a chunk of 0xFFFFFFFF", [] { return resized("smpl", 0xFFFFFFFF); }, "claims 4294967295"},
      {"no pdta", [] { return renamed("pdta", "wdta"); }, "no 'pdta' list"},
      {"two INFO lists", [] { return renamed("sdta", "INFO"); }, "two 'INFO' lists"},
      {"two smpl chunks",
       [] {
         // build() writes a single smpl, so the second is made as an sm24 chunk and then renamed.
         // That keeps the sizes of the list and the file right.
         Font f = Font::standard();
         f.sm24 = std::vector<uint8_t>(f.smpl.size());
         std::vector<uint8_t> b = f.build();
         const std::string id = "sm24";
         std::copy_n("smpl", 4, std::search(b.begin(), b.end(), id.begin(), id.end()));
         return b;
       },
       "two 'smpl' chunks"},
      {"no ifil", [] { return changed([](Font& f) { f.info.erase(f.info.begin()); }); }, "no 'ifil'"},
      {"ifil of 2 bytes", [] { return replaced("ifil", {2, 0}); }, "'ifil' of 2 bytes"},
      {"SoundFont 3", [] { return replaced("ifil", {3, 0, 1, 0}); }, "only SoundFont 2"},
      {"no smpl", [] { return without("smpl"); }, "no 'smpl'"},
      {"smpl of an odd size", [] { return replaced("smpl", {1, 2, 3}); }, "odd size"},
      {"sm24 too short", [] { return changed([](Font& f) { f.sm24 = std::vector<uint8_t>(10); }); }, "'sm24' of 10"},
      {"no imod", [] { return without("imod"); }, "no 'imod'"},
      {"phdr not whole records", [] { return replaced("phdr", std::vector<uint8_t>(37)); }, "'phdr' of 37 bytes"},
      {"empty shdr", [] { return replaced("shdr", {}); }, "'shdr' of 0 bytes"},
      {"preset bag beyond pbag", [] { return changed([](Font& f) { f.phdr[3].bag = 5; }); }, "pbag index 5 is beyond"},
      {"preset bags going back", [] { return changed([](Font& f) { f.phdr[2].bag = 0; }); }, "goes back"},
      {"bag generators beyond pgen", [] { return changed([](Font& f) { f.pbag[4].gen = 9; }); }, "pgen index 9"},
      {"bag modulators beyond imod", [] { return changed([](Font& f) { f.ibag[4].mod = 2; }); }, "imod index 2"},
      {"instrument bags going back", [] { return changed([](Font& f) { f.inst[2].bag = 0; }); }, "goes back"},
      {"an instrument beyond the list", [] { return changed([](Font& f) { f.pgen[3].amount = 3; }); },
       "names instrument 3"},
      {"a sample beyond the list", [] { return changed([](Font& f) { f.igen[3].amount = 4; }); }, "names sample 4"},
      {"a link beyond the list", [] { return changed([](Font& f) { f.shdr[2].link = 60000; }); }, "links to sample 60000",
       {{0, 1}}},
      {"a sample past the data", [] { return changed([](Font& f) { f.shdr[3].end = 585; }); }, "reaches point 585"},
      {"a loop past the data", [] { return changed([](Font& f) { f.shdr[3].loop_end = 0xFFFFFFFF; }); },
       "reaches point 4294967295"},
      {"a sample ending before its start", [] { return changed([](Font& f) { f.shdr[3].end = 10; }); },
       "after its end"},
      {"a ROM sample", [] { return changed([](Font& f) { f.shdr[3].type = 0x8001; }); }, "in ROM"},
      {"a compressed sample", [] { return changed([](Font& f) { f.shdr[3].type = 0x11; }); }, "compressed"},
      {"an unknown sample type", [] { return changed([](Font& f) { f.shdr[3].type = 3; }); }, "unknown type 3"},
      {"a missing preset", [] { return Font::standard().build(); }, "no preset 0:5", {{0, 0}, {0, 5}}},
      {"no preset asked for", [] { return Font::standard().build(); }, "no preset asked for", {}},
  };
  for (const Damage& d : cases) {
    SCOPED_TRACE(d.what);
    const std::vector<uint8_t> file = d.file();
    try {
      // Another type of exception is not caught here and fails the test, so a damaged font must be
      // reported as sf2::Error.
      sf2::subset(file, d.presets);
      ADD_FAILURE() << "accepted";
    } catch (const sf2::Error& e) {
      EXPECT_NE(std::string(e.what()).find(d.says), std::string::npos) << e.what();
    }
  }
}

// Every cut and every byte spoiled: an Error or a subset that reads back,
// never a read out of bounds (this test is also run under the sanitizers).
TEST(Sf2Subset, EveryTruncationAndEverySpoiledByteIsAnErrorOrASoundSubset) {
  Font f = Font::standard();
  f.sm24 = std::vector<uint8_t>(f.smpl.size(), 7);
  const std::vector<uint8_t> good = f.build();
  // All three presets, so that each zone, instrument and sample is reached and a spoiled byte in
  // them matters.
  const std::vector<PresetId> all = {{0, 0}, {0, 1}, {128, 0}};
  int refused = 0, accepted = 0;
  auto attempt = [&](const std::vector<uint8_t>& file) {
    try {
      // The subset is read back inside the same try, so an Error from either call counts as
      // refused; another exception fails the test.
      sf2::read_contents(sf2::subset(file, all));
      ++accepted;
    } catch (const sf2::Error&) {
      ++refused;
    }
  };
  // Stops one byte short of the whole font, so every file tried here is incomplete and `refused`
  // must equal the font's size.
  for (size_t n = 0; n < good.size(); ++n) attempt(std::vector<uint8_t>(good.begin(), good.begin() + static_cast<long>(n)));
  EXPECT_EQ(refused, static_cast<int>(good.size())) << "a truncated file was taken";
  for (size_t i = 0; i < good.size(); ++i)
    for (uint8_t v : {uint8_t{0x00}, uint8_t{0xFF}, uint8_t{0x80}}) {
      std::vector<uint8_t> file = good;
      // Where the byte already had this value the file stays good and counts as accepted.
      file[i] = v;
      attempt(file);
    }
  // Most bytes are sample data, names and amounts: spoiled, still a font.
  EXPECT_GT(accepted, 0);
  // The truncations alone brought the count to this size, so exceeding it takes at least one
  // refusal of a spoiled byte.
  EXPECT_GT(refused, static_cast<int>(good.size()));
}

// ------------------------------------------------------------ files and the command

TEST_F(Sf2SubsetFiles, TheOutputAppearsWholeOrNotAtAll) {
  const std::string good = dir + "/good.sf2", bad = dir + "/bad.sf2", out = dir + "/out.sf2";
  const std::vector<uint8_t> font = Font::standard().build();
  // The temporary stream closes at the end of the statement, so the file is complete on disk
  // before it is read.
  std::ofstream(good, std::ios::binary).write(reinterpret_cast<const char*>(font.data()), static_cast<long>(font.size()));
  std::ofstream(bad, std::ios::binary).write(reinterpret_cast<const char*>(font.data()), static_cast<long>(font.size() / 2));
  const std::vector<PresetId> piano = {{0, 0}}, missing = {{9, 9}};

  // Turns an Error into its text so that it can be searched. The text returned without one
  // contains none of the parts looked for, so an unexpected success fails those checks.
  auto error = [](const std::function<void()>& f) -> std::string {
    try {
      f();
    } catch (const sf2::Error& e) {
      return e.what();
    }
    return "(no error)";
  };
  EXPECT_NE(error([&] { sf2::subset_file(bad, out, piano); }).find(bad + ": truncated"), std::string::npos);
  EXPECT_NE(error([&] { sf2::subset_file(good, out, missing); }).find("no preset 9:9"), std::string::npos);
  EXPECT_NE(error([&] { sf2::subset_file(dir + "/none.sf2", out, piano); }).find("cannot read"), std::string::npos);
  EXPECT_NE(error([&] { sf2::subset_file(good, dir + "/no/such/dir/out.sf2", piano); }).find("cannot write"),
            std::string::npos);
  // Checked after all four failures: a damaged input, a missing preset, an unreadable input and an
  // output directory that does not exist.
  EXPECT_FALSE(exists(out));
  EXPECT_FALSE(exists(out + ".part"));

  // A failure leaves an earlier output as it was; success replaces it.
  std::ofstream(out) << "earlier";
  // Fails while an output exists; the seven bytes compared next show that it was not touched.
  EXPECT_NE(error([&] { sf2::subset_file(bad, out, piano); }), "(no error)");
  EXPECT_EQ(read_file(out), (std::vector<uint8_t>{'e', 'a', 'r', 'l', 'i', 'e', 'r'}));
  sf2::subset_file(good, out, piano);
  // The file interface must write exactly what the in-memory one returns.
  EXPECT_EQ(read_file(out), sf2::subset(font, piano));
  EXPECT_FALSE(exists(out + ".part"));
}

TEST_F(Sf2SubsetFiles, TheCommandExitsNonZeroWithAMessageAndNoFile) {
  const std::string good = dir + "/good.sf2", out = dir + "/out.sf2", err = dir + "/err.txt";
  const std::vector<uint8_t> font = Font::standard().build();
  std::ofstream(good, std::ios::binary).write(reinterpret_cast<const char*>(font.data()), static_cast<long>(font.size()));
  auto run = [&](const std::string& args) {
    // The shell sends stderr to `err` and empties that file on each run, so a message belongs to
    // the latest command.
    const int status = std::system((std::string(TOPIARY_SF2_SUBSET) + " " + args + " 2>'" + err + "'").c_str());
    const std::vector<uint8_t> e = read_file(err);
    // Ended by a signal, the command has no exit status; -1 then matches none of the expected
    // codes, so a crash is not taken for a refusal.
    return std::pair{WIFEXITED(status) ? WEXITSTATUS(status) : -1, std::string(e.begin(), e.end())};
  };
  auto [code, message] = run("'" + good + "' '" + out + "' 0:0 0:7");
  EXPECT_EQ(code, 1);
  // One preset exists and one does not: the whole request fails, and the message names the
  // program, the input and the preset.
  EXPECT_EQ(message, "sf2_subset: " + good + ": no preset 0:7\n");
  EXPECT_FALSE(exists(out));
  std::tie(code, message) = run("'" + good + "' '" + out + "' zero");
  EXPECT_EQ(code, 1);
  EXPECT_NE(message.find("'zero' is not BANK:PROGRAM"), std::string::npos) << message;
  std::tie(code, message) = run("'" + good + "' '" + out + "'");
  // Wrong usage has its own code, 2, apart from the 1 of a request that could not be carried out.
  EXPECT_EQ(code, 2);
  EXPECT_NE(message.find("usage"), std::string::npos) << message;
  EXPECT_FALSE(exists(out));
  std::tie(code, message) = run("'" + good + "' '" + out + "' 0:1 128:0");
  EXPECT_EQ(code, 0) << message;
  EXPECT_EQ(read_file(out), sf2::subset(font, std::vector<PresetId>{{0, 1}, {128, 0}}));
}

}  // namespace
