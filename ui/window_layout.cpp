#include "ui/window_layout.h"

#include <algorithm>
#include <optional>

namespace qgen::ui {
namespace {

// The main window in `room`, at its own size where it fits and no smaller
// than its minimum; nothing when even that does not fit.
std::optional<QRect> MainIn(const QRect& room, QSize main, QSize minimum) {
  if (minimum.width() > room.width() || minimum.height() > room.height()) return std::nullopt;
  return QRect(room.topLeft(), main.boundedTo(room.size()).expandedTo(minimum));
}

}  // namespace

StartLayout PlaceAtStart(const QRect& screen, QSize wall, QSize preview, QSize main, QSize mainMinimum) {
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
  return layout;
}

}  // namespace qgen::ui
