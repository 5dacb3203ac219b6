#pragma once

#include <QDialog>
#include <QIcon>
#include <QString>

namespace qgen::ui {

// "Data kompilacji: <date> o <time>", the compiler's build date and time.
QString BuildStamp();

// The application's icon: a small wall of coloured squares.
QIcon AppIcon();

// "About quasmir_gen": what the program is, and when it was built.
class AboutDialog : public QDialog {
  Q_OBJECT
 public:
  explicit AboutDialog(QWidget* parent = nullptr);
};

}  // namespace qgen::ui
