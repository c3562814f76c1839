// The parameter bar's row from measured text widths, its hit areas, and the
// conversions between the fields' texts and the parameters.
#include "avgprice/param_bar_layout.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

namespace qm {
namespace {

std::string Show(const LayerRect& r) {
  return "(" + std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) +
         "," + std::to_string(r.bottom) + ")";
}

TEST(ParamBarLayout, IconSitsBelowTheBarsTopAndReachesItsBottom) {
  EXPECT_EQ(Show(HelpIconRect(0, 1, 14, 16)), Show({0, 2, 14, 16}));
  EXPECT_EQ(Show(HelpIconRect(40, 101, 14, 116)), Show({40, 102, 54, 116}));
}

TEST(ParamBarLayout, ItemsFollowEachOtherWithTheirGaps) {
  const LayerRect icon = HelpIconRect(0, 1, 14, 16);
  BarTextWidths widths;
  widths.name = 48;
  widths.value = 30;
  widths.dateLabel = 100;
  widths.priceLabel = 90;
  widths.changeLabel = 105;
  const struct {
    int dpi;
    ParamBarItems items;
  } cases[] = {
      {96,
       {{17, 2, 65, 16},
        {70, 2, 100, 16},
        {120, 2, 220, 16},
        {230, 2, 330, 16},
        {340, 2, 430, 16},
        {435, 2, 485, 16},
        {495, 2, 600, 16},
        {605, 2, 655, 16},
        {665, 2, 725, 16}}},
      {120,
       {{17, 2, 65, 16},
        {70, 2, 100, 16},
        {120, 2, 220, 16},
        {230, 2, 355, 16},  // picker 125
        {365, 2, 455, 16},
        {460, 2, 522, 16},  // edit 62 (6000 / 96 truncated)
        {532, 2, 637, 16},
        {642, 2, 704, 16},
        {714, 2, 789, 16}}},  // button 75
      {144,
       {{17, 2, 65, 16},
        {70, 2, 100, 16},
        {120, 2, 220, 16},
        {230, 2, 380, 16},
        {390, 2, 480, 16},
        {485, 2, 560, 16},
        {570, 2, 675, 16},
        {680, 2, 755, 16},
        {765, 2, 855, 16}}},
  };
  for (const auto& c : cases) {
    const ParamBarItems got = LayOutParamBar(icon, widths, c.dpi);
    const LayerRect* g = &got.name;
    const LayerRect* e = &c.items.name;
    for (int i = 0; i < 9; ++i) EXPECT_EQ(Show(g[i]), Show(e[i])) << "item " << i << " at " << c.dpi;
  }
}

TEST(ParamBarLayout, RowWithoutAnIconHasNoHeight) {
  // An icon that failed to load leaves its rectangle empty; the row then
  // starts after the gap at column 0 and has no height.
  const ParamBarItems items = LayOutParamBar({0, 0, 0, 0}, BarTextWidths{}, 96);
  EXPECT_EQ(Show(items.name), Show({3, 0, 3, 0}));
  EXPECT_EQ(items.button.bottom - items.button.top, 0);
}

TEST(ParamBarLayout, ButtonFrameIsOnePixelAroundTheButton) {
  const auto edges = ButtonFrameEdges({665, 2, 725, 16});
  EXPECT_EQ(Show(edges[0]), Show({665, 2, 724, 3}));    // top
  EXPECT_EQ(Show(edges[1]), Show({665, 2, 666, 15}));   // left
  EXPECT_EQ(Show(edges[2]), Show({724, 2, 725, 16}));   // right
  EXPECT_EQ(Show(edges[3]), Show({665, 15, 725, 16}));  // bottom
}

TEST(ParamBarLayout, ClicksHitTheIconAndTheButtonHalfOpen) {
  const LayerRect icon{0, 2, 14, 16};
  const LayerRect button{665, 2, 725, 16};
  const struct {
    int x, y;
    BarHit hit;
  } cases[] = {
      {665, 2, BarHit::kRecalculate},  {724, 15, BarHit::kRecalculate}, {725, 2, BarHit::kNone},
      {665, 16, BarHit::kNone},        {664, 8, BarHit::kNone},         {665, 1, BarHit::kNone},
      {0, 2, BarHit::kHelp},           {13, 15, BarHit::kHelp},         {14, 8, BarHit::kNone},
      {7, 16, BarHit::kNone},          {300, 8, BarHit::kNone},
  };
  for (const auto& c : cases)
    EXPECT_EQ(HitTestBar(icon, button, c.x, c.y), c.hit) << c.x << "," << c.y;
  // Before the first paint both areas are empty: nothing is hit.
  EXPECT_EQ(HitTestBar({}, {}, 0, 0), BarHit::kNone);
}

TEST(ParamBarLayout, SavedCoefficientsShowWithTwoDecimals) {
  EXPECT_EQ(FormatTwoDecimals(0.126f), "0.13");
  EXPECT_EQ(FormatTwoDecimals(2.0f), "2.00");
  EXPECT_EQ(FormatTwoDecimals(0.0f), "0.00");
  EXPECT_EQ(FormatTwoDecimals(-1.5f), "-1.50");
  EXPECT_EQ(FormatTwoDecimals(25.626f), "25.63");
}

TEST(ParamBarLayout, CoefficientsAreReadByTheRulesOfAtof) {
  const struct {
    const char* text;
    float value;
  } cases[] = {{"0.13", 0.13f}, {"2.00", 2.0f},   {"abc", 0.0f},     {"1e-1", 0.1f},
               {"", 0.0f},      {"  -0.25x", -0.25f}, {"+3.", 3.0f}, {"0.5", 0.5f}};
  for (const auto& c : cases) EXPECT_EQ(ParseCoefficient(c.text), c.value) << c.text;
}

TEST(ParamBarLayout, OnlyTextsThatAreWhollyANumberAreCoefficients) {
  using P = CoefficientProblem;
  const struct {
    const char* text;
    P problem;
    float value;  // when it is a number
  } cases[] = {
      {"0.5", P::kNone, 0.5f},         {"  -0.25 ", P::kNone, -0.25f},
      {"+3.", P::kNone, 3.0f},         {".5", P::kNone, 0.5f},
      {"-.5", P::kNone, -0.5f},        {"\t\n7\r", P::kNone, 7.0f},
      {"1e-1", P::kNone, 0.1f},        {"1E+2", P::kNone, 100.0f},
      {"-12345.6", P::kNone, -12345.6f}, {"150", P::kNone, 150.0f},
      // Full-width digits, point and signs, as a Chinese input method types them.
      {"\xA3\xB0\xA3\xAE\xA3\xB7", P::kNone, 0.7f},                // ０．７
      {"\xA3\xAD\xA3\xB1\xA3\xB2", P::kNone, -12.0f},              // －１２
      {"\xA3\xAB" "2.5", P::kNone, 2.5f},                          // ＋2.5
      {"1e\xA3\xAD\xA3\xB1", P::kNone, 0.1f},                      // 1e－１
      // Up to the largest float, and what rounds to it from above.
      {"3.4e38", P::kNone, 3.4e38f},   {"-3.4e38", P::kNone, -3.4e38f},
      {"3.4028235e38", P::kNone, std::numeric_limits<float>::max()},
      {"1e-50", P::kNone, 0.0f},       // too small for a float: 0, as atof and the cast give
      // A magnitude whose float is infinite, within the range of double
      // or beyond it.
      {"1e40", P::kTooLarge, 0},       {"1e400", P::kTooLarge, 0},
      {"-1e39", P::kTooLarge, 0},      {"3.5e38", P::kTooLarge, 0},
      {"3.4028236e38", P::kTooLarge, 0},  {" +1E+39 ", P::kTooLarge, 0},
      {"\xA3\xB1" "e" "\xA3\xB4\xA3\xB0", P::kTooLarge, 0},         // １e４０
      // What atof reads only in part is no number.
      {"0.6abc", P::kNotANumber, 0},   {"1e", P::kNotANumber, 0},
      {"1e+", P::kNotANumber, 0},      {"0x10", P::kNotANumber, 0},
      {"1 2", P::kNotANumber, 0},      {"1..2", P::kNotANumber, 0},
      {"--1", P::kNotANumber, 0},      {"+-1", P::kNotANumber, 0},
      {"abc", P::kNotANumber, 0},      {"-", P::kNotANumber, 0},
      {".", P::kNotANumber, 0},        {"-.", P::kNotANumber, 0},
      {"e5", P::kNotANumber, 0},       {"x0.5", P::kNotANumber, 0},
      {"inf", P::kNotANumber, 0},      {"nan", P::kNotANumber, 0},
      {"12%", P::kNotANumber, 0},      {"\xb9\xfa", P::kNotANumber, 0},
      {"\xA3\xB0\xA1\xA3\xA3\xB7", P::kNotANumber, 0},              // ０。７
      {"\xA3", P::kNotANumber, 0},     // a lead byte alone
      {"\x81\xA3\xB0", P::kNotANumber, 0},  // 0xA3 as a trail byte starts no digit
      {"1,5,0", P::kNotANumber, 0},    {",5", P::kNotANumber, 0},
      // A decimal comma gets its own tip.
      {"1,5", P::kComma, 0},           {"-0,25", P::kComma, 0},
      {"1,5e40", P::kComma, 0},  // the comma first, whatever the size
      {"", P::kEmpty, 0},              {"   ", P::kEmpty, 0},
  };
  for (const auto& c : cases) {
    float value = -99.0f;
    EXPECT_EQ(ReadCoefficientField(c.text, &value), c.problem) << '"' << c.text << '"';
    // A number is read as atof reads its ASCII form; a refused text leaves
    // the value alone.
    EXPECT_EQ(value, c.problem == P::kNone ? c.value : -99.0f) << '"' << c.text << '"';
  }
  // Every refusal has a tip, each problem its own; a number none.
  EXPECT_TRUE(CoefficientTipText(P::kNone).empty());
  EXPECT_FALSE(CoefficientTipText(P::kEmpty).empty());
  EXPECT_NE(CoefficientTipText(P::kComma), CoefficientTipText(P::kNotANumber));
  EXPECT_NE(CoefficientTipText(P::kEmpty), CoefficientTipText(P::kNotANumber));
  EXPECT_NE(CoefficientTipText(P::kTooLarge), CoefficientTipText(P::kNotANumber));
  // The tip of a number too large gives the limit.
  EXPECT_NE(CoefficientTipText(P::kTooLarge).find("3.4e38"), std::string::npos);
}

TEST(ParamBarLayout, TheInitialDateNoteSaysWhereTheDateLies) {
  // Data from 2015-01-05 to 2021-02-01.
  const struct {
    std::int32_t date, next;
    const char* note;
  } cases[] = {
      {20150110, 20150112, "初始平均股价日期 2015-01-10 不是交易日, 下一个交易日是 2015-01-12"},
      {120125, 20150105, "初始平均股价日期 0012-01-25 早于本板块的数据 (始于 2015-01-05)"},
      {20150104, 20150105, "初始平均股价日期 2015-01-04 早于本板块的数据 (始于 2015-01-05)"},
      {20210202, 0, "初始平均股价日期 2021-02-02 晚于本板块的数据 (止于 2021-02-01)"},
      {99991231, 0, "初始平均股价日期 9999-12-31 晚于本板块的数据 (止于 2021-02-01)"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(InitialDateNoteText(c.date, 20150105, 20210201, c.next), c.note) << c.date;
  EXPECT_EQ(InitialDateNoteText(20150110, 0, 0, 0), "初始平均股价日期 2015-01-10: 本板块没有交易日");
}

TEST(ParamBarLayout, FieldFontsLeaveAPixelAboveAndBelow) {
  // The fields' boxes at 96, 120, 144 and 192 dpi, and degenerate ones.
  const struct {
    int box, cell;
  } cases[] = {{14, 12}, {18, 16}, {22, 20}, {30, 28}, {3, 1}, {1, 1}, {0, 1}, {-4, 1}};
  for (const auto& c : cases) EXPECT_EQ(FieldFontCellHeight(c.box), c.cell) << c.box;
}

TEST(ParamBarLayout, EditFieldsAreCentredOnTheirTextsLine) {
  const struct {
    LayerRect box;
    int textHeight;
    LayerRect placed;
  } cases[] = {
      {{10, 2, 60, 16}, 14, {10, 2, 60, 16}},   // the text fills the box
      {{10, 2, 60, 16}, 13, {10, 2, 60, 16}},   // with its spare rows it still does
      {{10, 2, 60, 16}, 12, {10, 2, 60, 16}},
      {{10, 2, 60, 16}, 11, {10, 2, 60, 15}},   // 13 rows, the spare one below
      {{10, 2, 60, 32}, 15, {10, 8, 60, 25}},   // 192 dpi with a small font
      {{10, 2, 60, 32}, 0, {10, 2, 60, 32}},    // no measurement: the box
  };
  for (const auto& c : cases) {
    const LayerRect r = CentredFieldBox(c.box, c.textHeight);
    EXPECT_EQ(r.left, c.placed.left);
    EXPECT_EQ(r.top, c.placed.top) << c.textHeight;
    EXPECT_EQ(r.right, c.placed.right);
    EXPECT_EQ(r.bottom, c.placed.bottom) << c.textHeight;
  }
}

TEST(ParamBarLayout, DatesConvertToAndFromCalendarDays) {
  EXPECT_EQ(DateFromCalendar({2013, 5, 7}), 20130507);
  EXPECT_EQ(DateFromCalendar({0, 0, 0}), 0);
  const CalendarDate d = CalendarFromDate(20231229);
  EXPECT_EQ(d.year, 2023);
  EXPECT_EQ(d.month, 12);
  EXPECT_EQ(d.day, 29);
  EXPECT_EQ(DateFromCalendar(CalendarFromDate(19990101)), 19990101);
}

TEST(ParamBarLayout, TextsAreTheHostsBytes) {
  // GBK: two bytes per character.
  EXPECT_EQ(std::strlen(kBarNameText), 8u);
  EXPECT_EQ(std::string(kBarNameText), "\xC6\xBD\xBE\xF9\xB9\xC9\xBC\xDB");
  EXPECT_EQ(std::string(kRecalculateText), "\xD6\xD8\xD0\xC2\xBC\xC6\xCB\xE3");
  EXPECT_EQ(std::strlen(kDateLabelText), 17u);  // eight characters and the colon
}

}  // namespace
}  // namespace qm
