#include "avgprice/param_bar_layout.h"

#include <cstdio>

#include "avgprice/avg_price_layout.h"
#include "platform/number_parse.h"

namespace qm {
namespace {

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

std::string FormatTwoDecimals(float value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.2f", static_cast<double>(value));
  return text;
}

float ParseCoefficient(std::string_view text) { return static_cast<float>(ParseAtof(text)); }

bool BeginsWithNumber(std::string_view text) {
  // The white space atof skips: space, \t, \n, \v, \f and \r.
  auto isSpace = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
  auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
  std::size_t i = 0;
  while (i < text.size() && isSpace(text[i])) ++i;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  if (i < text.size() && text[i] == '.') ++i;
  return i < text.size() && isDigit(text[i]);
}

LayerRect CentredFieldBox(const LayerRect& box, int textHeight) {
  const int height = box.bottom - box.top;
  const int wanted = textHeight + 2;
  if (textHeight <= 0 || wanted >= height) return box;
  const int top = box.top + (height - wanted) / 2;
  return {box.left, top, box.right, top + wanted};
}

int FieldFontCellHeight(int boxHeight) { return boxHeight - 2 > 1 ? boxHeight - 2 : 1; }

std::int32_t DateFromCalendar(const CalendarDate& date) {
  return date.year * 10000 + date.month * 100 + date.day;
}

CalendarDate CalendarFromDate(std::int32_t date) {
  return {date / 10000, date % 10000 / 100, date % 100};
}

}  // namespace qm
