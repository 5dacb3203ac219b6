/*
 * Builds the main dialog and routes every project command to the program session: the side
 * buttons, the application-wide shortcuts, the right-click menu and files dropped on any window.
 * It keeps the counters, the title and the recent list in step with the engine's stream. Commands
 * that replace the program return during a replay, wait through WhenIdle while other work is busy,
 * and call MayReplaceProgram before discarding anything. The program counts as unsaved when the
 * stream differs byte for byte from savedProgram_, which MarkSaved refreshes after each save or
 * open. An application-wide event filter swallows input during replays and supplies the context
 * menu and drop handling for every child widget.
 */
#include "ui/main_window.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QScreen>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

#include <QCloseEvent>

#include "cost/background_packed_size.h"
#include "program/project.h"
#include "ui/program_session.h"
#include "ui/program_window.h"
#include "ui/views/texture_views.h"
#include "ui/about_dialog.h"
#include "ui/dialog_units.h"
#include "ui/dialogs.h"
#include "ui/generator_pages.h"
#include "ui/page_tab_ctrl.h"
#include "ui/texture_generator_page.h"
#include "ui/window_layout.h"

namespace qgen::ui {
namespace {

// The filter text and the extension given to the file dialogs for programs, shared by Save, Save
// as and Open.
const FileRequest kProgramFile{QStringLiteral("Quasmir_gen bin (*.bin)"), QStringLiteral("bin")};

// The event kinds blocked during a replay: mouse buttons, keys and the wheel. Paint, move and
// focus events still pass, so the windows keep repainting.
bool IsInput(QEvent::Type type) {
  switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::Wheel:
      return true;
    default:
      return false;
  }
}

// A read-only counter field. The validator limits it to 0..INT_MAX, and its minimum width is 31
// dialog units measured on the parent.
QLineEdit* CounterField(const QString& name, QWidget* parent) {
  auto* field = new QLineEdit(QStringLiteral("0"), parent);
  field->setObjectName(name);
  field->setReadOnly(true);
  field->setValidator(new QIntValidator(0, INT_MAX, field));
  field->setMinimumWidth(DialogUnits(parent, 31, 12).width());
  return field;
}

}  // namespace

// Construction order matters. The bar exists before the session that receives it, the session
// before the pages that take it by reference, and the pages before the drop connections that reach
// into their windows.
MainWindow::MainWindow(Project& project, Dialogs& dialogs, QWidget* parent)
    : QDialog(parent), project_(project), dialogs_(dialogs) {
  setWindowTitle(QStringLiteral("Quasmir Generator"));
  setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
  setWindowIcon(AppIcon());

  // The window's own menu (a right click anywhere on the window) carries
  // "Save as...", the recent programs and, after a separator, the About entry.
  setContextMenuPolicy(Qt::ActionsContextMenu);
  saveAs_ = new QAction(QStringLiteral("Save as..."), this);
  // The application context makes Ctrl+Shift+S work from every window of the program, not only
  // while this dialog has focus.
  saveAs_->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S));
  saveAs_->setShortcutContext(Qt::ApplicationShortcut);
  connect(saveAs_, &QAction::triggered, this, &MainWindow::SaveAs);
  addAction(saveAs_);
  recentMenu_ = new QMenu(QStringLiteral("Recent programs"), this);
  recentMenu_->setToolTipsVisible(true);
  // Being one of the window's actions, the submenu appears in the menu that eventFilter builds.
  addAction(recentMenu_->menuAction());
  // Filled once here. It is filled again after every save, open and refused recent entry.
  FillRecentMenu();
  auto* separator = new QAction(this);
  separator->setSeparator(true);
  addAction(separator);
  about_ = new QAction(QStringLiteral("&About quasmir_gen..."), this);
  addAction(about_);
  connect(about_, &QAction::triggered, this, &MainWindow::ShowAbout);

  progress_ = new QProgressBar(this);
  progress_->setObjectName(QStringLiteral("progressBar"));
  // The bar gets a fixed range of 0..1024 and starts empty; the session, which is handed the bar,
  // moves it.
  progress_->setRange(0, 1024);
  progress_->setValue(0);
  progress_->setTextVisible(false);
  progress_->setFixedHeight(DialogUnits(this, 0, 9).height());
  // The session gets this window and the bar. Pages hold references to it, so it must outlive
  // them; the destructor sees to that.
  session_ = std::make_unique<ProgramSession>(project_, dialogs_, this, progress_);
  connect(session_.get(), &ProgramSession::programChanged, this, &MainWindow::RefreshFields);
  connect(session_.get(), &ProgramSession::busyShown, this, &MainWindow::ShowBusy);
  // A close asked for during work is finished here. The queued reject runs after this signal's
  // handling has returned, and by then the session is idle, so reject goes on to the save
  // question.
  connect(session_.get(), &ProgramSession::workEnded, this, [this] {
    if (closeAfterReplay_) QMetaObject::invokeMethod(this, &QDialog::reject, Qt::QueuedConnection);
  });

  pageTabs_ = new PageTabCtrl(this);
  pageTabs_->setObjectName(QStringLiteral("pageTabs"));
  texturePage_ = new TextureGeneratorPage(project_, dialogs_, *session_, pageTabs_);
  pageTabs_->AddPage(texturePage_, QStringLiteral("texture generator"), 0);
  // The object page shares the texture page's views, so the texture page must be built first.
  objectPage_ = new ObjectGeneratorPage(PageContext{project_, dialogs_, texturePage_->views(), *session_}, pageTabs_);
  pageTabs_->AddPage(objectPage_, QStringLiteral("object generator"), 1);
  soundPage_ = new SoundGeneratorPage(pageTabs_);
  pageTabs_->AddPage(soundPage_, QStringLiteral("sound generator"), 2);
  SetStandardTabColors(*pageTabs_);
  pageTabs_->setMinimumSize(DialogUnits(this, 346, 224));
  // Closing a view ends the program, as closing this window does.
  connect(texturePage_, &TextureGeneratorPage::viewClosed, this, &QDialog::reject);
  // Each view's close signal leads to reject, so unsaved changes are asked about exactly as when
  // this window is closed.
  connect(objectPage_, &ObjectGeneratorPage::viewClosed, this, &QDialog::reject);
  // A program dropped on any of the windows is opened.
  setAcceptDrops(true);
  connect(&texturePage_->views(), &TextureViews::fileDropped, this, &MainWindow::OpenDropped);
  connect(texturePage_->programWindow(), &ProgramWindow::fileDropped, this, &MainWindow::OpenDropped);
  connect(objectPage_->objectWindow(), &EngineWindow::fileDropped, this, &MainWindow::OpenDropped);
  // Right clicks and drops anywhere on this window, its fields included.
  qApp->installEventFilter(this);

  bytes_ = CounterField(QStringLiteral("byteCounter"), this);
  commands_ = CounterField(QStringLiteral("commandCounter"), this);
  packed_ = CounterField(QStringLiteral("packedCounter"), this);
  packed_->setToolTip(QStringLiteral("The program packed as a size-coding packer's LZMA packs it"));
  // The size comes from the background packer; the queued invokeMethod puts the update on the
  // field's thread. A negative size ends the program through Fatal.
  packedSize_ = std::make_unique<BackgroundPackedSize>([field = packed_](int64_t size) {
    QMetaObject::invokeMethod(field, [field, size] {
      if (size < 0) Fatal("tex_gen memory");
      field->setText(QString::number(size));
    }, Qt::QueuedConnection);
  });

  // Shown while a replay runs, beside the bar.
  cancel_ = new QPushButton(QStringLiteral("Cancel"), this);
  cancel_->setObjectName(QStringLiteral("cancelReplay"));
  // Not auto-default, so Enter in a field never triggers Cancel.
  cancel_->setAutoDefault(false);
  cancel_->setToolTip(QStringLiteral("Stops the replay and puts everything back (Esc)"));
  cancel_->setVisible(false);
  // The button only stops the session; ShowBusy(false) hides it again once the work is over.
  connect(cancel_, &QPushButton::clicked, this, [this] { session_->Stop(); });

  auto* side = new QVBoxLayout;
  side->addSpacing(DialogUnits(this, 0, 12).height());
  side->addWidget(new QLabel(QStringLiteral("bajty:"), this), 0, Qt::AlignHCenter);
  side->addWidget(bytes_);
  side->addWidget(new QLabel(QStringLiteral("funkcje:"), this), 0, Qt::AlignHCenter);
  side->addWidget(commands_);
  side->addWidget(new QLabel(QStringLiteral("spakowane:"), this), 0, Qt::AlignHCenter);
  side->addWidget(packed_);
  // The four side buttons have minimum heights of 21, 22, 22 and 23 dialog units; AddButton also
  // gives each one an application-wide shortcut.
  side->addWidget(AddButton(QStringLiteral("Cofnij"), QStringLiteral("undo"), 21,
                            QKeySequence(Qt::CTRL | Qt::Key_Z), &MainWindow::Undo));
  side->addWidget(AddButton(QStringLiteral("Otworz"), QStringLiteral("open"), 22,
                            QKeySequence(Qt::CTRL | Qt::Key_O), &MainWindow::Open));
  side->addWidget(AddButton(QStringLiteral("Zapisz"), QStringLiteral("save"), 22,
                            QKeySequence(Qt::CTRL | Qt::Key_S), &MainWindow::Save));
  side->addWidget(AddButton(QStringLiteral("New"), QStringLiteral("new"), 23,
                            QKeySequence(Qt::CTRL | Qt::Key_N), &MainWindow::New));
  side->addStretch(1);
  // Redo has no button: two application-wide shortcuts call it.
  for (const QKeySequence& keys : {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), QKeySequence(Qt::CTRL | Qt::Key_Y)}) {
    auto* redo = new QShortcut(keys, this);
    redo->setContext(Qt::ApplicationShortcut);
    connect(redo, &QShortcut::activated, this, &MainWindow::Redo);
  }

  // Tabs on the left, counters and buttons on the right, and the bar with Cancel across both
  // columns below. Only the tab column stretches.
  auto* layout = new QGridLayout(this);
  layout->addWidget(pageTabs_, 0, 0);
  layout->addLayout(side, 0, 1);
  auto* bottom = new QHBoxLayout;
  bottom->addWidget(progress_, 1);
  bottom->addWidget(cancel_);
  layout->addLayout(bottom, 1, 0, 1, 2);
  layout->setColumnStretch(0, 1);
  // Shows the counters and the title for the project as it stands before the window appears.
  RefreshFields();
}

// The pages and the windows go before the session they work through.
MainWindow::~MainWindow() {
  // Removed first, so events raised during tear-down no longer reach a window that is partly
  // destroyed.
  qApp->removeEventFilter(this);
  // Members such as session_ are destroyed before QDialog's destructor deletes child widgets.
  // Without this explicit delete the pages would outlive the session.
  delete pageTabs_;
}

// Makes a side button and an application-wide shortcut for the same command. The tooltip shows the
// shortcut in the platform's notation, for example Ctrl+Z.
QPushButton* MainWindow::AddButton(const QString& text, const QString& name, int dluHeight,
                                   const QKeySequence& shortcut, void (MainWindow::*command)()) {
  auto* button = new QPushButton(text, this);
  button->setObjectName(name);
  // Enter in a field must never press a project button.
  button->setAutoDefault(false);
  // Width of 31 dialog units, the same as the counter fields.
  button->setMinimumSize(DialogUnits(this, 31, dluHeight));
  button->setToolTip(shortcut.toString(QKeySequence::NativeText));
  connect(button, &QPushButton::clicked, this, command);
  auto* key = new QShortcut(shortcut, this);
  key->setContext(Qt::ApplicationShortcut);
  connect(key, &QShortcut::activated, this, command);
  return button;
}

void MainWindow::keyPressEvent(QKeyEvent* event) {
  // Escape would close the dialog and so end the program; it stops a replay,
  // or else leaves the editing of a record, and otherwise does nothing.
  if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
    // busy covers any work on the worker, a preview as well as a replay, so Escape stops either.
    if (session_->busy())
      session_->Stop();
    else
      session_->LeaveEditing();
    event->accept();
    return;
  }
  // Every other key takes QDialog's default handling.
  QDialog::keyPressEvent(event);
}

bool MainWindow::replaying() const { return session_->replaying(); }

void MainWindow::closeEvent(QCloseEvent* event) {
  // The replay works on the engine: it is stopped first, and the window
  // closes once it has.
  if (session_->busy()) {
    closeAfterReplay_ = true;
    session_->Stop();
    // The window stays open; when the work ends, the workEnded handler queues reject, which closes
    // it.
    event->ignore();
    return;
  }
  QDialog::closeEvent(event);
}

// Every close ends here: the close button through QDialog::closeEvent, the views' viewClosed
// signals, and the queued call after a stopped replay.
void MainWindow::reject() {
  if (session_->busy()) {
    closeAfterReplay_ = true;
    session_->Stop();
    return;
  }
  // Cleared so that a close cancelled at the save question is not retried the next time some work
  // ends.
  closeAfterReplay_ = false;
  // A Cancel answer, or a save that fails, keeps the window open.
  if (!MayReplaceProgram()) return;
  QDialog::reject();
}

// A replay greys the tabs and the buttons; a step or an edit's preview being
// worked out leaves them (what they change waits for it) and only offers
// Cancel.
void MainWindow::ShowBusy(bool busy) {
  const bool replay = busy && replaying();
  pageTabs_->setEnabled(!replay);
  // Only direct children of the dialog, meaning the side buttons. Buttons inside the pages are
  // greyed through pageTabs_ instead.
  for (QPushButton* b : findChildren<QPushButton*>())
    if (b != cancel_ && b->parent() == this) b->setEnabled(!replay);
  // Cancel shows for any busy work, a preview included, although only a replay greys the controls.
  cancel_->setVisible(busy);
}

void MainWindow::RefreshFields() {
  bytes_->setText(QString::number(project_.byteCount()));
  commands_->setText(QString::number(project_.commandCount()));
  UpdateTitle();
  // The packed size is only requested here; the field changes later, when the callback set up in
  // the constructor delivers it.
  packedSize_->Request(project_.engine().stream.bytes());
}

void MainWindow::New() {
  // New is ignored during a replay. Other busy work only postpones it: it runs again through
  // WhenIdle once the session is idle.
  if (replaying()) return;
  if (session_->busy()) {
    session_->WhenIdle([this] { New(); });
    return;
  }
  // With changes not saved the question is whether to save them; otherwise
  // the plain confirmation.
  if (unsavedChanges()) {
    if (!MayReplaceProgram()) return;
  } else if (!dialogs_.question(this, QStringLiteral("pytanie"),
                                QStringLiteral("Czy na pewno chcesz zaczac od nowa?"))) {
    return;
  }
  session_->New();
  programPath_.clear();
  // With savedProgram_ empty, any byte in the stream from now on counts as an unsaved change.
  savedProgram_.clear();
  RefreshFields();
}

void MainWindow::Undo() { session_->Undo(); }

void MainWindow::Redo() { session_->Redo(); }

void MainWindow::Save() { SaveProgram(false); }

void MainWindow::SaveAs() { SaveProgram(true); }

bool MainWindow::SaveProgram(bool askForName) {
  if (replaying()) return false;
  QString path = programPath_;
  // Save asks for a name only when there is no path yet; Save as always asks. An empty answer
  // means the dialog was cancelled.
  if (askForName || path.isEmpty()) {
    path = dialogs_.saveFileName(this, kProgramFile);
    if (path.isEmpty()) return false;
  }
  RefreshFields();
  // encodeName turns the path into the local 8-bit encoding before it reaches std::filesystem.
  if (const FileResult saved = project_.Save(QFile::encodeName(path).toStdString()); !saved) {
    dialogs_.message(this, kMessageCaption, QString::fromStdString(saved.message), MessageKind::Warning);
    return false;
  }
  // Only a successful write updates the saved copy, the path, the recent list and the title.
  MarkSaved(path);
  return true;
}

void MainWindow::Open() {
  if (replaying()) return;
  const QString path = dialogs_.openFileName(this, kProgramFile);
  // An empty path means the dialog was cancelled.
  if (path.isEmpty()) return;
  RefreshFields();
  OpenPath(path);
}

// A command-line path is opened as a chosen file, so a failure does not touch the recent list.
void MainWindow::OpenAtStart(const QString& path) { OpenPath(path); }

void MainWindow::OpenDropped(const QString& path) { OpenPath(path, Origin::Dropped); }

void MainWindow::OpenRecent(const QString& path) { OpenPath(path, Origin::Recent); }

// The file is read first: a file that cannot be opened is said so before
// anything is asked, and changes nothing.
void MainWindow::OpenPath(const QString& path, Origin origin) {
  if (replaying()) return;
  if (session_->busy()) {
    // Busy work postpones the open. The lambda holds a copy of path, so the deferred call still
    // has it after this one returns.
    session_->WhenIdle([this, path, origin] { OpenPath(path, origin); });
    return;
  }
  // Every refusal goes through here. A recent entry that fails is removed from the list and the
  // menu before the message appears, and the message then says so.
  const auto refuse = [&](const QString& text, MessageKind kind) {
    if (origin == Origin::Recent) {
      recent_.Remove(path);
      FillRecentMenu();
    }
    dialogs_.message(this, kMessageCaption,
                     origin == Origin::Recent ? text + QStringLiteral("\nIt was taken off the recent programs.") : text,
                     kind);
  };
  // Dropped files are checked only by their suffix, ignoring case: "A.BIN" passes, "a.txt" is
  // refused with a warning.
  if (origin == Origin::Dropped && !path.endsWith(QStringLiteral(".bin"), Qt::CaseInsensitive)) {
    refuse(QStringLiteral("\"%1\" is not a program: only .bin files can be dropped here.").arg(path),
           MessageKind::Warning);
    return;
  }
  const std::filesystem::path file = QFile::encodeName(path).toStdString();
  std::vector<uint8_t> program;
  // ReadProgram reports through the result's truth value and message; on success the bytes are in
  // program.
  const FileResult read = Project::ReadProgram(file, program);
  if (!read) {
    refuse(QString::fromStdString(read.message), MessageKind::Warning);
    return;
  }
  // A note comes only with a file that held nothing to open.
  if (!read.message.empty()) {
    refuse(QString::fromStdString(read.message), MessageKind::Information);
    return;
  }
  // A Cancel answer here drops the bytes just read and leaves the current program, path and title
  // as they were.
  if (!MayReplaceProgram()) return;
  // Only when the session's Open succeeds does the path become the program's file and join the
  // recent list.
  if (session_->Open(program)) MarkSaved(path);
}

void MainWindow::ShowAbout() {
  AboutDialog about(this);
  about.exec();
}

bool MainWindow::unsavedChanges() const {
  const auto bytes = project_.engine().stream.bytes();
  // The four-iterator std::equal also compares lengths, so a stream shorter or longer than the
  // saved copy counts as changed.
  return !std::equal(bytes.begin(), bytes.end(), savedProgram_.begin(), savedProgram_.end());
}

bool MainWindow::MayReplaceProgram() {
  if (!unsavedChanges()) return true;
  // The question names the file, for example "\"a.bin\" has changes...", or says "The program"
  // when there is no path.
  const QString name = programPath_.isEmpty() ? QStringLiteral("The program")
                                              : QStringLiteral("\"%1\"").arg(QFileInfo(programPath_).fileName());
  const QString text = name + QStringLiteral(" has changes that are not saved. Save them first?");
  switch (dialogs_.saveChanges(this, kMessageCaption, text)) {
    // Save writes to the known file or asks for one; a cancelled or failed save counts as a
    // refusal.
    case SaveChoice::Save: return SaveProgram(false);
    case SaveChoice::Discard: return true;
    case SaveChoice::Cancel: break;
  }
  // Cancel keeps the current program.
  return false;
}

void MainWindow::MarkSaved(const QString& path) {
  const auto bytes = project_.engine().stream.bytes();
  // A copy of the stream as it is now, which unsavedChanges compares against from here on.
  savedProgram_.assign(bytes.begin(), bytes.end());
  programPath_ = path;
  recent_.Add(path);
  FillRecentMenu();
  UpdateTitle();
}

void MainWindow::UpdateTitle() {
  // A replay is changing the stream; the title waits for its end.
  if (replaying()) return;
  QString title = QStringLiteral("Quasmir Generator");
  if (!programPath_.isEmpty()) title += QStringLiteral(" - ") + QFileInfo(programPath_).fileName();
  // With a path and changes, for example "Quasmir Generator - a.bin *".
  if (unsavedChanges()) title += QStringLiteral(" *");
  setWindowTitle(title);
}

void MainWindow::FillRecentMenu() {
  // The menu is rebuilt from scratch each time.
  recentMenu_->clear();
  const QStringList paths = recent_.paths();
  for (int i = 0; i < paths.size(); ++i) {
    const QFileInfo file(paths[i]);
    QAction* entry = recentMenu_->addAction(
        QStringLiteral("&%1  %2  (%3)").arg(i + 1).arg(file.fileName(), file.path()));
    entry->setToolTip(paths[i]);
    entry->setData(paths[i]);
    // The path is captured by value, so each entry opens its own file.
    connect(entry, &QAction::triggered, this, [this, path = paths[i]] { OpenRecent(path); });
  }
  // Greyed when the list is empty.
  recentMenu_->setEnabled(!paths.isEmpty());
}

void MainWindow::showEvent(QShowEvent* event) {
  // Placement runs only on the first show, when the window has a screen.
  if (!placed_) {
    placed_ = true;
    PlaceWindowsAtStart();
  }
  QDialog::showEvent(event);
}

// The main window, the wall, the preview and the program window side by side
// on the screen the main window is on, each with the frame a window manager
// will add; the main window and the program window give up some of their
// width or height where the screen is small.
void MainWindow::PlaceWindowsAtStart() {
  // The window's own screen, or the primary screen when it has none yet; with neither there is
  // nothing to place.
  const QScreen* shown = screen() ? screen() : QGuiApplication::primaryScreen();
  if (!shown) return;
  TextureViews& views = texturePage_->views();
  // The frame is the difference between frame and client geometry. Before a window manager has
  // decorated the window either side can be zero, and kAssumedFrame's margins are used instead.
  const auto frame = [](const QWidget* window) {
    const QSize known = window->frameGeometry().size() - window->geometry().size();
    return known.isEmpty() ? QSize(kAssumedFrame.left() + kAssumedFrame.right(),
                                   kAssumedFrame.top() + kAssumedFrame.bottom())
                           : known;
  };
  const QSize mainFrame = frame(this);
  ProgramWindow* program = texturePage_->programWindow();
  const QSize programFrame = frame(program);
  // PlaceAtStart receives the available area and outer sizes (client plus frame), including the
  // minimum hints of the main and program windows, and returns outer positions and rectangles.
  const StartLayout layout = PlaceAtStart(
      shown->availableGeometry(), views.textureWindow()->size() + frame(views.textureWindow()),
      views.previewWindow()->size() + frame(views.previewWindow()), size() + mainFrame,
      minimumSizeHint() + mainFrame, program->size() + programFrame, program->minimumSizeHint() + programFrame);
  views.textureWindow()->move(layout.wall);
  // The object window goes to the same place as the wall.
  objectPage_->objectWindow()->move(layout.wall);
  views.previewWindow()->move(layout.preview);
  // resize takes the client size, so the frame is subtracted again; move places the frame's
  // top-left corner.
  resize(layout.main.size() - mainFrame);
  move(layout.main.topLeft());
  program->resize(layout.program.size() - programFrame);
  program->move(layout.program.topLeft());
}

// While a replay runs on the worker the window takes no input but Escape and
// "Cancel", which stop it. Right clicks anywhere on the window open its menu
// (a field's own entries first); a single file dragged onto any part of it
// is offered to Open.
bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  // While replaying, input to any widget of this window except Cancel is swallowed. Escape is
  // turned into Stop here because keyPressEvent never receives it.
  if (replaying() && IsInput(type)) {
    auto* widget = qobject_cast<QWidget*>(watched);
    // window() == this keeps the other top-level windows, such as the views and the program
    // window, out of this blocking.
    if (widget && widget->window() == this && widget != cancel_) {
      if (type == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) session_->Stop();
      return true;
    }
  }
  // Only context menus and drag and drop are handled below; every other event passes through
  // unchanged.
  if (type != QEvent::ContextMenu && type != QEvent::DragEnter && type != QEvent::DragMove &&
      type != QEvent::Drop)
    return QDialog::eventFilter(watched, event);
  auto* widget = qobject_cast<QWidget*>(watched);
  // Events for non-widgets, or for widgets of other windows, are left to the default.
  if (!widget || widget->window() != this) return QDialog::eventFilter(watched, event);
  if (type == QEvent::ContextMenu) {
    auto* request = static_cast<QContextMenuEvent*>(event);
    std::unique_ptr<QMenu> menu;
    // A line edit offers its own editing entries first. A plain text edit's events arrive on its
    // viewport, whose parent is the editor, so that parent builds the menu at the click's viewport
    // position.
    if (auto* line = qobject_cast<QLineEdit*>(widget))
      menu.reset(line->createStandardContextMenu());
    else if (auto* text = qobject_cast<QPlainTextEdit*>(widget->parentWidget()))
      menu.reset(text->createStandardContextMenu(text->viewport()->mapFromGlobal(request->globalPos())));
    else
      menu = std::make_unique<QMenu>();
    // The separator appears only when the field's menu has entries of its own.
    if (!menu->isEmpty()) menu->addSeparator();
    // Then the window's actions: Save as, the recent submenu, the separator and About.
    menu->addActions(actions());
    // exec blocks until the menu closes; the unique_ptr then deletes it.
    menu->exec(request->globalPos());
    return true;
  }
  auto* drag = static_cast<QDropEvent*>(event);
  // An empty path means nothing usable was dragged, and the event takes its usual course.
  const QString path = DroppedFile(drag->mimeData());
  if (path.isEmpty()) return QDialog::eventFilter(watched, event);
  // Accepting on DragEnter and DragMove is what allows the Drop to arrive; only the Drop opens the
  // file.
  drag->acceptProposedAction();
  if (type == QEvent::Drop) OpenDropped(path);
  return true;
}

}  // namespace qgen::ui
