#include "ui/window_layout.h"

#include <algorithm>
#include <optional>

namespace qgen::ui {
namespace {

// A window in `room`, at its own size where it fits and no smaller than its
// minimum; nothing when even that does not fit.
std::optional<QRect> MainIn(const QRect& room, QSize main, QSize minimum) {
  if (minimum.width() > room.width() || minimum.height() > room.height()) return std::nullopt;
  return QRect(room.topLeft(), main.boundedTo(room.size()).expandedTo(minimum));
}

}  // namespace

// The program window's room: what lies between `left` and the screen's right
// edge (or the main window) from `top` down to the main window or the
// screen's bottom edge.
QRect RoomBeside(const QRect& screen, QPoint topLeft, const QRect& main) {
  QRect room(topLeft, screen.bottomRight());
  if (main.left() > room.left() && main.top() < room.bottom() && main.bottom() > room.top() &&
      main.top() <= room.top())
    room.setRight(main.left() - 1);
  if (main.top() > room.top() && main.left() <= room.right() && main.right() >= room.left())
    room.setBottom(main.top() - 1);
  return room;
}

StartLayout PlaceAtStart(const QRect& screen, QSize wall, QSize preview, QSize main, QSize mainMinimum,
                         QSize program, QSize programMinimum) {
  StartLayout layout;
  layout.wall = screen.topLeft();
  layout.preview = screen.topLeft() + QPoint(wall.width(), 0);
  const QRect underPreview(layout.preview + QPoint(0, preview.height()), screen.bottomRight());
  const QRect underWall(screen.topLeft() + QPoint(0, wall.height()), screen.bottomRight());
  if (const auto rect = MainIn(underPreview, main, mainMinimum))
    layout.main = *rect;
  else if (const auto below = MainIn(underWall, main, mainMinimum))
    layout.main = *below;
  else
    layout.main = QRect(QPoint(std::max(screen.left(), screen.right() + 1 - main.width()),
                               std::max(screen.top(), screen.bottom() + 1 - main.height())),
                        main);

  const QRect rightOfPreview = RoomBeside(screen, layout.preview + QPoint(preview.width(), 0), layout.main);
  const QRect belowWall = RoomBeside(screen, screen.topLeft() + QPoint(0, wall.height()), layout.main);
  if (const auto rect = MainIn(rightOfPreview, program, programMinimum))
    layout.program = *rect;
  else if (const auto below = MainIn(belowWall, program, programMinimum))
    layout.program = *below;
  else
    layout.program = QRect(QPoint(screen.left(), std::max(screen.top(), screen.bottom() + 1 - programMinimum.height())),
                           programMinimum);
  return layout;
}

}  // namespace qgen::ui
