// The text layer over the graphics plane: colours, restoring, wrapping,
// scrolling, clearing and formatted fields.
#include <gtest/gtest.h>

#include "fixture.h"
#include "inspect/snapshot.h"

using namespace topiary;
using test::Headless;

namespace {

const Rgb kWhite = rgb(255, 255, 255), kBlack = rgb(0, 0, 0), kRed = rgb(255, 0, 0);

// Screen pixel (x, y) inside text cell (column, row), y counted down.
Rgb cell_pixel(const Headless& h, int column, int row, int x, int y) {
  // Cells are 8 by 18 pixels, so 80 columns and 24 rows fill 640 by 432. Pixel (1, 10) of cell
  // (10, 3) is screen pixel (81, 64).
  return h.layer.screen.screen_pixel(column * 8 + x, row * 18 + y);
}

// "A" in the font: row 10 of the cell (glyph row 9) is 0x7E, columns 1..6.
constexpr int kStrokeX = 1, kStrokeY = 10, kGapX = 0, kGapY = 10;

// The result is UTF-8, so positions in it are bytes, not columns: a full-width character takes two
// columns but three bytes for the kana and signs used here.
std::string row_text(const Headless& h, int row) { return text_row_utf8(h.layer.screen, row); }

}  // namespace

TEST(TextColour, SeeThroughColoursShowTheGraphicsBetweenStrokes) {
  Headless h;
  h.layer.fill_box(0, 0, 639, 431, 5);  // red everywhere
  h.layer.set_cursor(10, 3);
  h.layer.print_text("A", Ending::none);
  EXPECT_EQ(cell_pixel(h, 10, 3, kStrokeX, kStrokeY), kWhite);
  EXPECT_EQ(cell_pixel(h, 10, 3, kGapX, kGapY), kRed);
  // Text and drawing colours are numbered separately: blue is 1 for text, while fill_box draws it
  // with 3.
  h.layer.set_text_colour(1);
  h.layer.print_text("A", Ending::none);
  EXPECT_EQ(cell_pixel(h, 11, 3, kStrokeX, kStrokeY), rgb(0, 0, 255));
}

TEST(TextColour, ColoursEightToFifteenPrintInReverseVideo) {
  Headless h;
  h.layer.fill_box(0, 0, 639, 431, 5);
  // 15 - 8 = 7, a white cell with the strokes cut out in black. The gaps are opaque here, so the
  // red plane does not show.
  h.layer.set_text_colour(15);
  h.layer.print_text("A ", Ending::none);
  EXPECT_EQ(cell_pixel(h, 0, 0, kStrokeX, kStrokeY), kBlack);
  EXPECT_EQ(cell_pixel(h, 0, 0, kGapX, kGapY), kWhite);
  EXPECT_EQ(cell_pixel(h, 1, 0, 4, 0), kWhite) << "a reversed space is a filled cell";
  h.layer.set_text_colour(12);  // 12 - 8 = 4: green cell
  h.layer.print_text("A", Ending::none);
  EXPECT_EQ(cell_pixel(h, 2, 0, kGapX, kGapY), rgb(0, 255, 0));
  // The cell keeps the colour as it was set, 12, not the reduced 4, so the reversal is still known
  // when the cell is painted again.
  EXPECT_EQ(h.layer.screen.cell(2, 0).colour, 12);
}

TEST(TextOverGraphics, PrintingASpaceRestoresTheGraphicsBelow) {
  Headless h;
  h.layer.fill_box(0, 0, 639, 431, 5);
  h.layer.set_text_colour(15);
  h.layer.print_text("AB", Ending::none);
  // Back to a see-through colour first: a space printed in 15 would fill the cell with white
  // instead of uncovering the plane.
  h.layer.set_text_colour(7);
  h.layer.set_cursor(0, 0);
  h.layer.print_text(" ", Ending::none);
  // All 144 pixels are checked, so a remnant of the white cell or of the old glyph would be
  // caught.
  for (int y = 0; y < 18; ++y)
    for (int x = 0; x < 8; ++x) ASSERT_EQ(cell_pixel(h, 0, 0, x, y), kRed);
  EXPECT_EQ(cell_pixel(h, 1, 0, kGapX, 0), kWhite) << "the next cell keeps its text";
}

TEST(TextOverGraphics, GraphicsPaintOverGlyphsUntilTheCellIsPrintedOrRepainted) {
  Headless h;
  h.layer.set_cursor(5, 2);
  h.layer.print_text("A", Ending::none);
  // Cell (5, 2) covers graphics x 40..47, y 395..378.
  h.layer.fill_box(40, 378, 47, 395, 3);
  // Drawing changes the picture but not the stored text, so the letter is hidden while its cell
  // still holds it.
  EXPECT_EQ(cell_pixel(h, 5, 2, kStrokeX, kStrokeY), rgb(0, 0, 255));
  EXPECT_EQ(h.layer.screen.cell(5, 2).byte, 'A');
  // A full repaint (window exposed) shows the text again over the plane.
  InputEvent expose;
  expose.kind = InputEvent::Expose;
  // Due one millisecond ahead, so the single pump below delivers it.
  h.backend.add_event(h.backend.elapsed() + 1, expose);
  h.layer.pump();
  EXPECT_EQ(cell_pixel(h, 5, 2, kStrokeX, kStrokeY), kWhite);
  EXPECT_EQ(cell_pixel(h, 5, 2, kGapX, kGapY), rgb(0, 0, 255));
}

TEST(TextOverGraphics, ACircleOfRadiusEightEnclosesTheCharacterAtColumn35Row20) {
  Headless h;
  // The cell covers x 280..287 and, counted up from the bottom, y 54..71, so the centre (284, 63)
  // lies inside it.
  h.layer.set_cursor(35, 20);
  h.layer.print_text("A", Ending::none);
  h.layer.draw_ellipse(284, 63, 8, 15, 1, false);
  // The ring's pixels lie around the cell; the glyph strokes are untouched.
  EXPECT_EQ(cell_pixel(h, 35, 20, kStrokeX, kStrokeY), kWhite);
  // The ring reaches 8 pixels to the left and up but 7 to the right and down: 284 - 8 = 276 and
  // 284 + 7 = 291, 63 + 8 = 71 and 63 - 7 = 56.
  EXPECT_EQ(h.at(276, 63), kWhite);  // left end of the ring, in the cell's column 0
  EXPECT_EQ(h.at(291, 63), kWhite);  // right end
  EXPECT_EQ(h.at(284, 71), kWhite);  // top
  EXPECT_EQ(h.at(284, 56), kWhite);  // bottom
  EXPECT_EQ(h.at(284, 72), kBlack);
}

TEST(Clearing, TextOnlyKeepsTheDrawingsAndAllRemovesEverything) {
  Headless h;
  h.layer.fill_box(0, 0, 100, 100, 5);
  // Row 23 is the bottom one, y 0..17 of the plane, so these letters stand on the red box.
  h.layer.set_cursor(0, 23);
  h.layer.print_text("AAAA", Ending::none);
  // Moves the cursor off the origin, so that the clear can be seen to bring it back.
  h.layer.set_cursor(3, 4);
  h.layer.clear_screen(ClearMode::text_only);
  EXPECT_EQ(h.layer.screen.cursor_column, 0);
  EXPECT_EQ(h.layer.screen.cursor_row, 0);
  EXPECT_EQ(row_text(h, 23), std::string(80, ' '));
  // Where a stroke of the A was, the box shows again.
  EXPECT_EQ(cell_pixel(h, 0, 23, kStrokeX, kStrokeY), kRed);
  // A reversed colour, so that a clear which painted its blanks as ordinary spaces would leave
  // green cells.
  h.layer.set_text_colour(12);
  h.layer.clear_screen(ClearMode::all);
  EXPECT_EQ(h.at(50, 50), kBlack);
  EXPECT_EQ(h.layer.screen.cell(40, 10).colour, 12) << "blank cells carry the current colour";
  EXPECT_EQ(cell_pixel(h, 40, 10, 3, 3), kBlack) << "but a clear paints no reversed cells";
}

TEST(TextOutput, DoubleByteCharactersTakeTwoCellsAndWrapAtColumn79) {
  Headless h;
  h.layer.set_cursor(70, 1);
  h.layer.print_text("XXXXXXXXXX", Ending::none);  // columns 70..79
  h.layer.set_cursor(0, 2);
  // The dashes fill columns 0..78 and leave one free cell, too little for the character that
  // follows. It moves whole to row 3, and column 79 stays blank.
  h.layer.print_text(std::string(79, '-'), Ending::none);
  h.layer.print_text(to_cp932("メ"), Ending::new_line);
  EXPECT_EQ(row_text(h, 2), std::string(79, '-') + " ");
  EXPECT_EQ(row_text(h, 3).substr(0, 5), "メ  ");
  EXPECT_EQ(h.layer.screen.cursor_row, 4);
  h.layer.set_cursor(0, 5);
  h.layer.print_text(to_cp932(" Coin＝3 "), Ending::new_line);
  EXPECT_EQ(row_text(h, 5).substr(0, 10), " Coin＝3 ") << "the full-width sign takes two columns";
  // The space is column 0, Coin 1..4, the sign 5 and 6, the digit 7, and so the last space is 8.
  EXPECT_EQ(h.layer.screen.cell(8, 5).byte, ' ');
}

TEST(TextOutput, AFullRowThenNewLineMovesDownOnlyOnce) {
  Headless h;
  // After column 79 the wrap is put off until another character comes. The new line takes its
  // place, so the cursor lands on row 1, not 2.
  h.layer.print_text(std::string(80, 'a'), Ending::new_line);
  EXPECT_EQ(h.layer.screen.cursor_row, 1);
  EXPECT_EQ(h.layer.screen.cursor_column, 0);
  // Here a character does follow: 80 fill row 1 and the 81st opens row 2.
  h.layer.print_text(std::string(81, 'b'), Ending::none);
  EXPECT_EQ(h.layer.screen.cursor_row, 2);
  EXPECT_EQ(row_text(h, 2).substr(0, 2), "b ");
}

TEST(TextOutput, ANewLineFromRow23ScrollsTextAndItsImageUp) {
  Headless h;
  h.layer.fill_box(0, 0, 639, 431, 5);
  h.layer.set_cursor(0, 0);
  h.layer.print_text("top", Ending::none);
  h.layer.set_cursor(0, 22);
  h.layer.print_text("A", Ending::none);
  h.layer.set_cursor(0, 23);
  // The last line is printed reversed, so the scroll has to carry a cell's colour along with its
  // character.
  h.layer.set_text_colour(15);
  h.layer.print_text("B", Ending::new_line);
  // The cursor was on the last row already, so it stays there while the text moves up by one.
  EXPECT_EQ(h.layer.screen.cursor_row, 23);
  EXPECT_EQ(h.layer.screen.cursor_column, 0);
  EXPECT_EQ(row_text(h, 0).substr(0, 3), "   ") << "row 0 is lost";
  EXPECT_EQ(row_text(h, 21)[0], 'A');
  EXPECT_EQ(row_text(h, 22)[0], 'B');
  EXPECT_EQ(row_text(h, 23), std::string(80, ' '));
  EXPECT_EQ(cell_pixel(h, 0, 21, kStrokeX, kStrokeY), kWhite);
  EXPECT_EQ(cell_pixel(h, 0, 22, kGapX, kGapY), kWhite) << "the reversed cell moved up";
  // The current colour is still 15, yet the new row is not filled with white.
  EXPECT_EQ(cell_pixel(h, 0, 23, kGapX, kGapY), kRed) << "the new bottom row shows the plane";
}

// A field is as wide as its run of # signs, with the number set to the right. The minus sign uses
// one place: -3 fits in ##, but -12 needs three and comes out whole behind a %.
TEST(FormattedOutput, FieldsRoundAwayFromZeroAndOverflowWithPercent) {
  struct Case {
    const char* picture;
    double value;
    const char* printed;
  } cases[] = {
      {"Time ####", 100, "Time  100"}, {"####", 57, "  57"}, {"##", 7, " 7"},      {"##", -3, "-3"},
      {"##", 2.5, " 3"},               {"##", -2.5, "-3"},   {"##", 123, "%123"},  {"##", -12, "%-12"},
      {"## ", 12, "12 "},              {"##", 0.4, " 0"},    {"####", 99.49, "  99"},
      {" Coin＝# ", 3, " Coin＝3 "},
  };
  for (const Case& c : cases) {
    Headless h;
    h.layer.set_cursor(0, 4);
    h.layer.print_formatted(to_cp932(c.picture), {c.value});
    std::string expect = c.printed;
    // One more character than expected is compared, to show that nothing was printed after the
    // field.
    EXPECT_EQ(row_text(h, 4).substr(0, expect.size() + 1), expect + " ") << c.picture << " " << c.value;
    EXPECT_EQ(h.layer.screen.cursor_row, 5);
    EXPECT_EQ(h.layer.screen.cursor_column, 0);
  }
}

TEST(FormattedOutput, TextAfterTheLastFieldPrintsAndTheRestIsDropped) {
  Headless h;
  // The picture has three fields for two values: output stops at the third, and not even its blank
  // is printed.
  h.layer.print_formatted("a# b# c#", {1, 2});
  EXPECT_EQ(row_text(h, 0).substr(0, 9), "a1 b2 c  ") << "the text up to the next field prints";
  h.layer.set_cursor(0, 3);
  // One field for two values: the picture starts over on the same line, its closing > included.
  h.layer.print_formatted("<#>", {1, 2});  // the picture is used again
  EXPECT_EQ(row_text(h, 3).substr(0, 7), "<1><2> ");
}

TEST(TextOutput, PrintingOverHalfADoubleByteCharacterForgetsTheOtherHalf) {
  Headless h;
  // The four characters take columns 0..7, two each.
  h.layer.print_text(to_cp932("メニュー"), Ending::none);
  h.layer.set_cursor(1, 0);
  h.layer.print_text("a", Ending::none);  // over the trail half of メ
  h.layer.set_cursor(2, 0);
  h.layer.print_text("b", Ending::none);  // over the lead half of ニ
  // The lost halves in columns 0 and 3 read as spaces, and the characters from column 4 on are
  // untouched.
  EXPECT_EQ(row_text(h, 0).substr(0, 10), " ab ュー");
  InputEvent expose;
  expose.kind = InputEvent::Expose;
  // The stored cells are painted afresh, so half a glyph still remembered in column 0 would show
  // up now.
  h.backend.add_event(h.backend.elapsed() + 1, expose);
  h.layer.pump();
  for (int y = 0; y < 18; ++y)
    for (int x = 0; x < 8; ++x) ASSERT_EQ(cell_pixel(h, 0, 0, x, y), kBlack) << "a repaint shows the orphan as blank";
}

TEST(TextOutput, ADoubleByteCharacterWithANarrowGlyphIsCentredInItsTwoCells) {
  Headless h;
  h.layer.print_text(to_cp932("Α"), Ending::none);  // Greek capital alpha: an 8-wide glyph, as "A"
  EXPECT_EQ(h.layer.screen.cursor_column, 2);
  // Both start outside the range scanned, so a glyph with no white pixel fails the two checks
  // below.
  int left = 16, right = -1;
  for (int y = 0; y < 18; ++y)
    for (int x = 0; x < 16; ++x)
      if (h.layer.screen.screen_pixel(x, y) == kWhite) left = std::min(left, x), right = std::max(right, x);
  // "A" has strokes in its columns 1..6; shifted by 4 they stand in 5..10.
  EXPECT_EQ(left, 5);
  EXPECT_EQ(right, 10);
}
