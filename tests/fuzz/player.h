// The fuzzer's player: reads its decisions from the input bytes at the
// moments a player decides. In the menu it mostly starts a game; when the
// game waits for the rover it mostly places it on free floor and launches it
// towards a hidden coin (which stone, from where, how exact: the bytes'
// choice), sometimes anywhere, rarely gives up; at a key prompt it presses a
// key. Between those, random events from script_from_bytes: keys, moves,
// clicks and drags. When the bytes run out the window closes a little later.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "hosts/headless/headless.h"

namespace topiary {
struct Game;
}

namespace topiary::fuzz {

class FuzzPlayer {
 public:
  FuzzPlayer(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  // Called at every pump with the game and its screen; adds events to `backend`.
  void plan(HeadlessBackend& backend, const Game& g, const Screen& screen);

 private:
  bool more() const { return at_ < size_; }
  uint8_t next() { return at_ < size_ ? data_[at_++] : 0; }
  void shot(HeadlessBackend& backend, const Game& g, uint64_t now);
  void random_events(HeadlessBackend& backend, uint64_t now);

  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
  bool closing_ = false;
  bool placing_ = false;
  uint64_t placed_at_ = 0;
  uint64_t menu_since_ = 0;
  uint64_t next_random_ = 0;
};

}  // namespace topiary::fuzz
