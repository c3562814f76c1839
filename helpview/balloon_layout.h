// The help balloon's geometry and text layout, free of any window system.
//
// The balloon is a rectangle with rounded corners (the body) and a
// triangular tail whose tip touches a screen point, the anchor. Which side
// the tail sits on follows the screen quadrant of the anchor: the balloon
// opens toward the middle of the screen. Its size follows the measured
// title and body; its place is the anchor minus the tail tip, pushed back
// onto the screen when it would stick out, the tip then moving along the
// edge so that it still points at the anchor.
//
// The body text is a byte string in GBK made of paragraphs, each ended by
// the marker "ENDING". Each paragraph is indented by four spaces and cut
// into lines of at most 50 bytes, never inside a double-byte character; no
// word wrapping. An icon token "\icon<name>\" inside a paragraph is a piece
// that takes no room and shows nothing.
//
// Every function here is pure; the window (help_view_win32.cpp) measures
// texts with its fonts and draws what these functions place.
#ifndef QUILLMARK_HELPVIEW_BALLOON_LAYOUT_H_
#define QUILLMARK_HELPVIEW_BALLOON_LAYOUT_H_

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace qm::balloon {

struct Point {
  int x = 0;
  int y = 0;
};

struct Size {
  int width = 0;
  int height = 0;
};

// A rectangle with exclusive right and bottom edges.
struct Rect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
};

inline bool operator==(Point a, Point b) { return a.x == b.x && a.y == b.y; }
inline bool operator==(Size a, Size b) { return a.width == b.width && a.height == b.height; }
inline bool operator==(const Rect& a, const Rect& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// True when left <= p.x < right and top <= p.y < bottom.
bool Contains(const Rect& r, Point p);

constexpr int kBorder = 8;           // pixels between the outline and the content, every side
constexpr int kTailLength = 20;      // the tail's extent beyond the body
constexpr int kMinWidth = 96;        // the balloon is never narrower
constexpr int kCornerSize = 16;      // width and height of the body's rounded corners
constexpr int kTitleBodyGap = 8;     // between the title block and the body block
constexpr int kBodyBottomPad = 5;    // added below the body's lines
constexpr int kLineBytes = 50;       // bytes of body text per line
constexpr int kMaxParagraphs = 20;   // paragraphs shown at most
constexpr std::string_view kParagraphEnd = "ENDING";
constexpr std::string_view kIconToken = "\\icon";

// The pixel height of the balloon's fonts for the host's font size base n:
// -(n / 8 rounded half up), negative as a character height.
int FontHeight(int sizeBase);

// The size of the title and body blocks together: the wider width, the
// heights plus the gap between them.
Size ContentSize(Size title, Size body);

// The window size for `content`: the border on every side and the tail
// below or above, at least kMinWidth wide.
Size BalloonSize(Size content);

// The quadrant of `anchor` on a screen `desktop`: bit 0 set in the left
// half, bit 1 set in the lower half (halves by integer division of the
// desktop's width and height). 0 upper right, 1 upper left, 2 lower right,
// 3 lower left.
int Quadrant(Point anchor, const Rect& desktop);

// True for the quadrants whose tail sits on top of the body (0 and 1).
bool TailOnTop(int quadrant);

// The balloon's shape and place for one layout.
struct Placement {
  Rect window;        // screen rectangle of the window
  Rect body;          // rounded body, window coordinates
  Point tail[3];      // base, tip, base; window coordinates
};

// Shapes a balloon of `size` for `quadrant` and places it so that the tip
// touches `anchor`, then shifts it back inside `desktop` (left and top edge
// at 0, right and bottom at the desktop's); a horizontal shift moves only
// the tip, the opposite way, so it keeps pointing at the anchor's x.
Placement PlaceBalloon(Size size, int quadrant, Point anchor, const Rect& desktop);

// The client rectangle inside the window rectangle `proposed`: the border
// on every side and the tail on its side; never inverted.
Rect ClientFromWindow(const Rect& proposed, int quadrant);

// The area, in client coordinates, that the mouse may move in without
// hiding the balloon: the client rectangle `client` widened by 15 at the
// sides, by 40 toward the tail and 20 away from it.
Rect HoverRect(const Rect& client, int quadrant);

// The area, in client coordinates, outside which a left click hides the
// balloon: `client` widened by 8 at the sides, 10 above and 6 below.
Rect ClickRect(const Rect& client);

// The highlight drawn beside the outline for a COLORREF (0x00BBGGRR)
// background: each channel c becomes c / 3 + 170.
std::uint32_t LightShade(std::uint32_t backColor);

// The title block inside the client rectangle `client` for a title measured
// as `text`: where the text goes, the separator's row, and the block's size
// (text width, text height + 10).
struct TitleLayout {
  Rect textBox;
  int separatorY = 0;
  Size size;
};
TitleLayout LayoutTitle(const Rect& client, Size text);

// The screen point at the centre of `icon` (client coordinates of a window
// whose outer rectangle starts at `windowOrigin`), halves rounded toward zero.
Point IconAnchor(Point windowOrigin, const Rect& icon);

// One piece of a body line: running text, or an icon token ("\icon" and
// its name, without the closing backslash).
struct Piece {
  bool icon = false;
  std::string bytes;
};

// Cuts one line of at most `lineBytes` bytes from the front of `paragraph`
// and removes the consumed bytes; returns its pieces, none when nothing
// could be taken. A double-byte character never straddles the limit.
std::vector<Piece> TakeLine(std::string& paragraph, int lineBytes);

// The byte offset of the first `needle` in GBK `text` that starts on a
// character boundary, or npos.
std::size_t FindOnBoundary(std::string_view text, std::string_view needle);

// A text piece placed on a body line: the line box remaining from the
// piece's left edge, in which it is drawn at the top left.
struct PlacedText {
  Rect box;
  std::string bytes;
};

// The laid-out body: the pieces to draw, the number of lines and the size
// (line width, lines x line height; (0, 0) for a body that begins with the
// paragraph end marker).
struct BodyLayout {
  std::vector<PlacedText> pieces;
  int lines = 0;
  Size size;
};

// The pixel width of GBK text in the body font.
using MeasureText = std::function<int(std::string_view)>;

// Lays out the first kMaxParagraphs paragraphs of `text` in the client
// rectangle `client` from `top` pixels below its top. `wideChar` is the size
// of one full-width character in the body font: a line is lineBytes / 2 of
// them wide and 4/3 of one high. Text after the last marker is not shown.
BodyLayout LayoutBody(std::string_view text, const Rect& client, int top, Size wideChar,
                      int lineBytes, const MeasureText& measure);

}  // namespace qm::balloon

#endif  // QUILLMARK_HELPVIEW_BALLOON_LAYOUT_H_
