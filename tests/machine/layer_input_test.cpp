// Key queue, pointer, virtual clock, scripts, the pause and the break key.
#include <gtest/gtest.h>

#include "fixture.h"
#include "inspect/snapshot.h"
#include "machine/errors.h"

using namespace topiary;
using test::Headless;

namespace {

// Polls until a key comes, at most `limit` polls.
std::string next_key(Layer& io, int limit = 10000) {
  // A poll moves the virtual clock on by 1 ms, so the default limit lets a script run for about
  // ten virtual seconds before the helper gives up with an empty string.
  for (int i = 0; i < limit; ++i)
    if (auto k = io.poll_key(); !k.empty()) return k;
  return "";
}

}  // namespace

TEST(KeyQueue, PollsReturnKeysOldestFirstWithTheirCodes) {
  Headless h;
  EXPECT_EQ(h.layer.poll_key(), "") << "an empty queue answers at once";
  // The script is loaded after the first poll, while the clock is still short of its earliest
  // event at 5 ms.
  h.backend.load_script(
      "5 key Up\n5 key Enter\n6 key Delete\n7 key a\n7 key Z\n8 key F2\n9 key Shift+Home\n"
      "10 key Right\n10 key Left\n10 key Down\n10 key Esc\n11 key Space\n11 key Backspace\n11 key Tab\n"
      "12 key Home\n12 key End\n12 key PageUp\n12 key PageDown\n12 key Insert\n");
  std::string got;
  // Forty polls run well past the last event at 12 ms. Polls that find no key add nothing to the
  // string, so it holds just the keys in order.
  for (int i = 0; i < 40; ++i) got += h.layer.poll_key();
  // The literal is split after \x7f because a hex escape takes in all the hex digits that follow,
  // and the letter a is one of them.
  EXPECT_EQ(got, std::string("\x1e\x0d\x7f" "aZF2\x0c\x1c\x1d\x1f\x1b \x08\x09\x0b\x15\x13\x14\x12"));
}

TEST(KeyQueue, The256thKeyIsDroppedWithABeep) {
  std::string script;
  for (int i = 0; i < 256; ++i) script += "3 key " + std::string(1, static_cast<char>('a' + i % 26)) + "\n";
  Headless h(script);
  // Five pumps carry the clock past 3 ms, when all 256 keys arrive at once, without taking a key
  // out of the queue.
  for (int i = 0; i < 5; ++i) h.layer.pump();  // nothing polls while they arrive
  ASSERT_EQ(h.sound.beeps.size(), 1u);
  // The beep is recorded with the virtual time of the drop.
  EXPECT_EQ(h.sound.beeps[0], 3u);
  EXPECT_EQ(h.layer.keys.size(), 255);
  // The newest key is the one dropped. The queue still starts at i = 0 and ends at i = 254, a 'u'
  // (254 % 26 = 20), and the 'v' of i = 255 is missing.
  for (int i = 0; i < 255; ++i) ASSERT_EQ(h.layer.poll_key(), std::string(1, static_cast<char>('a' + i % 26))) << i;
  EXPECT_EQ(h.layer.poll_key(), "");
}

TEST(BreakKey, CtrlCPausesUntilAKeyAndThenEndsTheProgram) {
  // y arrives in the same millisecond as the break, so it is already there when the pause begins;
  // q at 500 ms is the key that can end it.
  Headless h("10 key x\n20 key Ctrl+C\n20 key y\n500 key q\n");
  EXPECT_EQ(next_key(h.layer), "x");
  bool ended = false;
  try {
    next_key(h.layer);
  } catch (const ProgramEnd&) {
    ended = true;
  }
  EXPECT_TRUE(ended);
  EXPECT_GE(h.backend.elapsed(), 500u) << "keys typed before the pause do not end it";
  // The rows are joined so that the messages are found wherever on the screen the pause puts them.
  std::string all;
  for (int r = 0; r < Screen::kRows; ++r) all += text_row_utf8(h.layer.screen, r) + "\n";
  EXPECT_NE(all.find("中断しました"), std::string::npos);
  EXPECT_NE(all.find("任意のキーを押してください"), std::string::npos);
  // Neither y nor the q that ended the pause is left in the queue.
  EXPECT_TRUE(h.layer.keys.empty());
}

TEST(Pointer, YCountsUpFrom1OnTheBottomRowTo432OnTheTop) {
  // Script positions count y down from 0 at the top, and the layer turns them round as 432 - y: 0
  // becomes 432 and 431 becomes 1.
  Headless h("10 move 10 0\n20 move 639 431\n30 down left\n30 down right\n40 up left\n50 move 5000 10\n");
  auto at = [&](uint64_t t) {
    while (h.backend.elapsed() < t) h.layer.pump();
  };
  EXPECT_EQ(h.layer.pointer_x(), 0);
  // No move inside the client area gives y = 0, so this value belongs to the time before the first
  // move.
  EXPECT_EQ(h.layer.pointer_y(), 0) << "initially (0, 0)";
  EXPECT_EQ(h.layer.button_down(0), 0);
  at(10);
  EXPECT_EQ(h.layer.pointer_x(), 10);
  EXPECT_EQ(h.layer.pointer_y(), 432) << "top row";
  at(20);
  EXPECT_EQ(h.layer.pointer_x(), 639);
  EXPECT_EQ(h.layer.pointer_y(), 1) << "bottom row";
  at(30);
  // A held button reads as -1 and a released one as 0; button 0 is the left and 1 the right.
  EXPECT_EQ(h.layer.button_down(0), -1);
  EXPECT_EQ(h.layer.button_down(1), -1);
  at(40);
  EXPECT_EQ(h.layer.button_down(0), 0);
  EXPECT_EQ(h.layer.button_down(1), -1);
  at(50);
  EXPECT_EQ(h.layer.pointer_x(), 639) << "a position outside the client area is ignored";
  // Halves go to the even neighbour: 2.5 becomes 2 and 3.5 becomes 4.
  EXPECT_EQ(h.layer.pointer_to_plane(2.5f), 2.0f);
  EXPECT_EQ(h.layer.pointer_to_plane(3.5f), 4.0f);
  EXPECT_THROW(h.layer.button_down(2), RuntimeError);
}

// A tap on a touchpad or `xdotool click` sends a press and its release
// together: the press must still be seen, and nothing behind it lost.
TEST(Pointer, APressAndItsReleaseInOnePumpAreBothSeenInOrder) {
  for (int button : {0, 1}) {
    SCOPED_TRACE(button == 0 ? "left" : "right");
    const std::string name = button == 0 ? "left" : "right";
    // All four events fall due at 10 ms. The clock is stopped at 9 first, so the next read is the
    // one that brings them in.
    Headless h("10 down " + name + "\n10 up " + name + "\n10 move 100 100\n10 key a\n");
    while (h.backend.elapsed() < 9) h.layer.pump();
    // Another poll first, as FMVEL1 reads the other button before this one.
    EXPECT_EQ(h.layer.button_down(1 - button), 0);
    EXPECT_EQ(h.layer.pointer_x(), 0) << "the move came after the release";
    EXPECT_TRUE(h.layer.keys.empty()) << "the key came after the release";
    // Reading the other button did not use up the press. The release waits until this button has
    // been read as down twice, and the move and the key wait behind it to keep the script's order.
    EXPECT_EQ(h.layer.button_down(button), -1) << "the press is seen";
    EXPECT_EQ(h.layer.button_down(button), -1) << "by a second read too, as FMVEL1 reads it twice";
    EXPECT_EQ(h.layer.button_down(button), 0) << "then the release";
    EXPECT_EQ(h.layer.pointer_x(), 100);
    EXPECT_EQ(h.layer.poll_key(), "a");
  }
}

// Where the game does not read the buttons (a shot rolling, a menu), a quick
// click must not hold back the keys and moves after it for long.
TEST(Pointer, AQuickClickTheGameDoesNotReadHoldsNothingBackForLong) {
  Headless h("10 down left\n10 up left\n10 key a\n");
  // The bound of 100 ms makes a key that never comes fail the test instead of hanging it.
  std::string got;
  while (got.empty() && h.backend.elapsed() < 100) got = h.layer.poll_key();
  EXPECT_EQ(got, "a");
  // The events were due at 10 ms, so an unread press may delay what follows by 10 ms at most.
  EXPECT_LE(h.backend.elapsed(), 20u);
  EXPECT_EQ(h.layer.button_down(0), 0) << "the release was applied";
}

TEST(VirtualClock, EveryReadAdvancesOneMillisecondAndWraps) {
  HeadlessOptions o;
  // Two below the wrap: the first read advances to 0xFFFFFFFF and the second wraps to 0.
  o.clock_start = 0xFFFFFFFEu;
  Headless h(o);
  EXPECT_EQ(h.layer.clock_ms(), 0xFFFFFFFFu);
  EXPECT_EQ(h.layer.clock_ms(), 0u);
  EXPECT_EQ(h.layer.clock_ms(), 1u);
  // A key poll costs a millisecond too, so the next clock read gives 3, not 2.
  h.layer.poll_key();
  EXPECT_EQ(h.layer.clock_ms(), 3u);
}

TEST(VirtualClock, TimeOfDayFollowsTheVirtualClock) {
  HeadlessOptions o;
  o.start_time = {9, 5, 6};
  Headless h(o);
  EXPECT_EQ(h.layer.time_text(), "09:05:06");
  while (h.backend.elapsed() < 1000) h.layer.clock_ms();
  EXPECT_EQ(h.layer.time_text(), "09:05:07");
  EXPECT_EQ(right_text(h.layer.time_text(), 2), "07");
  // The leading zero does not matter to the conversion: "07" gives 7.
  EXPECT_EQ(text_to_number(right_text(h.layer.time_text(), 2)), 7);
  // One second before midnight, to show the hours, minutes and seconds all rolling over together.
  o.start_time = {23, 59, 59};
  Headless late(o);
  while (late.backend.elapsed() < 1000) late.layer.clock_ms();
  EXPECT_EQ(late.layer.time_text(), "00:00:00");
}

TEST(Script, EventsArriveAtTheFirstPumpAtOrAfterTheirTime) {
  // A # after a key's name starts a comment, but where the name itself is expected it is the key
  // #.
  Headless h("# a comment\n\n3 key a   # trailing comment\n3 key #\n");
  EXPECT_EQ(h.layer.poll_key(), "");  // t = 1
  EXPECT_EQ(h.layer.poll_key(), "");  // t = 2
  // Both keys are due at 3 ms, but a poll hands out one, so the second waits for the next poll.
  EXPECT_EQ(h.layer.poll_key(), "a");
  EXPECT_EQ(h.layer.poll_key(), "#");
}

TEST(Script, MalformedLinesNameTheirLine) {
  // Lines count from 1 and blank ones are included, hence 3 for the jump. The first entry spells
  // out std::pair so that the list's element type can be deduced; the others take it over.
  for (auto [script, line] : {std::pair{"1 key a\nx key a\n", 2}, {"1 key Nope\n", 1}, {"1 move 3\n", 1},
                              {"1 down middle\n", 1}, {"\n\n1 jump\n", 3}, {"-4 close\n", 1}}) {
    HeadlessBackend b;
    try {
      b.load_script(script);
      ADD_FAILURE() << "accepted: " << script;
    } catch (const ScriptError& e) {
      EXPECT_EQ(e.line, line) << script;
    }
  }
}

TEST(Window, ClosingItEndsTheProgramAtTheNextPump) {
  Headless h("4 close\n");
  EXPECT_EQ(h.layer.clock_ms(), 1u);
  // The loop has no exit of its own: the exception must end it, at the poll that reaches 4 ms.
  EXPECT_THROW(
      for (;;) h.layer.poll_key(), WindowClosed);
  EXPECT_EQ(h.backend.elapsed(), 4u);
}

TEST(RuntimeErrorReport, NamesThePlaceAndNumberThenWaitsForAKey) {
  Headless h("1 key a\n200 key b\n");
  h.layer.set_cursor(10, 3);
  h.layer.print_text("abc", Ending::none);
  try {
    // Columns run from 0 to 79, so 80 is refused.
    h.layer.set_cursor(80, 0);
  } catch (const RuntimeError& e) {
    EXPECT_EQ(e.number, 5);
    // Two clock reads take the time past 1 ms, so key a has already arrived when the report starts
    // waiting.
    h.layer.clock_ms();
    h.layer.clock_ms();
    h.layer.report_error(e, true);
  }
  // The report begins on the line below the unfinished "abc" and leaves that text alone.
  EXPECT_EQ(text_row_utf8(h.layer.screen, 3).substr(10, 3), "abc");
  EXPECT_NE(text_row_utf8(h.layer.screen, 4).find("5"), std::string::npos);
  EXPECT_NE(text_row_utf8(h.layer.screen, 4).find("set_cursor"), std::string::npos);
  EXPECT_NE(text_row_utf8(h.layer.screen, 6).find("任意のキーを押してください"), std::string::npos);
  EXPECT_GE(h.backend.elapsed(), 200u) << "the key typed before the report does not count";
}

TEST(Font, AMissingFontFileNamesTheFileAndThePackage) {
  HeadlessBackend b;
  NoSoundOut silence;
  LayerOptions o;
  o.font_path = "/nonexistent/unifont_jp.hex";
  try {
    // The font is looked for during construction, so the exception comes from here and no layer
    // exists afterwards.
    Layer layer(b, silence, o);
    FAIL() << "no error";
  } catch (const FontMissing& e) {
    std::string m = e.what();
    EXPECT_NE(m.find("/nonexistent/unifont_jp.hex"), std::string::npos);
    EXPECT_NE(m.find("unifont"), std::string::npos);
  }
}
