// The help balloon's geometry and paragraph layout; see balloon_layout.h.
#include "helpview/balloon_layout.h"

#include <algorithm>

#include "platform/gbk.h"

namespace qm::balloon {

bool Contains(const Rect& r, Point p) {
  return r.left <= p.x && p.x < r.right && r.top <= p.y && p.y < r.bottom;
}

int FontHeight(int sizeBase) {
  // The host's base counts eighths of a pixel: n / 8 rounded half up, as a
  // character height (negative).
  return -static_cast<int>(sizeBase * 0.125 + 0.5);
}

Size ContentSize(Size title, Size body) {
  return {std::max(title.width, body.width), title.height + body.height + kTitleBodyGap};
}

Size BalloonSize(Size content) {
  return {std::max(content.width + 2 * kBorder, kMinWidth),
          content.height + 2 * kBorder + kTailLength};
}

int Quadrant(Point anchor, const Rect& desktop) {
  const int halfWidth = (desktop.right - desktop.left) / 2;
  const int halfHeight = (desktop.bottom - desktop.top) / 2;
  int quadrant = 0;
  if (anchor.x < halfWidth) quadrant |= 1;
  if (anchor.y >= halfHeight) quadrant |= 2;
  return quadrant;
}

bool TailOnTop(int quadrant) { return (quadrant & 2) == 0; }

Placement PlaceBalloon(Size size, int quadrant, Point anchor, const Rect& desktop) {
  const int w = size.width;
  const int h = size.height;
  const int t = w / 3;
  Placement p;
  // The tail leaves the body a third of the way in from the side that faces
  // the screen's middle and leans away from it; it overlaps the body by one
  // pixel so that the union has no seam.
  switch (quadrant & 3) {
    case 0:
      p.body = {0, kTailLength, w, h};
      p.tail[0] = {2 * t, 21};
      p.tail[1] = {2 * t + 20, 1};
      p.tail[2] = {2 * t + 20, 21};
      break;
    case 1:
      p.body = {0, kTailLength, w, h};
      p.tail[0] = {t, 21};
      p.tail[1] = {t - 20, 1};
      p.tail[2] = {t - 20, 21};
      break;
    case 2:
      p.body = {0, 0, w, h - kTailLength};
      p.tail[0] = {2 * t + 20, h - 22};
      p.tail[1] = {2 * t + 20, h - 2};
      p.tail[2] = {2 * t, h - 22};
      break;
    default:
      p.body = {0, 0, w, h - kTailLength};
      p.tail[0] = {t - 20, h - 22};
      p.tail[1] = {t - 20, h - 2};
      p.tail[2] = {t, h - 22};
      break;
  }
  int x = anchor.x - p.tail[1].x;
  int y = anchor.y - p.tail[1].y;
  int dx = 0;
  if (x < 0) {
    dx = -x;
  } else if (x + w >= desktop.right) {
    dx = desktop.right - x - w;
  }
  int dy = 0;
  if (y < 0) {
    dy = -y;
  } else if (y + h >= desktop.bottom) {
    dy = desktop.bottom - y - h;
  }
  x += dx;
  y += dy;
  // The window moved by dx; the tip moves back by dx inside it, so that on
  // the screen it stays at the anchor's x. Its base stays on the body.
  p.tail[1].x -= dx;
  p.window = {x, y, x + w, y + h};
  return p;
}

Rect ClientFromWindow(const Rect& proposed, int quadrant) {
  Rect c{proposed.left + kBorder, proposed.top + kBorder, proposed.right - kBorder,
         proposed.bottom - kBorder};
  if (TailOnTop(quadrant)) {
    c.top += kTailLength;
  } else {
    c.bottom -= kTailLength;
  }
  c.right = std::max(c.right, c.left);
  c.bottom = std::max(c.bottom, c.top);
  return c;
}

Rect HoverRect(const Rect& client, int quadrant) {
  // Generous toward the tail: the mouse arrives from the icon the tail
  // points at and must cross the tail without closing the balloon.
  Rect r{client.left - 15, client.top, client.right + 15, client.bottom};
  if (TailOnTop(quadrant)) {
    r.top -= 40;
    r.bottom += 20;
  } else {
    r.top -= 20;
    r.bottom += 40;
  }
  return r;
}

Rect ClickRect(const Rect& client) {
  return {client.left - 8, client.top - 10, client.right + 8, client.bottom + 6};
}

std::uint32_t LightShade(std::uint32_t backColor) {
  std::uint32_t result = 0;
  for (int shift = 0; shift <= 16; shift += 8) {
    const std::uint32_t channel = (backColor >> shift) & 0xFF;
    result |= (channel / 3 + 170) << shift;
  }
  return result;
}

TitleLayout LayoutTitle(const Rect& client, Size text) {
  TitleLayout t;
  t.textBox = {client.left, client.top + 5, client.right, client.top + text.height + 15};
  t.separatorY = client.top + text.height + 10;
  t.size = {text.width, text.height + 10};
  return t;
}

Point IconAnchor(Point windowOrigin, const Rect& icon) {
  return {windowOrigin.x + icon.left + (icon.right - icon.left) / 2,
          windowOrigin.y + icon.top + (icon.bottom - icon.top) / 2};
}

std::vector<Piece> TakeLine(std::string& paragraph, int lineBytes) {
  std::vector<Piece> pieces;
  const std::size_t length = paragraph.size();
  const std::size_t limit = lineBytes > 0 ? static_cast<std::size_t>(lineBytes) : 0;
  std::string running;
  std::size_t i = 0;
  while (i < length && i < limit) {
    const unsigned char byte = static_cast<unsigned char>(paragraph[i]);
    if (byte == '\\' && paragraph.compare(i, kIconToken.size(), kIconToken) == 0) {
      if (!running.empty()) pieces.push_back({false, std::move(running)});
      running.clear();
      Piece icon{true, std::string(kIconToken)};
      i += kIconToken.size();
      while (i < length && i < limit && paragraph[i] != '\\') icon.bytes += paragraph[i++];
      pieces.push_back(std::move(icon));
      // The closing backslash ends the token and is not shown. A token cut
      // by the line limit has none here; its next byte starts the next line.
      if (i < length && paragraph[i] == '\\') ++i;
    } else if (gbk::IsLeadByte(byte)) {
      if (i + 2 > limit) break;  // the character moves whole to the next line
      running += paragraph[i++];
      if (i < length) running += paragraph[i++];
    } else {
      running += paragraph[i++];
    }
  }
  paragraph.erase(0, std::min(i, length));
  if (!running.empty()) pieces.push_back({false, std::move(running)});
  return pieces;
}

std::size_t FindOnBoundary(std::string_view text, std::string_view needle) {
  std::size_t i = 0;
  while (i + needle.size() <= text.size()) {
    if (text.compare(i, needle.size(), needle) == 0) return i;
    i += gbk::IsLeadByte(static_cast<unsigned char>(text[i])) ? 2 : 1;
  }
  return std::string_view::npos;
}

BodyLayout LayoutBody(std::string_view text, const Rect& client, int top, Size wideChar,
                      int lineBytes, const MeasureText& measure) {
  BodyLayout layout;
  if (text.substr(0, kParagraphEnd.size()) == kParagraphEnd) return layout;
  const int lineWidth = lineBytes * wideChar.width / 2;
  const int lineHeight = wideChar.height * 16 / 12;
  std::string_view rest = text;
  for (int pass = 0; pass < kMaxParagraphs; ++pass) {
    const std::size_t end = FindOnBoundary(rest, kParagraphEnd);
    if (end == std::string_view::npos) continue;
    std::string paragraph = "    ";
    paragraph.append(rest.substr(0, end));
    rest.remove_prefix(end + kParagraphEnd.size());
    for (;;) {
      std::vector<Piece> pieces = TakeLine(paragraph, lineBytes);
      if (pieces.empty()) break;
      const int lineTop = client.top + top + layout.lines * lineHeight;
      const Rect line{client.left, lineTop, client.left + lineWidth, lineTop + lineHeight};
      int left = line.left;
      for (Piece& piece : pieces) {
        if (piece.icon) continue;  // an icon piece shows nothing and takes no room
        const int width = measure(piece.bytes);
        layout.pieces.push_back({{left, line.top, line.right, line.bottom}, std::move(piece.bytes)});
        left += width;
      }
      ++layout.lines;
    }
  }
  layout.size = {lineWidth, lineHeight * layout.lines};
  return layout;
}

}  // namespace qm::balloon
