/*
 * Keeps a most-recent-first list of absolute program paths in persistent settings. Each call reads
 * and rewrites the stored list, so no state is held between calls.
 */
#include "ui/recent_programs.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

namespace qgen::ui {
namespace {

const QString kKey = QStringLiteral("recentPrograms");

QSettings Settings() { return QSettings(QStringLiteral("quasmir_gen"), QStringLiteral("quasmir_gen")); }

QString Absolute(const QString& path) { return QDir::cleanPath(QFileInfo(path).absoluteFilePath()); }

}  // namespace

QStringList RecentPrograms::paths() const {
  QStringList paths = Settings().value(kKey).toStringList();
  // Empty entries and repeats in the stored list are dropped, and the list is cut to kMax, before
  // any caller sees it.
  paths.removeAll(QString());
  paths.removeDuplicates();
  return paths.mid(0, kMax);
}

void RecentPrograms::Add(const QString& path) {
  QStringList list = paths();
  const QString absolute = Absolute(path);
  // Removing the path before prepending it moves a known path to the front instead of repeating
  // it.
  list.removeAll(absolute);
  list.prepend(absolute);
  Settings().setValue(kKey, list.mid(0, kMax));
}

void RecentPrograms::Remove(const QString& path) {
  QStringList list = paths();
  if (list.removeAll(Absolute(path)) == 0) return;
  Settings().setValue(kKey, list);
}

}  // namespace qgen::ui
