#pragma once

#include <QFontMetrics>
#include <QSize>
#include <QWidget>

namespace qgen::ui {

// Sizes of the window layouts are given in dialog units: a quarter of the
// average character width across, an eighth of the line height down, so
// they follow the font.
inline QSize DialogUnits(const QWidget* widget, int width, int height) {
  const QFontMetrics metrics(widget->font());
  return {width * metrics.averageCharWidth() / 4, height * metrics.height() / 8};
}

}  // namespace qgen::ui
