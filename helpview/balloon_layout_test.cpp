// Tables for the help balloon's geometry and paragraph layout.
#include "helpview/balloon_layout.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace qm::balloon {

// Readable failure messages for the geometry types.
void PrintTo(Point p, std::ostream* os) { *os << "(" << p.x << ", " << p.y << ")"; }
// The test framework finds these overloads by argument-dependent lookup, so they stand in the
// namespace of the types they print and outside the unnamed namespace below, where that lookup
// would miss them.
void PrintTo(Size s, std::ostream* os) { *os << s.width << " x " << s.height; }
void PrintTo(const Rect& r, std::ostream* os) {
  *os << "(" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << ")";
}

namespace {

// Starts at the origin with halves at x = 960 and y = 540; the expected quadrants and shifts below
// are worked out from these numbers.
const Rect kDesktop{0, 0, 1920, 1080};

TEST(BalloonLayout, FontHeightFollowsSizeBase) {
  struct Case { int base; int height; };
  // 99 / 8 = 12.375 rounds down to 12, while 100 / 8 = 12.5 and 140 / 8 = 17.5 round up; the sign
  // is applied after rounding, so the half moves away from zero.
  const Case cases[] = {{96, -12}, {99, -12}, {100, -13}, {140, -18}, {0, 0}};
  for (const Case& c : cases) EXPECT_EQ(FontHeight(c.base), c.height) << c.base;
}

TEST(BalloonLayout, SizeAddsBorderAndTailAndKeepsMinimumWidth) {
  struct Case { Size title; Size body; Size balloon; };
  // Height is both blocks plus the gap of 8, two borders of 8 and the tail of 20. The second row
  // gives 26 + 37 + 8 + 16 + 20 = 107, and the empty row still keeps gap, borders and tail: 8 + 16
  // + 20 = 44.
  const Case cases[] = {
      {{0, 0}, {0, 0}, {96, 44}},         // empty texts: at least 96 wide
      {{50, 26}, {300, 37}, {316, 107}},  // the wider block decides the width
      {{80, 10}, {0, 5}, {96, 59}},       // 80 + 16 is exactly the minimum
      {{81, 10}, {0, 5}, {97, 59}},
  };
  for (const Case& c : cases) {
    const Size content = ContentSize(c.title, c.body);
    // The gap is part of the content height even when a block is empty, so it is checked apart
    // from the window size.
    EXPECT_EQ(content.height, c.title.height + c.body.height + 8);
    EXPECT_EQ(BalloonSize(content), c.balloon) << c.title.width << "x" << c.body.width;
  }
}

TEST(BalloonLayout, QuadrantFromScreenHalves) {
  struct Case { Point anchor; int quadrant; };
  const Case cases[] = {
      {{1500, 100}, 0}, {{100, 100}, 1}, {{1500, 900}, 2}, {{100, 900}, 3},
      {{959, 539}, 1},  // just left of and above the middle
      {{960, 540}, 2},  // the middle itself counts as right and lower
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Quadrant(c.anchor, kDesktop), c.quadrant) << c.anchor.x << "," << c.anchor.y;
  }
  EXPECT_TRUE(TailOnTop(0));
  EXPECT_TRUE(TailOnTop(1));
  EXPECT_FALSE(TailOnTop(2));
  EXPECT_FALSE(TailOnTop(3));
}

TEST(BalloonLayout, OutlinePerQuadrant) {
  // 120 x 100: t = 40.
  struct Case { int quadrant; Rect body; Point tail[3]; };
  // t is a third of the width. In the right half the tip is at 2t + 20 = 100, in the left half at
  // t - 20 = 20, so the balloon extends toward the middle of the screen. The tail's base lies a
  // pixel or two inside the body (row 21 with the body from 20, row 78 with the body to 80), so
  // the two shapes overlap when joined into one region.
  const Case cases[] = {
      {0, {0, 20, 120, 100}, {{80, 21}, {100, 1}, {100, 21}}},
      {1, {0, 20, 120, 100}, {{40, 21}, {20, 1}, {20, 21}}},
      {2, {0, 0, 120, 80}, {{100, 78}, {100, 98}, {80, 78}}},
      {3, {0, 0, 120, 80}, {{20, 78}, {20, 98}, {40, 78}}},
  };
  const Point anchor{900, 500};  // far from every edge: no shift
  for (const Case& c : cases) {
    const Placement p = PlaceBalloon({120, 100}, c.quadrant, anchor, kDesktop);
    EXPECT_EQ(p.body, c.body) << c.quadrant;
    for (int i = 0; i < 3; ++i) EXPECT_EQ(p.tail[i], c.tail[i]) << c.quadrant << " vertex " << i;
    // Tail points are window coordinates, so adding the window's origin must give back the anchor
    // on both axes as long as no shift took place.
    EXPECT_EQ(p.window.left + p.tail[1].x, anchor.x) << c.quadrant;
    EXPECT_EQ(p.window.top + p.tail[1].y, anchor.y) << c.quadrant;
    EXPECT_EQ(p.window.right - p.window.left, 120);
    EXPECT_EQ(p.window.bottom - p.window.top, 100);
  }
}

TEST(BalloonLayout, LowerRightPutsTailAtBottomAndClientBelowBorder) {
  const Point anchor{1500, 900};
  const int q = Quadrant(anchor, kDesktop);
  ASSERT_EQ(q, 2);
  const Placement p = PlaceBalloon({120, 100}, q, anchor, kDesktop);
  EXPECT_EQ(p.tail[1], (Point{2 * 40 + 20, 100 - 2}));
  // The origin is the anchor minus the tip: 1500 - 100 = 1400 and 900 - 98 = 802.
  EXPECT_EQ(p.window, (Rect{1400, 802, 1520, 902}));
  const Rect client = ClientFromWindow({0, 0, 120, 100}, q);
  // The bottom gives up border and tail, 100 - 8 - 20 = 72, while the top gives up just the
  // border.
  EXPECT_EQ(client, (Rect{8, 8, 112, 72}));
}

TEST(BalloonLayout, ClampToScreenMovesOnlyTheTip) {
  struct Case {
    const char* what;
    Size size;
    int quadrant;
    Point anchor;
    Rect window;
    Point tip;
  };
  // Left edge traced: x = 10 - 12 = -2, so the window moves right by 2 and the tip left by 2, to
  // 10. Bottom edge: y = 1079 - 98 = 981 would end at 1081, so the window moves up by 1 while the
  // tip keeps row 98.
  const Case cases[] = {
      // 10 pixels from the left edge: t = 32, tip at 12 would put x at -2.
      {"left edge", {96, 60}, 1, {10, 100}, {0, 99, 96, 159}, {10, 1}},
      // t = 50, tip at 120: x 1795 + 150 passes 1920 by 25.
      {"right edge", {150, 60}, 0, {1915, 100}, {1770, 99, 1920, 159}, {145, 1}},
      // Exactly touching the right edge also counts as passing it.
      {"right edge touching", {150, 60}, 0, {1890, 100}, {1770, 99, 1920, 159}, {120, 1}},
      // Vertical shifts leave the tip where it is.
      {"top edge", {96, 60}, 1, {100, 0}, {88, 0, 184, 60}, {12, 1}},
      {"bottom edge", {120, 100}, 2, {1500, 1079}, {1400, 980, 1520, 1080}, {100, 98}},
  };
  for (const Case& c : cases) {
    const Placement p = PlaceBalloon(c.size, c.quadrant, c.anchor, kDesktop);
    EXPECT_EQ(p.window, c.window) << c.what;
    EXPECT_EQ(p.tail[1], c.tip) << c.what;
    // The same size and quadrant at an anchor where nothing shifts serves as the reference: the
    // tail's base and the body must not depend on the clamping.
    const Placement unshifted = PlaceBalloon(c.size, c.quadrant, {900, 500}, kDesktop);
    EXPECT_EQ(p.tail[0], unshifted.tail[0]) << c.what;
    EXPECT_EQ(p.tail[2], unshifted.tail[2]) << c.what;
    EXPECT_EQ(p.body, unshifted.body) << c.what;
  }
}

// Sweeps anchors over both halves and all edges. The width of 160 gives t = 53 by integer
// division, so at x = 1918 the tip starts at 126, the window moves left by 32 and the tip ends at
// 158. Rows 539 and 540 lie on either side of the change of tail side.
TEST(BalloonLayout, PlacementStaysOnScreenAndPointsAtAnchorX) {
  const Size size{160, 90};
  for (int x = 0; x < kDesktop.right; x += 7) {
    for (int y : {0, 1, 300, 539, 540, 1000, 1079}) {
      const Point anchor{x, y};
      const Placement p = PlaceBalloon(size, Quadrant(anchor, kDesktop), anchor, kDesktop);
      ASSERT_GE(p.window.left, 0) << x << "," << y;
      ASSERT_LE(p.window.right, kDesktop.right) << x << "," << y;
      ASSERT_GE(p.window.top, 0) << x << "," << y;
      ASSERT_LE(p.window.bottom, kDesktop.bottom) << x << "," << y;
      // Checked for x alone, because a vertical shift does not move the tip and the anchor's row
      // may then be missed by a few pixels.
      ASSERT_EQ(p.window.left + p.tail[1].x, x) << x << "," << y;
    }
  }
}

TEST(BalloonLayout, ClientShrinksByBorderAndTail) {
  struct Case { Rect proposed; int quadrant; Rect client; };
  // With the tail on top the client starts at 8 + 20 = 28. In the 10 x 10 window the right edge
  // would fall at 2, left of 8, so it is raised to the left edge and the client is empty. The
  // window is created with size zero, so such proposals do occur.
  const Case cases[] = {
      {{0, 0, 120, 100}, 0, {8, 28, 112, 92}},
      {{0, 0, 120, 100}, 1, {8, 28, 112, 92}},
      {{0, 0, 120, 100}, 3, {8, 8, 112, 72}},
      {{300, 200, 420, 300}, 2, {308, 208, 412, 272}},
      {{0, 0, 10, 10}, 0, {8, 28, 8, 28}},  // never inverted
      {{0, 0, 0, 0}, 2, {8, 8, 8, 8}},
  };
  for (const Case& c : cases) EXPECT_EQ(ClientFromWindow(c.proposed, c.quadrant), c.client);
}

TEST(BalloonLayout, HoverAndClickRectangles) {
  const Rect client{0, 0, 100, 50};
  // The wide margin of 40 is on the tail's side, giving the mouse room on the way between the icon
  // and the balloon; it changes from top to bottom with the quadrant.
  EXPECT_EQ(HoverRect(client, 0), (Rect{-15, -40, 115, 70}));
  EXPECT_EQ(HoverRect(client, 1), (Rect{-15, -40, 115, 70}));
  EXPECT_EQ(HoverRect(client, 2), (Rect{-15, -20, 115, 90}));
  EXPECT_EQ(HoverRect(client, 3), (Rect{-15, -20, 115, 90}));
  EXPECT_EQ(ClickRect(client), (Rect{-8, -10, 108, 56}));

  struct Case { Point p; bool inside; };
  const Rect r{-15, -40, 115, 70};
  // Left and top edges belong to the rectangle, right and bottom do not: 114 is the last column
  // inside and 115 the first outside.
  const Case cases[] = {{{-15, -40}, true}, {{114, 69}, true}, {{115, 0}, false},
                        {{0, 70}, false},   {{-16, 0}, false}, {{0, -41}, false}};
  for (const Case& c : cases) EXPECT_EQ(Contains(r, c.p), c.inside) << c.p.x << "," << c.p.y;
}

TEST(BalloonLayout, LightShadePerChannel) {
  struct Case { std::uint32_t back; std::uint32_t light; };
  // Blue of the dark scheme: 0x69 = 105, 105 / 3 + 170 = 205 = 0xCD. Integer division drops the
  // remainder, so 1 and 2 give 170 like 0. The largest channel gives 85 + 170 = 255, so no channel
  // carries into its neighbour.
  const Case cases[] = {
      {0x692728, 0xCDB7B7},  // dark scheme: RGB(183, 183, 205)
      {0xDEDEDE, 0xF4F4F4},  // light scheme: RGB(244, 244, 244)
      {0x000000, 0xAAAAAA},
      {0xFFFFFF, 0xFFFFFF},
      {0x010203, 0xAAAAAB},
  };
  for (const Case& c : cases) EXPECT_EQ(LightShade(c.back), c.light) << std::hex << c.back;
}

TEST(BalloonLayout, TitleBlockAndIconAnchor) {
  // The client does not start at zero, so a missing offset would show: the text begins 5 below the
  // top (4 + 5 = 9) and the separator lies one block height below it (4 + 26 = 30).
  const TitleLayout t = LayoutTitle({3, 4, 203, 104}, {50, 16});
  EXPECT_EQ(t.textBox, (Rect{3, 9, 203, 35}));
  EXPECT_EQ(t.separatorY, 30);
  EXPECT_EQ(t.size, (Size{50, 26}));

  // The centre of rows 1 to 22 is 11.5, cut to 11, which gives 200 + 11 = 211.
  EXPECT_EQ(IconAnchor({100, 200}, {0, 1, 14, 22}), (Point{107, 211}));
  EXPECT_EQ(IconAnchor({100, 200}, {3, 4, 8, 9}), (Point{105, 206}));
  EXPECT_EQ(IconAnchor({-50, 0}, {0, 0, 0, 0}), (Point{-50, 0}));
}

// The pieces of every line cut from `paragraph`, "|" between pieces, icon
// pieces in brackets.
std::vector<std::string> CutAll(std::string paragraph, int lineBytes = kLineBytes) {
  std::vector<std::string> lines;
  for (;;) {
    // TakeLine removes what it returns from the paragraph, which is why CutAll takes its argument
    // by value; an empty result is the loop's single exit.
    const std::vector<Piece> pieces = TakeLine(paragraph, lineBytes);
    if (pieces.empty()) break;
    std::string line;
    for (const Piece& p : pieces) {
      if (!line.empty()) line += "|";
      line += p.icon ? "[" + p.bytes + "]" : p.bytes;
    }
    lines.push_back(line);
  }
  // The loop also stops on a character too wide for the limit, so any remainder is reported here
  // instead of being lost silently.
  EXPECT_TRUE(paragraph.empty()) << "left over: " << paragraph;
  return lines;
}

TEST(BalloonLayout, TakeLineCutsByBytes) {
  const std::string x46(46, 'x');
  const std::string x49(49, 'x');
  const std::string x48(48, 'x');
  struct Case {
    const char* what;
    std::string paragraph;
    std::vector<std::string> lines;
  };
  // The byte counts assume that the Chinese literals are compiled as GBK, two bytes each: 48 + 2
  // fills a line exactly, while after 49 bytes the character would need byte 51 and moves on
  // whole. A token's closing backslash is consumed without appearing in any piece, and a token
  // without one runs to the end of the paragraph.
  const Case cases[] = {
      {"two characters", "    ab", {"    ab"}},
      {"60 characters", "    " + std::string(60, 'x'), {"    " + x46, std::string(14, 'x')}},
      {"lead byte at byte 50 moves", x49 + "国y", {x49, "国y"}},
      {"trail byte at byte 50 stays", x48 + "国y", {x48 + "国", "y"}},
      {"icon token", "    甲\\iconhelp\\乙", {"    甲|[\\iconhelp]|乙"}},
      {"other backslash is text", "a\\b\\ic", {"a\\b\\ic"}},
      {"icon without closing backslash", "a\\iconhelp", {"a|[\\iconhelp]"}},
      {"icon first", "\\icon\\b", {"[\\icon]|b"}},
      // 0x81 0x5C is one character whose trail byte looks like a backslash.
      {"trail backslash is no token", "\x81\\icon", {"\x81\\icon"}},
      {"icon cut by the line limit", x46 + "\\iconabcdef", {x46 + "|[\\icon]", "abcdef"}},
      {"empty", "", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(CutAll(c.paragraph), c.lines) << c.what;
}

TEST(BalloonLayout, TakeLineLeavesTheRest) {
  std::string paragraph = std::string(49, 'a') + "国国";
  const std::vector<Piece> pieces = TakeLine(paragraph, kLineBytes);
  ASSERT_EQ(pieces.size(), 1u);
  EXPECT_EQ(pieces[0].bytes, std::string(49, 'a'));
  // The rest must begin with a whole character; starting at a trail byte would shift the pairing
  // of all bytes after it.
  EXPECT_EQ(paragraph, "国国");
  // A double-byte character that cannot fit on any line ends the cutting.
  std::string narrow = "国";
  // No pieces and an unchanged paragraph tell a caller to stop; repeating the call would never
  // make progress.
  EXPECT_TRUE(TakeLine(narrow, 1).empty());
  EXPECT_EQ(narrow, "国");
}

// In the first case byte 0 pairs with the E, "NDING" fills bytes 2 to 6 and x is byte 7, so the
// real marker starts at 8. The literal is split because E is a hexadecimal digit and would
// otherwise be read as part of the escape.
TEST(BalloonLayout, MarkerIsFoundOnCharacterBoundaries) {
  // 0x81 'E' is one character: the "ENDING" starting at its trail byte is
  // not a marker.
  EXPECT_EQ(FindOnBoundary("\x81" "ENDINGxENDING", "ENDING"), 8u);
  EXPECT_EQ(FindOnBoundary("abENDING", "ENDING"), 2u);
  EXPECT_EQ(FindOnBoundary("abENDIN", "ENDING"), std::string_view::npos);
}

// Six pixels per byte: a full-width character is 12 wide, 12 high.
int MeasureSixPerByte(std::string_view text) { return static_cast<int>(text.size()) * 6; }

BodyLayout Body(std::string_view text) {
  // The character size and the measuring function must agree: two bytes at 6 pixels make one
  // character 12 wide.
  return LayoutBody(text, {10, 20, 500, 600}, 30, {12, 12}, kLineBytes, MeasureSixPerByte);
}

TEST(BalloonLayout, BodyLinesAndBoxes) {
  // Line width 50 x 12 / 2 = 300, line height 12 x 16 / 12 = 16; lines start
  // at client top 20 + 30.
  const BodyLayout b = Body("abENDING" + std::string(60, 'x') + "ENDINGnot shown");
  // Line one is the first paragraph; the second has 4 + 60 = 64 bytes and is cut into 50 and 14.
  // The indent is added once per paragraph, so its continuation line has none.
  ASSERT_EQ(b.lines, 3);
  EXPECT_EQ(b.size, (Size{300, 48}));
  ASSERT_EQ(b.pieces.size(), 3u);
  EXPECT_EQ(b.pieces[0].bytes, "    ab");
  EXPECT_EQ(b.pieces[0].box, (Rect{10, 50, 310, 66}));
  EXPECT_EQ(b.pieces[1].bytes, "    " + std::string(46, 'x'));
  EXPECT_EQ(b.pieces[1].box, (Rect{10, 66, 310, 82}));
  EXPECT_EQ(b.pieces[2].bytes, std::string(14, 'x'));
  EXPECT_EQ(b.pieces[2].box, (Rect{10, 82, 310, 98}));
}

TEST(BalloonLayout, BodyIconTakesNoRoom) {
  const BodyLayout b = Body("甲\\iconhelp\\乙ENDING");
  ASSERT_EQ(b.lines, 1);
  ASSERT_EQ(b.pieces.size(), 2u);
  EXPECT_EQ(b.pieces[0].bytes, "    甲");
  EXPECT_EQ(b.pieces[0].box.left, 10);
  EXPECT_EQ(b.pieces[1].bytes, "乙");
  // The icon's bytes are not measured: the second text starts after the 6 bytes of indent and
  // first character, at 10 + 36 = 46, and its box still ends at the line's right edge.
  EXPECT_EQ(b.pieces[1].box, (Rect{10 + 6 * 6, 50, 310, 66}));
}

TEST(BalloonLayout, BodyParagraphCountAndEmptyCases) {
  std::string many;
  // One paragraph above the limit: p20 is dropped and p19 is the last one laid out.
  for (int i = 0; i < 21; ++i) many += "p" + std::to_string(i) + "ENDING";
  const BodyLayout b = Body(many);
  EXPECT_EQ(b.lines, 20);
  ASSERT_EQ(b.pieces.size(), 20u);
  EXPECT_EQ(b.pieces.back().bytes, "    p19");

  struct Case { const char* what; std::string text; Size size; };
  // A marker at the very start ends the layout with no width at all, even though a paragraph
  // follows it. Text without a marker has no paragraph to show but keeps the line width of 300.
  const Case cases[] = {
      {"begins with the marker", "ENDINGabENDING", {0, 0}},
      {"no marker", "初始平均股价", {300, 0}},
  };
  for (const Case& c : cases) {
    const BodyLayout e = Body(c.text);
    EXPECT_EQ(e.size, c.size) << c.what;
    EXPECT_EQ(e.lines, 0) << c.what;
    EXPECT_TRUE(e.pieces.empty()) << c.what;
  }
  // Unlike a leading marker, an empty paragraph after another one still takes a line of its own.
  const BodyLayout empty = Body("xxENDINGENDING");
  EXPECT_EQ(empty.lines, 2);
  ASSERT_EQ(empty.pieces.size(), 2u);
  EXPECT_EQ(empty.pieces[1].bytes, "    ");  // an empty paragraph is its indent
}

TEST(BalloonLayout, BodyLineSizeFollowsFont) {
  struct Case { Size wideChar; int lineBytes; Size size; };
  // The width multiplies before halving: 13 x 51 / 2 = 331, where halving 51 first would give 325.
  // The height is cut the same way: 17 x 4 / 3 = 22.
  const Case cases[] = {{{12, 12}, 50, {300, 16}}, {{16, 17}, 50, {400, 22}}, {{13, 13}, 51, {331, 17}}};
  for (const Case& c : cases) {
    // A single short paragraph makes one line, so the body's height equals the line height; the
    // empty client rectangle shows that the size does not depend on it.
    const BodyLayout b = LayoutBody("aENDING", {}, 0, c.wideChar, c.lineBytes, MeasureSixPerByte);
    EXPECT_EQ(b.size, c.size) << c.wideChar.width;
  }
}

}  // namespace
}  // namespace qm::balloon
