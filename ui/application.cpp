/*
 * Starts the graphical program. It answers --help, refuses to start without a display and checks
 * the command line. It then builds the engine, project and main window and runs Qt's event loop
 * until the window finishes. Fatal errors go to Qt dialogs from just before the window is made
 * until just after it is destroyed.
 */
#include "ui/application.h"

#include <QApplication>
#include <QStringList>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "program/engine.h"
#include "program/project.h"
#include "ui/about_dialog.h"
#include "ui/dialogs.h"
#include "ui/main_window.h"

namespace qgen::ui {
namespace {

bool IsSet(const char* name) {
  const char* value = std::getenv(name);
  // An empty value counts as unset.
  return value && *value;
}

// Without any of these Qt has no screen to open and aborts; say so instead.
bool DisplayAvailable(int argc, char** argv) {
  if (IsSet("DISPLAY") || IsSet("WAYLAND_DISPLAY") || IsSet("QT_QPA_PLATFORM")) return true;
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "-platform") == 0) return true;
  return false;
}

constexpr const char* kUsage = "usage: quasmir_gen [PROGRAM.bin]\n";

}  // namespace

int RunApplication(int argc, char** argv) {
  // Help is answered before the display check, so it works without a screen.
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "-h") == 0 || std::strcmp(argv[i], "--help") == 0) {
      std::fputs(kUsage, stdout);
      return 0;
    }
  if (!DisplayAvailable(argc, argv)) {
    std::fputs(
        "quasmir_gen: there is no display to open the windows on (DISPLAY is not set).\n"
        "Start it from a desktop session, or without a screen under a virtual one:\n"
        "  xvfb-run -a build/quasmir_gen [PROGRAM.bin]\n",
        stderr);
    return 1;
  }
  QApplication app(argc, argv);
  QApplication::setOrganizationName(QStringLiteral("quasmir_gen"));
  QApplication::setApplicationName(QStringLiteral("quasmir_gen"));
  QApplication::setWindowIcon(AppIcon());

  const QStringList arguments = QApplication::arguments().mid(1);
  // At most one argument, the program file, is accepted. Anything starting with '-' is a usage
  // error with exit code 2.
  if (arguments.size() > 1 || (!arguments.isEmpty() && arguments.first().startsWith('-'))) {
    std::fputs(kUsage, stderr);
    return 2;
  }

  QtDialogs dialogs;
  InstallFatalDialogs(&dialogs);
  auto engine = std::make_unique<Engine>();
  Project project(*engine);
  int code = 0;
  {
    MainWindow window(project, dialogs);
    QObject::connect(&window, &QDialog::finished, &app, [] { QCoreApplication::quit(); });
    window.show();
    if (!arguments.isEmpty()) window.OpenAtStart(arguments.first());
    code = QApplication::exec();
  }
  InstallFatalDialogs(nullptr);
  return code;
}

}  // namespace qgen::ui
