#pragma once

#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QSize>

namespace qgen::ui {

// Where the windows go at start: the top left corners of the views' frames
// and the main window's frame.
struct StartLayout {
  QPoint wall;     // "okno textur" (and "object window", shown instead of it)
  QPoint preview;  // "podglad"
  QRect main;      // "Quasmir Generator"
  QRect program;   // "program"
};

// Lays the windows out side by side on `screen` (the room the desktop leaves
// them), given their outer sizes with frames: the wall at the top left, the
// preview to its right, the main window under the preview at its own size or
// as much smaller, down to `mainMinimum`, as the room there asks. Where the
// main window cannot go under the preview it goes under the wall, and
// failing that into the screen's bottom right corner.
//
// The program window goes to the right of the preview and above the main
// window (about 490 x 290 on a 1280 x 800 screen), at its own size or as
// much smaller, down to `programMinimum`, as the room asks; where that room
// is too small, under the wall beside the main window, and failing that
// into the screen's bottom left corner. On a 1280 x 800 screen none of the
// four overlaps another and all are on it.
StartLayout PlaceAtStart(const QRect& screen, QSize wall, QSize preview, QSize main, QSize mainMinimum,
                         QSize program = {}, QSize programMinimum = {});

// The frame a window manager is assumed to put around a window before the
// window is on screen and its real frame is known.
inline constexpr QMargins kAssumedFrame{4, 30, 4, 4};

}  // namespace qgen::ui
