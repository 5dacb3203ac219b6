#include "ui/main_window.h"

#include <QAction>
#include <QFile>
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
#include "engine/fatal.h"
#include "ui/background_replay.h"
#include "ui/views/texture_views.h"
#include "ui/about_dialog.h"
#include "ui/dialog_units.h"
#include "ui/dialogs.h"
#include "ui/generator_pages.h"
#include "ui/page_tab_ctrl.h"
#include "ui/texture_generator_page.h"

namespace qgen::ui {
namespace {

const FileRequest kProgramFile{QStringLiteral("Quasmir_gen bin (*.bin)"), QStringLiteral("bin")};

QLineEdit* CounterField(const QString& name, QWidget* parent) {
  auto* field = new QLineEdit(QStringLiteral("0"), parent);
  field->setObjectName(name);
  field->setReadOnly(true);
  field->setValidator(new QIntValidator(0, INT_MAX, field));
  field->setMinimumWidth(DialogUnits(parent, 31, 12).width());
  return field;
}

}  // namespace

MainWindow::MainWindow(Project& project, Dialogs& dialogs, QWidget* parent)
    : QDialog(parent), project_(project), dialogs_(dialogs) {
  setWindowTitle(QStringLiteral("Quasmir Generator"));
  setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
  setWindowIcon(AppIcon());

  // The window's own menu (a right click on the window) carries the About
  // entry after a separator.
  setContextMenuPolicy(Qt::ActionsContextMenu);
  auto* separator = new QAction(this);
  separator->setSeparator(true);
  addAction(separator);
  about_ = new QAction(QStringLiteral("&About quasmir_gen..."), this);
  addAction(about_);
  connect(about_, &QAction::triggered, this, &MainWindow::ShowAbout);

  pageTabs_ = new PageTabCtrl(this);
  pageTabs_->setObjectName(QStringLiteral("pageTabs"));
  texturePage_ = new TextureGeneratorPage(project_, dialogs_, [this] { RefreshFields(); }, pageTabs_);
  pageTabs_->AddPage(texturePage_, QStringLiteral("texture generator"), 0);
  objectPage_ = new ObjectGeneratorPage(
      PageContext{project_, dialogs_, texturePage_->views(), [this] { RefreshFields(); }}, pageTabs_);
  pageTabs_->AddPage(objectPage_, QStringLiteral("object generator"), 1);
  soundPage_ = new SoundGeneratorPage(pageTabs_);
  pageTabs_->AddPage(soundPage_, QStringLiteral("sound generator"), 2);
  SetStandardTabColors(*pageTabs_);
  pageTabs_->setMinimumSize(DialogUnits(this, 346, 224));
  // Closing a view ends the program, as closing this window does.
  connect(texturePage_, &TextureGeneratorPage::viewClosed, this, &QDialog::reject);
  connect(objectPage_, &ObjectGeneratorPage::viewClosed, this, &QDialog::reject);

  bytes_ = CounterField(QStringLiteral("byteCounter"), this);
  commands_ = CounterField(QStringLiteral("commandCounter"), this);
  packed_ = CounterField(QStringLiteral("packedCounter"), this);
  packed_->setToolTip(QStringLiteral("The program packed as a size-coding packer's LZMA packs it"));
  packedSize_ = std::make_unique<BackgroundPackedSize>([field = packed_](int64_t size) {
    QMetaObject::invokeMethod(field, [field, size] {
      if (size < 0) Fatal("tex_gen memory");
      field->setText(QString::number(size));
    }, Qt::QueuedConnection);
  });

  progress_ = new QProgressBar(this);
  progress_->setObjectName(QStringLiteral("progressBar"));
  progress_->setRange(0, 1024);
  progress_->setValue(0);
  progress_->setTextVisible(false);
  progress_->setFixedHeight(DialogUnits(this, 0, 9).height());
  replay_ = std::make_unique<BackgroundReplay>(progress_);
  // Shown while a replay runs, beside the bar.
  cancel_ = new QPushButton(QStringLiteral("Cancel"), this);
  cancel_->setObjectName(QStringLiteral("cancelReplay"));
  cancel_->setAutoDefault(false);
  cancel_->setToolTip(QStringLiteral("Stops the replay and puts everything back (Esc)"));
  cancel_->setVisible(false);
  connect(cancel_, &QPushButton::clicked, this, [this] { replay_->Stop(); });

  auto* side = new QVBoxLayout;
  side->addSpacing(DialogUnits(this, 0, 12).height());
  side->addWidget(new QLabel(QStringLiteral("bajty:"), this), 0, Qt::AlignHCenter);
  side->addWidget(bytes_);
  side->addWidget(new QLabel(QStringLiteral("funkcje:"), this), 0, Qt::AlignHCenter);
  side->addWidget(commands_);
  side->addWidget(new QLabel(QStringLiteral("spakowane:"), this), 0, Qt::AlignHCenter);
  side->addWidget(packed_);
  side->addWidget(AddButton(QStringLiteral("Cofnij"), QStringLiteral("undo"), 21,
                            QKeySequence(Qt::CTRL | Qt::Key_Z), &MainWindow::Undo));
  side->addWidget(AddButton(QStringLiteral("Otworz"), QStringLiteral("open"), 22,
                            QKeySequence(Qt::CTRL | Qt::Key_O), &MainWindow::Open));
  side->addWidget(AddButton(QStringLiteral("Zapisz"), QStringLiteral("save"), 22,
                            QKeySequence(Qt::CTRL | Qt::Key_S), &MainWindow::Save));
  side->addWidget(AddButton(QStringLiteral("New"), QStringLiteral("new"), 23,
                            QKeySequence(Qt::CTRL | Qt::Key_N), &MainWindow::New));
  side->addStretch(1);

  auto* layout = new QGridLayout(this);
  layout->addWidget(pageTabs_, 0, 0);
  layout->addLayout(side, 0, 1);
  auto* bottom = new QHBoxLayout;
  bottom->addWidget(progress_, 1);
  bottom->addWidget(cancel_);
  layout->addLayout(bottom, 1, 0, 1, 2);
  layout->setColumnStretch(0, 1);
  RefreshFields();
}

MainWindow::~MainWindow() = default;

QPushButton* MainWindow::AddButton(const QString& text, const QString& name, int dluHeight,
                                   const QKeySequence& shortcut, void (MainWindow::*command)()) {
  auto* button = new QPushButton(text, this);
  button->setObjectName(name);
  // Enter in a field must never press a project button.
  button->setAutoDefault(false);
  button->setMinimumSize(DialogUnits(this, 31, dluHeight));
  button->setToolTip(shortcut.toString(QKeySequence::NativeText));
  connect(button, &QPushButton::clicked, this, command);
  auto* key = new QShortcut(shortcut, this);
  key->setContext(Qt::ApplicationShortcut);
  connect(key, &QShortcut::activated, this, command);
  return button;
}

void MainWindow::keyPressEvent(QKeyEvent* event) {
  // Escape would close the dialog and so end the program; it stops a replay
  // and otherwise does nothing.
  if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
    if (replaying()) replay_->Stop();
    event->accept();
    return;
  }
  QDialog::keyPressEvent(event);
}

bool MainWindow::replaying() const { return replay_->running(); }

void MainWindow::closeEvent(QCloseEvent* event) {
  // The replay works on the engine: it is stopped first, and the window
  // closes once it has.
  if (replaying()) {
    closeAfterReplay_ = true;
    replay_->Stop();
    event->ignore();
    return;
  }
  QDialog::closeEvent(event);
}

void MainWindow::reject() {
  if (replaying()) {
    closeAfterReplay_ = true;
    replay_->Stop();
    return;
  }
  QDialog::reject();
}

bool MainWindow::ReplayInBackground(
    const std::function<ReplayEnd(const ProgressCallback&, const std::atomic<bool>*)>& work) {
  Project::Checkpoint before;
  try {
    before = project_.TakeCheckpoint();
  } catch (const std::bad_alloc&) {
    Fatal("tex_gen memory");
  }
  pageTabs_->setEnabled(false);
  for (QPushButton* b : findChildren<QPushButton*>())
    if (b != cancel_ && b->parent() == this) b->setEnabled(false);
  cancel_->setVisible(true);
  const int barBefore = progress_->value();
  progress_->setValue(0);
  const ReplayEnd end = replay_->Run(work);
  cancel_->setVisible(false);
  for (QPushButton* b : findChildren<QPushButton*>())
    if (b->parent() == this) b->setEnabled(true);
  pageTabs_->setEnabled(true);
  if (end == ReplayEnd::Stopped) {
    project_.Restore(before);
    progress_->setValue(barBefore);
  }
  RefreshViews();
  RefreshFields();
  if (closeAfterReplay_) QMetaObject::invokeMethod(this, &QDialog::reject, Qt::QueuedConnection);
  return end == ReplayEnd::Finished;
}

void MainWindow::RefreshFields() {
  bytes_->setText(QString::number(project_.byteCount()));
  commands_->setText(QString::number(project_.commandCount()));
  packedSize_->Request(project_.engine().stream.bytes());
}

void MainWindow::RefreshViews() { texturePage_->views().RefreshAll(); }

void MainWindow::New() {
  if (replaying()) return;
  if (!dialogs_.question(this, QStringLiteral("pytanie"),
                         QStringLiteral("Czy na pewno chcesz zaczac od nowa?")))
    return;
  project_.New();
  RefreshFields();
  RefreshViews();
}

void MainWindow::Undo() {
  if (replaying()) return;
  ReplayInBackground([this](const ProgressCallback& progress, const std::atomic<bool>* stop) {
    return project_.Undo(progress, stop);
  });
}

void MainWindow::Save() {
  if (replaying()) return;
  const QString path = dialogs_.saveFileName(this, kProgramFile);
  if (path.isEmpty()) return;
  RefreshFields();
  if (const FileResult saved = project_.Save(QFile::encodeName(path).toStdString()); !saved)
    dialogs_.message(this, kMessageCaption, QString::fromStdString(saved.message), MessageKind::Warning);
}

void MainWindow::Open() {
  if (replaying()) return;
  const QString path = dialogs_.openFileName(this, kProgramFile);
  if (path.isEmpty()) return;
  RefreshFields();
  OpenPath(path);
}

void MainWindow::OpenAtStart(const QString& path) { OpenPath(path); }

void MainWindow::OpenPath(const QString& path) {
  const std::filesystem::path file = QFile::encodeName(path).toStdString();
  std::vector<uint8_t> program;
  const FileResult read = Project::ReadProgram(file, program);
  if (!read) {
    dialogs_.message(this, kMessageCaption, QString::fromStdString(read.message), MessageKind::Warning);
    return;
  }
  // A note comes only with a file that held nothing to open.
  if (!read.message.empty()) {
    dialogs_.message(this, kMessageCaption, QString::fromStdString(read.message), MessageKind::Information);
    return;
  }
  ReplayInBackground([this, &program](const ProgressCallback& progress, const std::atomic<bool>* stop) {
    return project_.Load(program, progress, stop);
  });
}

void MainWindow::ShowAbout() {
  AboutDialog about(this);
  about.exec();
}

}  // namespace qgen::ui
