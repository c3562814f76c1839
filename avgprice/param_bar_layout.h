// The parameter bar of the average-price layer, free of any window system.
//
// One row along the top of the layer, from left to right: the help icon,
// the indicator's name, its value at the pane's current bar, then the three
// parameters, each a label and a field (the initial date in a date picker,
// the price-median and the change-median coefficient in edit fields), and
// the red-framed recalculate button. Each item after the icon starts a
// fixed gap after the previous one's right edge; texts are as wide as they
// measure in the pane's font, the fields and the button have fixed widths
// scaled with the screen resolution. The row takes its top and bottom from
// the icon's rectangle.
//
// The icon and the button are the bar's only hit areas; the fields are
// child windows that take their own clicks. The texts here are GBK bytes at
// run time.
#ifndef QUILLMARK_AVGPRICE_PARAM_BAR_LAYOUT_H_
#define QUILLMARK_AVGPRICE_PARAM_BAR_LAYOUT_H_

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "interface/chart_interfaces.h"

namespace qm {

// The texts of the row.
constexpr char kBarNameText[] = "平均股价";
constexpr char kDateLabelText[] = "初始平均股价日期:";
constexpr char kPriceLabelText[] = "股价中位数系数:";
constexpr char kChangeLabelText[] = "涨跌幅中位数系数:";
constexpr char kRecalculateText[] = "重新计算";
// What an edit field shows when no parameters were saved.
constexpr char kDefaultCoefText[] = "0.5";
// The note in the curve area while no parameters are in effect (none were
// saved, and none applied in this pane yet): what to give, and how.
constexpr char kNoParamsNoteText[] =
    "尚未应用参数: 在上方填入初始平均股价日期和两个系数, 再按 重新计算";

// Control ids of the three fields.
constexpr int kPriceCoefEditId = 500001;
constexpr int kChangeCoefEditId = 500002;
constexpr int kDatePickerId = 500004;

// The help icon: resource 16001 of the library, loaded at 14 x 14.
constexpr int kHelpIconId = 16001;
constexpr int kHelpIconSize = 14;

// Widths at 96 dpi.
constexpr int kDatePickerWidth = 100;
constexpr int kCoefEditWidth = 50;
constexpr int kButtonWidth = 60;

// The measured widths of the row's texts in the pane's font.
struct BarTextWidths {
  int name = 0;
  int value = 0;
  int dateLabel = 0;
  int priceLabel = 0;
  int changeLabel = 0;
};

// The rectangles of the row's items, all sharing the icon's top and bottom.
struct ParamBarItems {
  LayerRect name, value, dateLabel, datePicker, priceLabel, priceEdit, changeLabel, changeEdit,
      button;
};

// Where the help icon goes for a bar painted at (x, y) whose rectangle ends
// at `barBottom`: (x, y + 1, x + iconWidth, barBottom).
LayerRect HelpIconRect(int x, int y, int iconWidth, int barBottom);

// The row after `iconRect` at `dpi`: gaps 3 (name), 5 (value), 20 (date
// label), then 10 before each label and field and 5 between a coefficient's
// label and its field, 10 before the button.
ParamBarItems LayOutParamBar(const LayerRect& iconRect, const BarTextWidths& widths, int dpi);

// The four one-pixel edges of the button's frame: top and left (drawn in the
// top-left colour), right and bottom (the bottom-right colour).
std::array<LayerRect, 4> ButtonFrameEdges(const LayerRect& button);

// What a click at (x, y) on the bar means.
enum class BarHit { kNone, kHelp, kRecalculate };
BarHit HitTestBar(const LayerRect& iconRect, const LayerRect& buttonRect, int x, int y);

// `value` with "%.2f": the bar's value, the edit fields' saved coefficients.
std::string FormatTwoDecimals(float value);

// A coefficient typed into an edit field: `text` by the rules of atof
// (0 without a number), rounded to a 32-bit float.
float ParseCoefficient(std::string_view text);

// Why the text of a coefficient field is no coefficient.
enum class CoefficientProblem {
  kNone,       // a number: it applies
  kEmpty,      // nothing but white space
  kComma,      // a number with a comma for its decimal point ("1,5")
  kNotANumber, // anything else that is not wholly one number
  kTooLarge    // a number whose 32-bit float is infinite ("1e40", "-1e39")
};

// Reads the GBK text of a coefficient field. It applies only when the whole
// text, white space at either end aside, is one decimal number: an
// optional sign, digits with an optional decimal point (or a point and
// digits), an optional exponent of "e" or "E", an optional sign and digits.
// Full-width digits, point and signs, as a Chinese input method types
// them ("０".."９", "．", "＋", "－"), are read as their ASCII forms. Then
// kNone with *value the number rounded to a 32-bit float, as atof reads
// it, when that float is finite; kTooLarge when it is not (a magnitude
// beyond about 3.4e38, which the parameter file and the calculation would
// carry on as infinity); otherwise the problem. *value is unchanged unless
// the result is kNone. Text that atof would read only in part ("0.6abc",
// "1e", "0x10") is no number: applying its prefix would save a coefficient
// other than the one the field shows.
CoefficientProblem ReadCoefficientField(std::string_view text, float* value);

// The tip shown at a refused coefficient field, in GBK: what it needs.
std::string CoefficientTipText(CoefficientProblem problem);

// The note drawn in the curve area while the applied initial date
// `date` is not a bar of the pane's series, whose first and last bars are
// dated `first` and `last` (ascending; both 0 for a series without bars)
// and whose first bar after `date` is dated `next` (0 when none): the date
// lies before or after the sector's data, or the next trading day, in
// GBK, dates as yyyy-mm-dd.
std::string InitialDateNoteText(std::int32_t date, std::int32_t first, std::int32_t last,
                                std::int32_t next);

// Where a field goes in its item box `box` when its font's cell is
// `textHeight` high: the whole box when the text fills it, otherwise a box
// of textHeight + 2 rows centred on it (the upper half rounded down), since
// the fields draw their one line at their top.
LayerRect CentredFieldBox(const LayerRect& box, int textHeight);

// The cell height (pixels) of a font that fits a field of the bar whose box
// is `boxHeight` high, leaving one pixel free above and below; at least 1.
int FieldFontCellHeight(int boxHeight);

// A calendar date and its yyyymmdd form.
struct CalendarDate {
  int year = 0;
  int month = 0;
  int day = 0;
};
std::int32_t DateFromCalendar(const CalendarDate& date);
CalendarDate CalendarFromDate(std::int32_t date);

}  // namespace qm

#endif  // QUILLMARK_AVGPRICE_PARAM_BAR_LAYOUT_H_
