/*
 * Places the items of a one-row bar, tells which of them a point hits, and turns field text and
 * dates into values and messages. The layout runs from the icon's right edge: each item starts
 * where the one before it ended, so a wider text moves all that follow. Field text is normalised,
 * checked against a number grammar and only then converted; the resulting problem code selects the
 * tip shown to the user. Dates travel as one integer, year x 10000 + month x 100 + day. Nothing
 * here keeps state between calls.
 */
#include "avgprice/param_bar_layout.h"

#include <cmath>
#include <cstdio>

#include "avgprice/avg_price_layout.h"
#include "platform/number_parse.h"

namespace qm {
namespace {

// Added unscaled at every resolution; only the field and button widths below go through DpiScaled.
constexpr int kGapName = 3;
constexpr int kGapValue = 5;
constexpr int kGapDateLabel = 20;
constexpr int kGapItem = 10;
constexpr int kGapField = 5;

// Places items left to right on one row.
class RowCursor {
 public:
  RowCursor(int left, int top, int bottom) : left_(left), top_(top), bottom_(bottom) {}

  // The next item, `gap` after the previous one's right edge and `width` wide.
  LayerRect Place(int gap, int width) {
    // With left_ at 20, a gap of 3 and a width of 40 give columns 23 to 63, and the next gap
    // counts from 63.
    const int left = left_ + gap;
    left_ = left + width;
    return {left, top_, left_, bottom_};
  }

 private:
  int left_;
  int top_;
  int bottom_;
};

}  // namespace

LayerRect HelpIconRect(int x, int y, int iconWidth, int barBottom) {
  return {x, y + 1, x + iconWidth, barBottom};
}

ParamBarItems LayOutParamBar(const LayerRect& iconRect, const BarTextWidths& widths, int dpi) {
  // The calls to Place must stay in screen order, since each one moves the cursor.
  RowCursor row(iconRect.right, iconRect.top, iconRect.bottom);
  ParamBarItems items{};
  items.name = row.Place(kGapName, widths.name);
  items.value = row.Place(kGapValue, widths.value);
  items.dateLabel = row.Place(kGapDateLabel, widths.dateLabel);
  items.datePicker = row.Place(kGapItem, DpiScaled(kDatePickerWidth, dpi));
  items.priceLabel = row.Place(kGapItem, widths.priceLabel);
  items.priceEdit = row.Place(kGapField, DpiScaled(kCoefEditWidth, dpi));
  items.changeLabel = row.Place(kGapItem, widths.changeLabel);
  items.changeEdit = row.Place(kGapField, DpiScaled(kCoefEditWidth, dpi));
  items.button = row.Place(kGapItem, DpiScaled(kButtonWidth, dpi));
  return items;
}

// One-pixel strips with exclusive right and bottom edges. Top and left stop a pixel short of the
// far corner, which the right or bottom strip fills; those two share the bottom-right pixel.
std::array<LayerRect, 4> ButtonFrameEdges(const LayerRect& b) {
  return {{
      {b.left, b.top, b.right - 1, b.top + 1},        // top
      {b.left, b.top, b.left + 1, b.bottom - 1},      // left
      {b.right - 1, b.top, b.right, b.bottom},        // right
      {b.left, b.bottom - 1, b.right, b.bottom},      // bottom
  }};
}

BarHit HitTestBar(const LayerRect& iconRect, const LayerRect& buttonRect, int x, int y) {
  if (Contains(iconRect, x, y)) return BarHit::kHelp;
  if (Contains(buttonRect, x, y)) return BarHit::kRecalculate;
  return BarHit::kNone;
}

// The largest float has 39 digits before the point; with sign, point, decimals and NUL that is 44
// bytes, within the buffer.
std::string FormatTwoDecimals(float value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.2f", static_cast<double>(value));
  return text;
}

float ParseCoefficient(std::string_view text) { return static_cast<float>(ParseAtof(text)); }

// Writes *value only when the result is kNone; on any problem the caller's number stays as it was.
CoefficientProblem ReadCoefficientField(std::string_view text, float* value) {
  // The text in ASCII: full-width digits, point and signs are two GBK bytes
  // each, 0xA3 and the ASCII byte with its top bit set.
  std::string ascii;
  ascii.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    // A lead byte at the very end has no trail byte, so it is copied alone instead of reading past
    // the text.
    if (byte < 0x81 || byte > 0xFE || i + 1 == text.size()) {
      ascii += text[i];
      continue;
    }
    // A character of two bytes, taken whole so that no trail byte starts one.
    const auto trail = static_cast<unsigned char>(text[i + 1]);
    // Full-width 5 is 0xA3 0xB5, and 0xB5 & 0x7F is 0x35, the ASCII digit.
    const char narrow = static_cast<char>(trail & 0x7F);
    if (byte == 0xA3 && trail >= 0x80 &&
        ((narrow >= '0' && narrow <= '9') || narrow == '.' || narrow == '+' || narrow == '-')) {
      ascii += narrow;
    } else {
      ascii.append(text.substr(i, 2));
    }
    ++i;
  }
  // The white space atof skips: space, \t, \n, \v, \f and \r; here at
  // either end.
  auto isSpace = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
  auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
  std::size_t begin = 0, end = ascii.size();
  while (begin < end && isSpace(ascii[begin])) ++begin;
  while (end > begin && isSpace(ascii[end - 1])) --end;
  if (begin == end) return CoefficientProblem::kEmpty;
  // A view into `ascii`, which must not change from here on.
  const std::string_view number(ascii.data() + begin, end - begin);

  std::size_t i = 0;
  const auto digits = [&] {
    const std::size_t from = i;
    while (i < number.size() && isDigit(number[i])) ++i;
    return i - from;
  };
  if (i < number.size() && (number[i] == '+' || number[i] == '-')) ++i;
  // Digits on both sides of the point count together, so "5." and ".5" pass but "." does not.
  std::size_t mantissa = digits();
  if (i < number.size() && number[i] == '.') {
    ++i;
    mantissa += digits();
  }
  bool whole = mantissa > 0;
  if (whole && i < number.size() && (number[i] == 'e' || number[i] == 'E')) {
    ++i;
    if (i < number.size() && (number[i] == '+' || number[i] == '-')) ++i;
    whole = digits() > 0;
  }
  // The scan must end exactly at the end of the text: "1.5x" stops at 3 of 4 characters and is
  // refused.
  if (!whole || i != number.size()) {
    // "1,5": a decimal comma where a point belongs.
    const std::size_t comma = number.find(',');
    if (comma != std::string_view::npos && comma > 0 && comma + 1 < number.size() &&
        number.find(',', comma + 1) == std::string_view::npos && isDigit(number[comma - 1]) &&
        isDigit(number[comma + 1])) {
      std::string pointed(number);
      pointed[comma] = '.';
      float ignored = 0;
      // The copy has no comma left, so the recursion goes one level deep at most. "1,5x" still
      // fails as "1.5x" and is reported as not a number.
      const CoefficientProblem pointedProblem = ReadCoefficientField(pointed, &ignored);
      // The comma is the first thing to put right, also in a number too
      // large ("1,5e40").
      if (pointedProblem == CoefficientProblem::kNone ||
          pointedProblem == CoefficientProblem::kTooLarge)
        return CoefficientProblem::kComma;
    }
    return CoefficientProblem::kNotANumber;
  }
  // Beyond the float range the rounding gives infinity, which would be
  // applied and saved as such: refuse it as the field shows it.
  const float read = ParseCoefficient(number);
  if (!std::isfinite(read)) return CoefficientProblem::kTooLarge;
  *value = read;
  return CoefficientProblem::kNone;
}

std::string CoefficientTipText(CoefficientProblem problem) {
  switch (problem) {
    case CoefficientProblem::kNone:
      return std::string();
    case CoefficientProblem::kEmpty:
      return "请输入系数, 例如 0.5";
    case CoefficientProblem::kComma:
      return "小数点请用 \".\", 例如 1.5";
    case CoefficientProblem::kTooLarge:
      return "系数太大, 其绝对值至多约为 3.4e38";
    case CoefficientProblem::kNotANumber:
      break;
  }
  return "系数须是一个数, 例如 0.5、-2 或 1e-1";
}

std::string InitialDateNoteText(std::int32_t date, std::int32_t first, std::int32_t last,
                                std::int32_t next) {
  const auto text = [](std::int32_t d) {
    char out[24];
    std::snprintf(out, sizeof out, "%04d-%02d-%02d", static_cast<int>(d / 10000),
                  static_cast<int>(d / 100 % 100), static_cast<int>(d % 100));
    return std::string(out);
  };
  const std::string chosen = "初始平均股价日期 " + text(date);
  // Must come before the range checks, or a board without data would be described by a last date
  // of zero.
  if (first == 0 && last == 0) return chosen + ": 本板块没有交易日";
  if (date < first) return chosen + " 早于本板块的数据 (始于 " + text(first) + ")";
  if (date > last || next == 0) return chosen + " 晚于本板块的数据 (止于 " + text(last) + ")";
  return chosen + " 不是交易日, 下一个交易日是 " + text(next);
}

LayerRect CentredFieldBox(const LayerRect& box, int textHeight) {
  const int height = box.bottom - box.top;
  const int wanted = textHeight + 2;
  if (textHeight <= 0 || wanted >= height) return box;
  // An odd spare pixel goes below: a box 20 high with text 13 high wants 15, leaving 2 rows above
  // and 3 below.
  const int top = box.top + (height - wanted) / 2;
  return {box.left, top, box.right, top + wanted};
}

// Takes off the same two pixels that CentredFieldBox adds around the text, and never answers less
// than 1.
int FieldFontCellHeight(int boxHeight) { return boxHeight - 2 > 1 ? boxHeight - 2 : 1; }

std::int32_t DateFromCalendar(const CalendarDate& date) {
  return date.year * 10000 + date.month * 100 + date.day;
}

// The inverse of DateFromCalendar, without checking the date: 20240105 leaves 105 after % 10000,
// hence month 1 and day 5.
CalendarDate CalendarFromDate(std::int32_t date) {
  return {date / 10000, date % 10000 / 100, date % 100};
}

}  // namespace qm
