// A headless run always ends: at its end time the backend reports the window
// closed, at that pump and every later one. Actions run in turn with events.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixture.h"
#include "machine/errors.h"
#include "shell/program.h"
#include "state/helpers.h"
#include "state/state.h"

using namespace topiary;
using test::Headless;

TEST(HeadlessEnd, AProgramWaitingForAKeyThatNeverComesEndsAtTheEndTime) {
  for (uint64_t end : {uint64_t{4000}, kDefaultEndMs}) {
    SCOPED_TRACE(end);
    HeadlessOptions o;
    o.end_ms = end;
    Headless h(o);
    EXPECT_EQ(run_program(h.layer), 0) << "ends as a closed window does";
    EXPECT_EQ(h.backend.elapsed(), end);
    EXPECT_TRUE(h.backend.ended());
  }
}

TEST(HeadlessEnd, EveryWaitAfterTheEndEndsToo) {
  HeadlessOptions o;
  o.end_ms = 50;
  Headless h("10 key a\n", o);
  Game g(h.layer);
  while (h.backend.elapsed() < 20) h.layer.pump();
  EXPECT_THROW(ANYKEY(g), WindowClosed) << "the key came before the prompt";
  EXPECT_EQ(h.backend.elapsed(), 50u);
  // A program that catches the close and waits again is not stuck either.
  EXPECT_THROW(ANYKEY(g), WindowClosed);
  EXPECT_THROW(WAIT1(g, 1000), WindowClosed);
  EXPECT_EQ(h.backend.elapsed(), 52u);
}

TEST(HeadlessEnd, EventsDueAtTheEndStillArriveBeforeTheClose) {
  HeadlessOptions o;
  o.end_ms = 5;
  Headless h("5 key x\n", o);
  for (int i = 0; i < 4; ++i) h.layer.pump();
  EXPECT_THROW(h.layer.pump(), WindowClosed);
  EXPECT_THROW(h.layer.poll_key(), WindowClosed) << "every pump from now on closes";
  EXPECT_EQ(h.layer.keys.size(), 1);
}

TEST(HeadlessEnd, ActionsRunInTurnWithEventsAndMayEndTheRun) {
  Headless h("3 key a\n4 key b\n");
  std::vector<std::string> seen;
  h.backend.add_action(3, [&] { seen.push_back("at 3, queue " + std::to_string(h.layer.keys.size())); });
  h.backend.add_action(0, [&] { seen.push_back("at 1"); });
  h.backend.add_action(4, [&] {
    seen.push_back("at 4, queue " + std::to_string(h.layer.keys.size()));
    h.backend.add_action(4, [&] { seen.push_back("added at 4"); });
    h.backend.end_now();
  });
  h.backend.add_action(6, [&] { seen.push_back("never"); });
  EXPECT_THROW(
      for (;;) h.layer.pump(), WindowClosed);
  EXPECT_EQ(h.backend.elapsed(), 4u);
  // The key of time 3 reaches the queue once its pump's events are handled.
  EXPECT_EQ(seen, (std::vector<std::string>{"at 1", "at 3, queue 0", "at 4, queue 1", "added at 4"}));
  EXPECT_EQ(h.layer.keys.size(), 2);
}
