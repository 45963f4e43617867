// Thousands of keys arriving while the game waits: the queue keeps the first
// 255 in order, drops the rest with a beep each, and takes keys again as soon
// as the game reads it.
#include <gtest/gtest.h>

#include <string>

#include "garden_fixture.h"
#include "state/helpers.h"

using namespace topiary;

namespace {

std::string key_name(int i) { return std::string(1, static_cast<char>('a' + i % 26)); }

}  // namespace

TEST(KeyFlood, AWaitKeepsTheFirst255InOrderAndBeepsForEveryOtherKey) {
  std::string script;
  // 4000 keys, four a millisecond, from 10 ms on: all within the wait.
  for (int i = 0; i < 4000; ++i) script += std::to_string(10 + i / 4) + " key " + key_name(i) + "\n";
  // A second burst after the game has read the queue.
  for (int i = 0; i < 10; ++i) script += "3000 key " + key_name(i + 7) + "\n";
  test::GameOnHeadless t;
  t.h.backend.load_script(script);
  Layer& io = t.h.layer;

  const uint32_t start = io.clock_ms();
  WAIT1(t.g, 1200);
  // The wait reads the clock once to start and returns 1201 ms later; this
  // read is one more: the flood did not stretch the wait.
  EXPECT_EQ(io.clock_ms() - start, 1203u);
  EXPECT_EQ(io.keys.size(), 255);
  ASSERT_EQ(t.h.sound.beeps.size(), 4000u - 255u);
  // The first beep is for the 256th key, which arrived in the 64th millisecond.
  EXPECT_EQ(t.h.sound.beeps.front(), 10u + 255u / 4u);
  for (int i = 0; i < 255; ++i) ASSERT_EQ(io.poll_key(), key_name(i)) << i;
  EXPECT_EQ(io.poll_key(), "");

  WAIT1(t.g, 2000);
  EXPECT_EQ(t.h.sound.beeps.size(), 4000u - 255u);  // room again: no beep
  for (int i = 0; i < 10; ++i) ASSERT_EQ(io.poll_key(), key_name(i + 7)) << i;
  EXPECT_EQ(io.poll_key(), "");
}
