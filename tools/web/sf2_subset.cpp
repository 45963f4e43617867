/*
 * Cuts a SoundFont 2 file down to the presets asked for, plus the instruments and samples they
 * reach. parse checks the chunk structure and index lists and returns views into the caller's
 * bytes, so those bytes must outlive the result. subset then works in a fixed order: mark presets,
 * instruments, samples and linked samples, number what was marked, copy the sample points, and
 * write the tables with new numbers. Later steps rely on the earlier checks and look records up
 * without repeating them. Failures found in the data are thrown as Error, and subset_file adds the
 * path and replaces the output only after a complete write.
 */
#include "sf2_subset.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>

namespace topiary::sf2 {

namespace {

// Record sizes and the fields used, as laid out in the pdta chunks.
constexpr size_t kPhdr = 38, kBag = 4, kMod = 10, kGen = 4, kInst = 22, kShdr = 46;
// Byte offsets of fields inside one record. Bag records need no names here: the generator index is
// at 0 and the modulator index at 2.
constexpr size_t kPhdrPreset = 20, kPhdrBank = 22, kPhdrBag = 24, kInstBag = 20;
constexpr size_t kShdrStart = 20, kShdrEnd = 24, kShdrLoopStart = 28, kShdrLoopEnd = 32, kShdrLink = 42,
                 kShdrType = 44;
// A preset zone names its instrument through the first of these generators, an instrument zone its
// sample through the second; the number is in the generator's bytes 2 and 3.
constexpr uint16_t kGenInstrument = 41, kGenSampleId = 53;
// The first four are whole values of the sample type, of which a sample has exactly one; the last
// two are tested as bits.
constexpr uint16_t kMono = 1, kRight = 2, kLeft = 4, kLinked = 8, kCompressed = 0x10, kRom = 0x8000;
// Zero points every sample must be followed by, for interpolating past its end.
constexpr size_t kTailPoints = 46;

// Little-endian whatever the host: bytes 34 12 (hex) read as 0x1234.
uint16_t get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
// The top byte is widened to uint32_t before the shift, since a byte of 0x80 or more shifted by 24
// would not fit a signed int.
uint32_t get32(const uint8_t* p) { return static_cast<uint32_t>(p[0] | p[1] << 8 | p[2] << 16) | uint32_t{p[3]} << 24; }
// Keeps only the low 16 bits, so the caller must make sure the value fits; new record counts go
// through index16 for that.
void set16(uint8_t* p, size_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
void set32(uint8_t* p, uint64_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// Unprintable bytes become '?', so that a damaged id can still be shown in an error message.
std::string fourcc(const uint8_t* p) {
  std::string s;
  for (int i = 0; i < 4; ++i) s += (p[i] >= 0x20 && p[i] < 0x7F) ? static_cast<char>(p[i]) : '?';
  return s;
}

// A record's name: 20 bytes, NUL-terminated unless it fills them.
std::string name_of(const uint8_t* p) {
  std::string s;
  for (int i = 0; i < 20 && p[i]; ++i) s += (p[i] >= 0x20 && p[i] < 0x7F) ? static_cast<char>(p[i]) : '?';
  return s;
}

// A view, not a copy: data points into the file's bytes and leaves out the header and the pad
// byte.
struct Chunk {
  std::string id;
  std::span<const uint8_t> data;
};

// The chunks one after another in `body`, each inside it.
std::vector<Chunk> chunks_in(std::span<const uint8_t> body, const std::string& where) {
  std::vector<Chunk> out;
  size_t at = 0;
  while (at < body.size()) {
    if (body.size() - at < 8)
      throw Error(where + ": " + std::to_string(body.size() - at) + " stray bytes where a chunk header should be");
    const std::string id = fourcc(&body[at]);
    const uint32_t size = get32(&body[at + 4]);
    // Compared with what is left rather than by adding to `at`, so a huge claimed size cannot
    // overflow the sum.
    if (size > body.size() - at - 8)
      throw Error(where + ": chunk '" + id + "' claims " + std::to_string(size) + " bytes, only " +
                  std::to_string(body.size() - at - 8) + " are left");
    out.push_back({id, body.subspan(at + 8, size)});
    // A chunk of 5 bytes moves `at` by 13, then by 1 more for the pad, so the next header starts
    // at an even distance.
    at += 8 + size;
    // The pad byte after an odd size; a missing one at the very end is let pass.
    if (size & 1) at = std::min(at + 1, body.size());
  }
  return out;
}

// One pdta chunk as records.
struct Table {
  std::span<const uint8_t> data;
  // Starts at 1 so that count() on a table not yet filled divides by 1, not by 0.
  size_t record = 1;
  // Includes the terminal record, so the real entries of a header table number count() - 1.
  size_t count() const { return data.size() / record; }
  const uint8_t* at(size_t i) const { return data.data() + i * record; }
};

// The checked file. After parse each table has at least one record, which is why callers may
// subtract 1 from a count, and the indices between tables are in order and in range.
struct Parsed {
  std::vector<Chunk> info;
  std::span<const uint8_t> smpl, sm24;
  bool has_sm24 = false;
  size_t points = 0;
  Table phdr, pbag, pmod, pgen, inst, ibag, imod, igen, shdr;
};

// Each record's index into `to` (a 16-bit field at `field`) must not go back
// and must stay inside `to`; the last, the terminal record's, ends the list.
void check_indices(const Table& from, size_t field, const Table& to, const char* from_name, const char* to_name) {
  size_t previous = 0;
  // Zone loops read record i and record i + 1 to get a range. As an index must stay below
  // to.count(), a position below the end of such a range always has a following record to read.
  for (size_t i = 0; i < from.count(); ++i) {
    const size_t index = get16(from.at(i) + field);
    if (index < previous)
      throw Error(std::string(from_name) + " record " + std::to_string(i) + ": " + to_name + " index " +
                  std::to_string(index) + " goes back (the one before is " + std::to_string(previous) + ")");
    if (index >= to.count())
      throw Error(std::string(from_name) + " record " + std::to_string(i) + ": " + to_name + " index " +
                  std::to_string(index) + " is beyond the " + std::to_string(to.count()) + " " + to_name +
                  " records");
    previous = index;
  }
}

Parsed parse(std::span<const uint8_t> file) {
  // The 12 bytes are the id, the size and the form type; the subtractions of 8 below cannot wrap
  // after this test.
  if (file.size() < 12) throw Error("truncated: " + std::to_string(file.size()) + " bytes, not even a RIFF header");
  if (fourcc(file.data()) != "RIFF") throw Error("not a RIFF file");
  const uint32_t riff_size = get32(&file[4]);
  // The size counts the form type, hence at least 4. Bytes after the RIFF chunk are allowed and
  // ignored.
  if (riff_size < 4 || riff_size > file.size() - 8)
    throw Error("truncated: the RIFF chunk claims " + std::to_string(riff_size) + " bytes, the file has " +
                std::to_string(file.size() - 8) + " after its header");
  if (fourcc(&file[8]) != "sfbk") throw Error("not a SoundFont (a RIFF '" + fourcc(&file[8]) + "' file)");

  std::map<std::string, std::span<const uint8_t>> lists;
  for (const Chunk& c : chunks_in(file.subspan(12, riff_size - 4), "RIFF")) {
    if (c.id != "LIST") continue;  // nothing else belongs at the top; a reader skips it
    if (c.data.size() < 4) throw Error("a LIST chunk of " + std::to_string(c.data.size()) + " bytes has no type");
    const std::string type = fourcc(c.data.data());
    // emplace does not overwrite, so a second list of the same type shows up as a failed
    // insertion.
    if (!lists.emplace(type, c.data.subspan(4)).second) throw Error("two '" + type + "' lists");
  }
  for (const char* type : {"INFO", "sdta", "pdta"})
    if (!lists.count(type)) throw Error(std::string("no '") + type + "' list");

  Parsed p;
  p.info = chunks_in(lists["INFO"], "INFO");
  auto ifil = std::find_if(p.info.begin(), p.info.end(), [](const Chunk& c) { return c.id == "ifil"; });
  if (ifil == p.info.end()) throw Error("INFO: no 'ifil' version");
  if (ifil->data.size() != 4) throw Error("INFO: 'ifil' of " + std::to_string(ifil->data.size()) + " bytes, not 4");
  const unsigned major = get16(ifil->data.data()), minor = get16(ifil->data.data() + 2);
  // The minor version is only reported; any 2.x passes.
  if (major != 2)
    throw Error("version " + std::to_string(major) + "." + std::to_string(minor) +
                ": only SoundFont 2 files are cut down");

  bool has_smpl = false;
  for (const Chunk& c : chunks_in(lists["sdta"], "sdta")) {
    if (c.id != "smpl" && c.id != "sm24") continue;
    // Picks the flag that goes with this chunk, so both ids share one test for duplicates.
    bool& seen = c.id == "smpl" ? has_smpl : p.has_sm24;
    if (seen) throw Error("sdta: two '" + c.id + "' chunks");
    seen = true;
    (c.id == "smpl" ? p.smpl : p.sm24) = c.data;
  }
  if (!has_smpl) throw Error("sdta: no 'smpl' chunk");
  if (p.smpl.size() % 2) throw Error("sdta: 'smpl' of an odd size, " + std::to_string(p.smpl.size()) + " bytes");
  p.points = p.smpl.size() / 2;
  // One byte per point, the chunk padded to an even size.
  if (p.has_sm24 && (p.sm24.size() < p.points || p.sm24.size() > p.points + 1))
    throw Error("sdta: 'sm24' of " + std::to_string(p.sm24.size()) + " bytes for " + std::to_string(p.points) +
                " points");

  // Ties a chunk id to its record size and to the member of Parsed that receives it, so one loop
  // checks and fills all nine tables.
  struct Want {
    const char* id;
    size_t record;
    Table Parsed::*table;
  };
  const Want wants[] = {{"phdr", kPhdr, &Parsed::phdr}, {"pbag", kBag, &Parsed::pbag}, {"pmod", kMod, &Parsed::pmod},
                        {"pgen", kGen, &Parsed::pgen},  {"inst", kInst, &Parsed::inst}, {"ibag", kBag, &Parsed::ibag},
                        {"imod", kMod, &Parsed::imod},  {"igen", kGen, &Parsed::igen},  {"shdr", kShdr, &Parsed::shdr}};
  std::map<std::string, std::span<const uint8_t>> pdta;
  for (const Chunk& c : chunks_in(lists["pdta"], "pdta"))
    if (!pdta.emplace(c.id, c.data).second) throw Error("pdta: two '" + c.id + "' chunks");
  for (const Want& w : wants) {
    auto it = pdta.find(w.id);
    if (it == pdta.end()) throw Error(std::string("pdta: no '") + w.id + "' chunk");
    // An empty chunk is refused as well, since even a table without entries has its terminal
    // record.
    if (it->second.size() % w.record || it->second.empty())
      throw Error(std::string("pdta: '") + w.id + "' of " + std::to_string(it->second.size()) +
                  " bytes, not a whole number (at least one) of " + std::to_string(w.record) + "-byte records");
    p.*w.table = Table{it->second, w.record};
  }
  // Follows both chains, preset to bag to generator and modulator, then instrument likewise. The
  // numbers held in generators and the sample links are not checked here; reach and subset do that
  // for what is chosen.
  check_indices(p.phdr, kPhdrBag, p.pbag, "phdr", "pbag");
  check_indices(p.pbag, 0, p.pgen, "pbag", "pgen");
  check_indices(p.pbag, 2, p.pmod, "pbag", "pmod");
  check_indices(p.inst, kInstBag, p.ibag, "inst", "ibag");
  check_indices(p.ibag, 0, p.igen, "ibag", "igen");
  check_indices(p.ibag, 2, p.imod, "ibag", "imod");
  return p;
}

// The size written is that of the data alone; the pad byte after an odd size is added but not
// counted. `data` must not be a view into `out`, which may move as it grows.
void append_chunk(std::vector<uint8_t>& out, const std::string& id, std::span<const uint8_t> data) {
  out.insert(out.end(), id.begin(), id.end());
  out.resize(out.size() + 4);
  set32(&out[out.size() - 4], data.size());
  out.insert(out.end(), data.begin(), data.end());
  if (data.size() & 1) out.push_back(0);
}

// The list type is part of the LIST chunk's data, so it is counted in its size.
void append_list(std::vector<uint8_t>& out, const std::string& type, const std::vector<uint8_t>& body) {
  std::vector<uint8_t> data(type.begin(), type.end());
  data.insert(data.end(), body.begin(), body.end());
  append_chunk(out, "LIST", data);
}

// Appends the terminal record ("EOP", "EOI", "EOS" or all zeros) of `size` bytes.
uint8_t* append_record(std::vector<uint8_t>& table, size_t size, const char* name = "") {
  // resize fills the new bytes with zeros, which is what leaves an unnamed record blank. The
  // pointer returned holds only until the table grows again.
  table.resize(table.size() + size);
  uint8_t* r = &table[table.size() - size];
  std::memcpy(r, name, std::strlen(name));
  return r;
}

void append_record(std::vector<uint8_t>& table, const uint8_t* from, size_t size) {
  table.insert(table.end(), from, from + size);
}

// The index a record will have in a 16-bit field.
size_t index16(size_t index, const char* what) {
  // 65535 is the last index that fits; a higher one would be cut by set16 and point at a wrong
  // record.
  if (index > 0xFFFF) throw Error(std::string("too many ") + what + " records for a SoundFont");
  return index;
}

// Renumbering of the chosen records of a table, in file order.
struct Chosen {
  std::vector<bool> in;
  explicit Chosen(size_t n) : in(n) {}
  std::map<size_t, size_t> numbers() const {
    // Maps old index to new: with records 2, 5 and 9 chosen the result is 2 to 0, 5 to 1 and 9 to
    // 2. A new number is never above the old one, so a number that came from a 16-bit field still
    // fits one.
    std::map<size_t, size_t> n;
    for (size_t i = 0; i < in.size(); ++i)
      if (in[i]) n.emplace(i, n.size());
    return n;
  }
};

// Copies the zones of the chosen headers (preset or instrument) with their
// bags, generators and modulators; `remap` rewrites the generator `gen_id`
// (the instrument or sample a zone plays) to its new number.
void copy_zones(const Table& headers, size_t bag_field, const std::map<size_t, size_t>& chosen, const Table& bags,
                const Table& gens, const Table& mods, uint16_t gen_id, const std::map<size_t, size_t>& remap,
                std::vector<uint8_t>& out_headers, std::vector<uint8_t>& out_bags, std::vector<uint8_t>& out_gens,
                std::vector<uint8_t>& out_mods, const char* terminal) {
  // The map runs in ascending old index, the order in which numbers() counted, so each header
  // lands at the position its new number promises.
  for ([[maybe_unused]] const auto& [h, unused] : chosen) {
    append_record(out_headers, headers.at(h), headers.record);
    // The number of bags written so far is where this header's zones begin, so it must be taken
    // before the loop below adds any.
    set16(&out_headers[out_headers.size() - headers.record + bag_field], index16(out_bags.size() / kBag, "bag"));
    // A header's zones run up to the first bag of the next header. h + 1 exists because the
    // terminal header is never chosen.
    for (size_t b = get16(headers.at(h) + bag_field); b < get16(headers.at(h + 1) + bag_field); ++b) {
      uint8_t* bag = append_record(out_bags, kBag);
      set16(bag, index16(out_gens.size() / kGen, "generator"));
      set16(bag + 2, index16(out_mods.size() / kMod, "modulator"));
      for (size_t g = get16(bags.at(b)); g < get16(bags.at(b + 1)); ++g) {
        append_record(out_gens, gens.at(g), kGen);
        uint8_t* gen = &out_gens[out_gens.size() - kGen];
        // at() finds the number because reach marked the targets of these same zones beforehand; a
        // generator with another id keeps its amount as it is.
        if (get16(gen) == gen_id) set16(gen + 2, remap.at(get16(gen + 2)));
      }
      // A zone's modulators are copied whole, so links between them still hold.
      for (size_t m = get16(bags.at(b) + 2); m < get16(bags.at(b + 1) + 2); ++m)
        append_record(out_mods, mods.at(m), kMod);
    }
  }
  // The terminal records close the last ranges. If one zone with 3 generators was copied, the
  // terminal header gets bag index 1, the terminal bag generator index 3, and the blank generator
  // below is record 3, so check_indices would accept the result.
  set16(append_record(out_headers, headers.record, terminal) + bag_field, index16(out_bags.size() / kBag, "bag"));
  uint8_t* bag = append_record(out_bags, kBag);
  set16(bag, index16(out_gens.size() / kGen, "generator"));
  set16(bag + 2, index16(out_mods.size() / kMod, "modulator"));
  append_record(out_gens, kGen);
  append_record(out_mods, kMod);
}

// Marks what the zones of header `h` reach through generator `gen_id`.
void reach(const Table& headers, size_t bag_field, const Table& bags, const Table& gens, size_t h,
           uint16_t gen_id, Chosen& reached, const std::string& who, const char* what) {
  for (size_t b = get16(headers.at(h) + bag_field); b < get16(headers.at(h + 1) + bag_field); ++b)
    for (size_t g = get16(bags.at(b)); g < get16(bags.at(b + 1)); ++g) {
      // A zone without this generator adds nothing.
      if (get16(gens.at(g)) != gen_id) continue;
      const size_t target = get16(gens.at(g) + 2);
      // reached has no place for the terminal record, so a generator that names that one is
      // refused too.
      if (target >= reached.in.size())
        throw Error(who + " names " + what + " " + std::to_string(target) + ", beyond the " +
                    std::to_string(reached.in.size()) + " there are");
      reached.in[target] = true;
    }
}

}  // namespace

// Accepts plain decimal digits on both sides of the first colon, so "128:0" gives bank 128,
// program 0, while signs, spaces, an empty side or a second colon are errors.
PresetId parse_preset(std::string_view text) {
  const auto colon = text.find(':');
  unsigned bank = 0, program = 0;
  auto number = [](std::string_view s, unsigned& v) {
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    return !s.empty() && ec == std::errc() && end == s.data() + s.size();
  };
  if (colon == std::string_view::npos || !number(text.substr(0, colon), bank) ||
      !number(text.substr(colon + 1), program))
    throw Error("preset '" + std::string(text) + "' is not BANK:PROGRAM");
  if (bank > 0xFFFF || program > 127)
    throw Error("preset '" + std::string(text) + "': the bank goes to 65535, the program to 127");
  return {bank, program};
}

Contents read_contents(std::span<const uint8_t> file) {
  const Parsed f = parse(file);
  Contents c;
  // i + 1 < count() leaves out the terminal record, here and in the two loops below.
  for (size_t i = 0; i + 1 < f.phdr.count(); ++i)
    c.presets.push_back({get16(f.phdr.at(i) + kPhdrBank), get16(f.phdr.at(i) + kPhdrPreset)});
  for (size_t i = 0; i + 1 < f.inst.count(); ++i) c.instruments.push_back(name_of(f.inst.at(i)));
  for (size_t i = 0; i + 1 < f.shdr.count(); ++i) {
    const uint8_t* r = f.shdr.at(i);
    c.samples.push_back({name_of(r), get32(r + kShdrStart), get32(r + kShdrEnd), get32(r + kShdrLoopStart),
                         get32(r + kShdrLoopEnd), get16(r + kShdrLink), get16(r + kShdrType)});
  }
  for (const Chunk& i : f.info) c.info.push_back(i.id);
  c.sample_points = f.points;
  c.has_sm24 = f.has_sm24;
  return c;
}

// The output keeps the file's order, not that of `wanted`, and asking twice for a preset changes
// nothing.
std::vector<uint8_t> subset(std::span<const uint8_t> file, std::span<const PresetId> wanted) {
  const Parsed f = parse(file);
  // The last record of each header table is the terminal one.
  const size_t n_presets = f.phdr.count() - 1, n_insts = f.inst.count() - 1, n_samples = f.shdr.count() - 1;

  if (wanted.empty()) throw Error("no preset asked for");
  Chosen presets(n_presets);
  for (const PresetId& w : wanted) {
    bool found = false;
    // The search does not stop at the first match: if several headers share a bank and program,
    // all are kept.
    for (size_t i = 0; i < n_presets; ++i)
      if (get16(f.phdr.at(i) + kPhdrBank) == w.bank && get16(f.phdr.at(i) + kPhdrPreset) == w.program)
        presets.in[i] = found = true;
    if (!found) throw Error("no preset " + std::to_string(w.bank) + ":" + std::to_string(w.program));
  }

  Chosen insts(n_insts);
  for (size_t i = 0; i < n_presets; ++i)
    if (presets.in[i])
      reach(f.phdr, kPhdrBag, f.pbag, f.pgen, i, kGenInstrument, insts,
            "preset '" + name_of(f.phdr.at(i)) + "'", "instrument");
  Chosen samples(n_samples);
  for (size_t i = 0; i < n_insts; ++i)
    if (insts.in[i])
      reach(f.inst, kInstBag, f.ibag, f.igen, i, kGenSampleId, samples, "instrument '" + name_of(f.inst.at(i)) + "'",
            "sample");
  // A stereo half brings its partner, and that one its own.
  std::vector<size_t> todo;
  // Work list of samples still to be checked. A partner is pushed only if not yet marked, so two
  // halves that link to each other end the loop: 4 brings 5, and 5 finds 4 already marked.
  for (size_t s = 0; s < n_samples; ++s)
    if (samples.in[s]) todo.push_back(s);
  while (!todo.empty()) {
    const size_t s = todo.back();
    todo.pop_back();
    const uint8_t* r = f.shdr.at(s);
    const std::string who = "sample '" + name_of(r) + "'";
    const uint16_t type = get16(r + kShdrType);
    // The two bits are tested before the exact comparison below, so such a sample gets its own
    // message instead of "unknown type". Partners pass here too when their turn comes.
    if (type & kRom) throw Error(who + " is in ROM, which a file cannot bring");
    if (type & kCompressed) throw Error(who + " is compressed (a SoundFont 3 sample)");
    if (type != kMono && type != kLeft && type != kRight && type != kLinked)
      throw Error(who + " has the unknown type " + std::to_string(type));
    if (type == kMono) continue;
    const size_t link = get16(r + kShdrLink);
    if (link >= n_samples)
      throw Error(who + " links to sample " + std::to_string(link) + ", beyond the " + std::to_string(n_samples) +
                  " there are");
    if (!samples.in[link]) todo.push_back(link);
    samples.in[link] = true;
  }
  // Numbers are final only once nothing more can be marked, so this must come after the loop
  // above.
  const auto preset_numbers = presets.numbers(), inst_numbers = insts.numbers(), sample_numbers = samples.numbers();

  // The points each sample spans, its loop included; overlapping spans are
  // merged so that samples sharing data still share it. Each span is
  // followed by 46 zeros, also where the source packed its samples closer.
  struct Span {
    // In points of the source, hi being one past the last; new_lo is filled in when the span is
    // copied.
    uint64_t lo, hi, new_lo = 0;
  };
  std::vector<Span> spans;
  for ([[maybe_unused]] const auto& [s, unused] : sample_numbers) {
    const uint8_t* r = f.shdr.at(s);
    const uint64_t start = get32(r + kShdrStart), end = get32(r + kShdrEnd);
    const uint64_t loop_start = get32(r + kShdrLoopStart), loop_end = get32(r + kShdrLoopEnd);
    const std::string who = "sample '" + name_of(r) + "'";
    if (start > end)
      throw Error(who + " starts at " + std::to_string(start) + ", after its end " + std::to_string(end));
    if (std::max({end, loop_start, loop_end}) > f.points)
      throw Error(who + " reaches point " + std::to_string(std::max({end, loop_start, loop_end})) + ", beyond the " +
                  std::to_string(f.points) + " in 'smpl'");
    // The loop may lie outside start..end, so the span covers all four points.
    spans.push_back({std::min({start, loop_start, loop_end}), std::max({end, loop_start, loop_end})});
  }
  // Both the merging and the binary search in `moved` need the spans in order of lo.
  std::sort(spans.begin(), spans.end(), [](const Span& a, const Span& b) { return a.lo < b.lo; });
  std::vector<Span> merged;
  // Spans that only touch stay apart: 0..100 and 50..120 become 0..120, but a span 120..200
  // remains separate and each gets its own zeros.
  for (const Span& s : spans)
    if (!merged.empty() && s.lo < merged.back().hi)
      merged.back().hi = std::max(merged.back().hi, s.hi);
    else
      merged.push_back(s);
  std::vector<uint8_t> smpl, sm24;
  for (Span& m : merged) {
    // Positions count points, and a point takes two bytes in smpl.
    m.new_lo = smpl.size() / 2;
    smpl.insert(smpl.end(), f.smpl.begin() + static_cast<ptrdiff_t>(2 * m.lo),
                f.smpl.begin() + static_cast<ptrdiff_t>(2 * m.hi));
    smpl.resize(smpl.size() + 2 * kTailPoints);
    if (f.has_sm24) {
      sm24.insert(sm24.end(), f.sm24.begin() + static_cast<ptrdiff_t>(m.lo),
                  f.sm24.begin() + static_cast<ptrdiff_t>(m.hi));
      // Brings sm24 to one byte per point again, zeros for the tail included; new_lo then holds
      // for both chunks.
      sm24.resize(smpl.size() / 2);
    }
  }
  if (smpl.size() > 0x7FFFFFFF) throw Error("the samples chosen are too big for a SoundFont");
  // Shifts a point by as much as its span moved. The span is found through the sample's lowest
  // point, not the point itself: with spans 0..100 and 100..200 the second starts at 146, and the
  // first sample's end, 100, must stay 100 rather than become 146.
  auto moved = [&](uint64_t point, uint64_t lo) {
    auto m = std::upper_bound(merged.begin(), merged.end(), lo, [](uint64_t v, const Span& s) { return v < s.lo; });
    --m;  // the span holding `lo`
    return point - m->lo + m->new_lo;
  };

  std::vector<uint8_t> phdr, pbag, pmod, pgen, inst, ibag, imod, igen, shdr;
  copy_zones(f.phdr, kPhdrBag, preset_numbers, f.pbag, f.pgen, f.pmod, kGenInstrument, inst_numbers, phdr, pbag,
             pgen, pmod, "EOP");
  copy_zones(f.inst, kInstBag, inst_numbers, f.ibag, f.igen, f.imod, kGenSampleId, sample_numbers, inst, ibag, igen,
             imod, "EOI");
  for ([[maybe_unused]] const auto& [s, unused] : sample_numbers) {
    const uint8_t* from = f.shdr.at(s);
    append_record(shdr, from, kShdr);
    uint8_t* r = &shdr[shdr.size() - kShdr];
    // The same minimum as in the span above, so the lookup finds the span that holds this sample.
    // The end is left out because it is not below the start.
    const uint64_t lo = std::min({get32(from + kShdrStart), get32(from + kShdrLoopStart), get32(from + kShdrLoopEnd)});
    for (size_t field : {kShdrStart, kShdrEnd, kShdrLoopStart, kShdrLoopEnd})
      set32(r + field, moved(get32(from + field), lo));
    // A mono sample's link is not followed when marking, so its old number may mean nothing here
    // and is cleared. For the other types the partner was marked, so at() finds it.
    set16(r + kShdrLink, get16(from + kShdrType) == kMono ? 0 : sample_numbers.at(get16(from + kShdrLink)));
  }
  append_record(shdr, kShdr, "EOS");

  std::vector<uint8_t> info, sdta, pdta;
  // INFO goes over unchanged, the version included.
  for (const Chunk& c : f.info) append_chunk(info, c.id, c.data);
  append_chunk(sdta, "smpl", smpl);
  if (f.has_sm24) append_chunk(sdta, "sm24", sm24);
  for (const auto& [id, table] : {std::pair{"phdr", &phdr}, {"pbag", &pbag}, {"pmod", &pmod}, {"pgen", &pgen},
                                  {"inst", &inst}, {"ibag", &ibag}, {"imod", &imod}, {"igen", &igen}, {"shdr", &shdr}})
    append_chunk(pdta, id, *table);
  // The form type opens the RIFF chunk's data and is counted in its size, as parse expects.
  std::vector<uint8_t> body{'s', 'f', 'b', 'k'};
  append_list(body, "INFO", info);
  append_list(body, "sdta", sdta);
  append_list(body, "pdta", pdta);
  std::vector<uint8_t> out;
  append_chunk(out, "RIFF", body);
  return out;
}

void subset_file(const std::string& input, const std::string& output, std::span<const PresetId> wanted) {
  std::vector<uint8_t> in;
  {
    // The block closes the input before the output is opened, so both may name the same file.
    std::ifstream file(input, std::ios::binary);
    if (!file) throw Error("cannot read " + input + ": " + std::strerror(errno));
    in.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    if (file.bad()) throw Error("cannot read " + input + ": " + std::strerror(errno));
  }
  std::vector<uint8_t> out;
  try {
    out = subset(in, wanted);
  } catch (const Error& e) {
    // Only Error gets the path added; other exceptions, such as lack of memory, pass through as
    // they are.
    throw Error(input + ": " + e.what());
  }
  // Written beside the target and renamed at the end, so a failed write leaves an existing output
  // as it was. A file already at the ".part" name is overwritten.
  const std::string part = output + ".part";
  FILE* f = std::fopen(part.c_str(), "wb");
  if (!f) throw Error("cannot write " + output + ": " + std::strerror(errno));
  const bool written = std::fwrite(out.data(), 1, out.size(), f) == out.size();
  // Kept at once because fclose may change errno before the message is made.
  const int saved = errno;
  // fclose comes first in the test so that the file is closed in either case. It also flushes the
  // buffer, so a full disk may show up only here.
  if (std::fclose(f) != 0 || !written) {
    std::remove(part.c_str());
    throw Error("cannot write " + output + ": " + std::strerror(written ? errno : saved));
  }
  if (std::rename(part.c_str(), output.c_str()) != 0) {
    // Saved before remove, which may set errno itself.
    const int e = errno;
    std::remove(part.c_str());
    throw Error("cannot write " + output + ": " + std::strerror(e));
  }
}

}  // namespace topiary::sf2
