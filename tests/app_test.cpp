// The program's ends: a machine without OpenGL gets the "brellix engine"
// message and exit code -1, and a start without a display says what to do
// instead of aborting.
#include <gtest/gtest.h>

#include <QApplication>
#include <QAbstractButton>
#include <QMessageBox>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "program/engine.h"
#include "ui/views/texture_views.h"
#include "ui/dialogs.h"

namespace {

// Dialogs that write every message to stderr, for the death tests to match.
class PrintingDialogs : public qgen::ui::Dialogs {
 public:
  // Every question is answered with nothing or Cancel, so no dialog waits for input inside a death
  // test.
  QString saveFileName(QWidget*, const qgen::ui::FileRequest&) override { return {}; }
  QString openFileName(QWidget*, const qgen::ui::FileRequest&) override { return {}; }
  QString folderName(QWidget*, const QString&) override { return {}; }
  std::optional<QColor> color(QWidget*, const QColor&) override { return std::nullopt; }
  bool question(QWidget*, const QString&, const QString&) override { return false; }
  qgen::ui::SaveChoice saveChanges(QWidget*, const QString&, const QString&) override {
    return qgen::ui::SaveChoice::Cancel;
  }
  // Caption and text go to stderr as "[caption] text", the form the EXPECT_EXIT patterns match.
  void message(QWidget*, const QString& caption, const QString& text, qgen::ui::MessageKind) override {
    std::fprintf(stderr, "[%s] %s\n", qPrintable(caption), qPrintable(text));
  }
};

// A Qt application on a platform without OpenGL.
std::unique_ptr<QApplication> AppWithoutOpenGl() {
  // With the display variables unset and the offscreen platform chosen, the child stands for a
  // machine where no OpenGL device can be made.
  unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");
  // Static because QApplication keeps referring to argc and argv, so they must outlive the object
  // returned.
  static int argc = 3;
  static char* argv[] = {const_cast<char*>("app_test"), const_cast<char*>("-platform"),
                         const_cast<char*>("offscreen"), nullptr};
  return std::make_unique<QApplication>(argc, argv);
}

class FatalTest : public ::testing::Test {
 protected:
  // The threadsafe style runs each death test in a freshly started copy of the test binary instead
  // of a plain fork of this process.
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(FatalTest, ViewsWithoutOpenGlReportCreateDeviceAndExitMinusOne) {
  // ExitedWithCode(255) is exit code -1 as the parent sees it. The child must die inside the
  // TextureViews constructor, since reaching exit(0) would give code 0.
  EXPECT_EXIT(
      {
        auto app = AppWithoutOpenGl();
        PrintingDialogs dialogs;
        qgen::ui::InstallFatalDialogs(&dialogs);
        qgen::Engine engine;
        qgen::TextureViews views(engine.layers);
        std::fprintf(stderr, "views made\n");
        std::exit(0);
      },
      ::testing::ExitedWithCode(255), "\\[brellix engine\\] CreateDevice");
}

TEST_F(FatalTest, TheDesktopDialogsShowAMessageBoxCaptionedBrellixEngine) {
  EXPECT_EXIT(
      {
        auto app = AppWithoutOpenGl();
        qgen::ui::QtDialogs dialogs;
        qgen::ui::InstallFatalDialogs(&dialogs);
        // Answer the box once it is up, reporting what it shows.
        QTimer answer;
        QObject::connect(&answer, &QTimer::timeout, [] {
          // The timer fires every 10 ms because Fatal's box is modal and blocks the caller; it
          // clicks Ok only once a message box is the active modal widget.
          if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            std::fprintf(stderr, "box: %s / %s\n", qPrintable(box->windowTitle()), qPrintable(box->text()));
            box->button(QMessageBox::Ok)->click();
          }
        });
        answer.start(10);
        qgen::Fatal("createtexture");
      },
      ::testing::ExitedWithCode(255), "box: brellix engine / createtexture");
}

struct ProgramRun {
  int code;
  std::string output;
};

// Runs the program with the given environment changes; stdout and stderr
// together.
ProgramRun RunProgram(const std::string& environment, const std::string& arguments) {
  // QUASMIR_GEN_BINARY is a string literal joined at compile time, and reading stdin from
  // /dev/null keeps the program from waiting on input.
  const std::string command = "env " + environment + " " QUASMIR_GEN_BINARY " " + arguments + " 2>&1 </dev/null";
  FILE* pipe = ::popen(command.c_str(), "r");
  std::string output;
  char buffer[256];
  while (std::fgets(buffer, sizeof buffer, pipe)) output += buffer;
  const int status = ::pclose(pipe);
  // A program ended by a signal reports -1, which matches none of the codes 0, 1 or 2 the tests
  // expect.
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
}

TEST(StartTest, WithoutADisplayItSaysHowToStartInsteadOfAborting) {
  // With no display variable and no platform set, the program must exit with code 1 and a hint
  // naming xvfb-run -a.
  const ProgramRun run = RunProgram("-u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM", "");
  EXPECT_EQ(run.code, 1) << run.output;
  EXPECT_NE(run.output.find("no display"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("xvfb-run -a"), std::string::npos) << run.output;

  // --help must succeed with code 0 even without a display.
  const ProgramRun help = RunProgram("-u DISPLAY", "--help");
  EXPECT_EQ(help.code, 0);
  EXPECT_NE(help.output.find("usage: quasmir_gen [PROGRAM.bin]"), std::string::npos) << help.output;

  // Two program arguments are a usage error with code 2.
  const ProgramRun extra = RunProgram("QT_QPA_PLATFORM=offscreen", "a.bin b.bin");
  EXPECT_EQ(extra.code, 2) << extra.output;
  EXPECT_NE(extra.output.find("usage:"), std::string::npos) << extra.output;
}

}  // namespace
