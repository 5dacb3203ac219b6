/*
 * Builds the About window: a generated icon beside three lines of text, the last a build stamp,
 * above an OK button that accepts the dialog. AppIcon also gives the application its window icon.
 */
#include "ui/about_dialog.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

namespace qgen::ui {

// __DATE__ and __TIME__ are fixed when this file is compiled, so the stamp changes only when it is
// rebuilt.
QString BuildStamp() {
  // The stamp field holds at most 100 characters.
  return (QStringLiteral("Data kompilacji: ") + QStringLiteral(__DATE__) + QStringLiteral(" o ") +
          QStringLiteral(__TIME__))
      .left(100);
}

QIcon AppIcon() {
  QIcon icon;
  for (const int size : {16, 32, 64}) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::black);
    QPainter painter(&pixmap);
    // For size 16 a cell is 4 pixels and its square is 3, leaving a 1-pixel black line above and
    // left of each square.
    const int cell = size / 4;
    for (int r = 0; r < 4; ++r)
      for (int c = 0; c < 4; ++c) {
        // Hue steps 22 degrees over the 16 squares, from 0 to 330. Squares with the same r + c
        // share a brightness of 120, 150, 180 or 210.
        const QColor color = QColor::fromHsv((r * 4 + c) * 22, 200, 120 + 30 * ((r + c) % 4));
        painter.fillRect(c * cell + 1, r * cell + 1, cell - 1, cell - 1, color);
      }
    icon.addPixmap(pixmap);
  }
  return icon;
}

AboutDialog::AboutDialog(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("About quasmir_gen"));
  auto* picture = new QLabel(this);
  picture->setPixmap(AppIcon().pixmap(64, 64));

  auto* stamp = new QLabel(BuildStamp(), this);
  stamp->setObjectName(QStringLiteral("buildStamp"));
  auto* texts = new QVBoxLayout;
  texts->addWidget(new QLabel(QStringLiteral("quasmir_gen: generator tekstur proceduralnych"), this));
  texts->addWidget(new QLabel(QStringLiteral("dla produkcji demo; autor: zespol quasmir_gen"), this));
  texts->addWidget(stamp);

  auto* row = new QHBoxLayout;
  row->addWidget(picture, 0, Qt::AlignTop);
  row->addLayout(texts);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(row);
  layout->addWidget(buttons);
}

}  // namespace qgen::ui
