#pragma once

#include <QString>
#include <QStringList>

namespace qgen::ui {

// The programs opened or saved last, most recent first, kept in the user's
// settings (organisation and application "quasmir_gen") so that they outlive
// the run. A path is kept once, as an absolute path.
class RecentPrograms {
 public:
  static constexpr int kMax = 8;

  QStringList paths() const;
  // Puts the path first, dropping its older place and what falls off the end.
  void Add(const QString& path);
  void Remove(const QString& path);
};

}  // namespace qgen::ui
