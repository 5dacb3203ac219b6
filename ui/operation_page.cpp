/*
 * Builds a generic operation page from a PageDescription's control list and keeps its values in
 * two maps keyed by control key: fields_ for operand values and positions_ for slider positions
 * 0..100. Widgets and maps are synchronised explicitly: ReadFields pulls every widget into fields_
 * and validates numbers, WriteFields pushes the maps back out, and each widget handler reads, runs
 * the control's changed callback, then calls MaybePreview with its event kind. Preview runs the
 * description's record on a scratch copy of the target layer, while Commit hands the built record
 * to the program session. LoadRecord goes the other way for editing an existing record and reports
 * which operands the page would write differently.
 */
#include "ui/operation_page.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QRandomGenerator>
#include <QShowEvent>
#include <QSlider>
#include <QTextCursor>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <climits>

#include "engine/cp1250.h"
#include "engine/text_faces.h"
#include "program/project.h"
#include "ui/views/texture_views.h"
#include "ui/dialog_units.h"
#include "ui/dialogs.h"
#include "ui/program_session.h"

namespace qgen::ui {

// Maps slider positions 0..100 to bytes 0..255 and back with integer division. Position 50 gives
// 127, but value 127 maps back to position 49, so a round trip can shift the slider by one.
const SliderScale kByteScale{[](int position) { return position * 255 / 100; },
                             [](int value) { return value * 100 / 255; }};

// Four check boxes whose field is a bit mask, bit 0 for R up to bit 3 for A (see ReadFields).
Control ChannelBoxes(unsigned preview, QString key, QString group) {
  Control c{Control::Kind::Channels, std::move(key), {}};
  c.options = {"R", "G", "B", "A"};
  c.preview = preview;
  c.group = std::move(group);
  return c;
}

// Both the typed range and the arrow range end at 63; the lower bounds keep Control's defaults.
Control LayerNumber(unsigned preview, QString label, QString key, QString group) {
  Control c(Control::Kind::Number, std::move(key), std::move(label));
  // Only 0..63 name layers: a larger typed number is refused when read.
  c.readMax = 63;
  c.spinMax = 63;
  c.preview = preview;
  c.group = std::move(group);
  return c;
}

// A negative position means none was given: the page constructor then derives it from the value
// through the scale.
Control SliderValue(QString label, QString key, int value, int position, unsigned preview) {
  Control c(Control::Kind::Slider, std::move(key), std::move(label));
  c.value = value;
  c.position = position;
  c.preview = preview;
  return c;
}

// A slider with SliderValue's default value and position; the reseed flag makes MakeControl add
// the random-seed button.
Control SeedValue(QString label, QString key) {
  Control c = SliderValue(std::move(label), std::move(key));
  c.reseed = true;
  c.tip = QStringLiteral("Seed of the random pattern, 0 to 255; the button beside picks another");
  return c;
}

Control WithTip(Control control, QString tip) {
  control.tip = std::move(tip);
  return control;
}

// The same bounds limit what the edit accepts and where the arrows stop.
Control NumberValue(QString label, QString key, int min, int max, int value, unsigned preview) {
  Control c(Control::Kind::Number, std::move(key), std::move(label));
  c.readMin = c.spinMin = min;
  c.readMax = c.spinMax = max;
  c.value = value;
  c.preview = preview;
  return c;
}

// The field holds the index of the chosen option, 0 for the first.
Control RadioChoice(QString key, QStringList options, unsigned preview, QString group,
                    QString label) {
  Control c(Control::Kind::Radio, std::move(key), std::move(label));
  c.options = std::move(options);
  c.preview = preview;
  c.group = std::move(group);
  return c;
}

// A hint has no key and so no field; Build puts it as a wrapped label in the side column.
Control HintText(QString text) {
  Control c{Control::Kind::Hint, {}, std::move(text)};
  return c;
}

// Pairs a control's description with the widgets MakeControl made for it; only the widgets for its
// kind are set. Handlers capture a Bound by reference, and since each lives in its own unique_ptr
// its address stays fixed even when bound_ grows.
struct OperationPage::Bound {
  explicit Bound(Control c) : control(std::move(c)) {}
  Control control;
  QLineEdit* edit = nullptr;
  QSlider* slider = nullptr;
  QToolButton* up = nullptr;
  QToolButton* down = nullptr;
  std::vector<QCheckBox*> boxes;
  std::vector<QRadioButton*> radios;
  QPushButton* button = nullptr;
  QToolButton* reseed = nullptr;
  QLabel* caption = nullptr;
};

namespace {

// The name of a field in messages: its caption without the trailing colon,
// with its group box where the caption alone is not enough ("Layer" in
// "Layer zrodlowy").
QString FieldName(const Control& c) {
  // A control without a label is named by its group alone, without the " in" suffix. For example,
  // channel boxes in group "Layer docelowy" become "\"Layer docelowy\"".
  QString name = c.label.isEmpty() ? c.group : c.label;
  name = name.trimmed();
  if (name.endsWith(':')) name.chop(1);
  name = QStringLiteral("\"%1\"").arg(name.trimmed());
  if (!c.label.isEmpty() && !c.group.isEmpty()) name += QStringLiteral(" in \"%1\"").arg(c.group);
  return name;
}

}  // namespace

// Fields start from each control's value before any widget exists. Build then creates the widgets
// and WriteFields shows the values. building_ is cleared only afterwards, so the valueChanged
// handler treats the first setValue calls as part of building.
OperationPage::OperationPage(PageDescription description, PageContext& context, QWidget* parent)
    : QWidget(parent), description_(std::move(description)), context_(context) {
  for (const Control& c : description_.controls) {
    auto b = std::make_unique<Bound>(c);
    if (!c.key.isEmpty()) {
      fields_[c.key] = c.value;
      if (c.kind == Control::Kind::Slider)
        positions_[c.key] = c.position >= 0 ? c.position : c.scale.toPosition(c.value);
    }
    bound_.push_back(std::move(b));
  }
  Build();
  WriteFields();
  building_ = false;
  // A record for layer 0 is built only to learn the opcode this page makes; LoadRecord refuses
  // records of any other opcode.
  if (description_.record) opcode_ = description_.record(*this, 0).opcode;
  context_.session.AddPage(this);
}

OperationPage::~OperationPage() = default;

OperationPage::Bound* OperationPage::bound(const QString& key) const {
  // A linear search in control order; the first control with the key wins, and nullptr means no
  // control has it.
  for (const auto& b : bound_)
    if (b->control.key == key) return b.get();
  return nullptr;
}

namespace {

// The value of `key` in a page's fields or slider positions; a key the page
// does not have is a misspelling in the code, not something to read as 0.
template <typename Map>
auto& Entry(Map& map, const QString& key, const char* what) {
  const auto it = map.find(key);
  // qFatal aborts, so the return below never dereferences end().
  if (it == map.end()) qFatal("OperationPage: no %s \"%s\"", what, qPrintable(key));
  return it->second;
}

}  // namespace

int OperationPage::field(const QString& key) const { return Entry(fields_, key, "field"); }

void OperationPage::setField(const QString& key, int value) { Entry(fields_, key, "field") = value; }

int OperationPage::sliderPosition(const QString& key) const { return Entry(positions_, key, "slider"); }

void OperationPage::setSliderPosition(const QString& key, int position) {
  // Positions are clamped to the slider's range: 130 is stored as 100, and -5 as 0.
  Entry(positions_, key, "slider") = std::clamp(position, 0, 100);
}

QLineEdit* OperationPage::edit(const QString& key) const {
  const Bound* b = bound(key);
  return b ? b->edit : nullptr;
}
QSlider* OperationPage::slider(const QString& key) const {
  const Bound* b = bound(key);
  return b ? b->slider : nullptr;
}
QToolButton* OperationPage::spinUp(const QString& key) const {
  const Bound* b = bound(key);
  return b ? b->up : nullptr;
}
QToolButton* OperationPage::spinDown(const QString& key) const {
  const Bound* b = bound(key);
  return b ? b->down : nullptr;
}
QCheckBox* OperationPage::checkBox(const QString& key, int index) const {
  const Bound* b = bound(key);
  // An index past the last box gives nullptr, as an unknown key does.
  return b && index < static_cast<int>(b->boxes.size()) ? b->boxes[index] : nullptr;
}
QRadioButton* OperationPage::radioButton(const QString& key, int index) const {
  const Bound* b = bound(key);
  return b && index < static_cast<int>(b->radios.size()) ? b->radios[index] : nullptr;
}
QPushButton* OperationPage::extraButton(const QString& key) const {
  const Bound* b = bound(key);
  return b ? b->button : nullptr;
}
QToolButton* OperationPage::reseedButton(const QString& key) const {
  const Bound* b = bound(key);
  return b ? b->reseed : nullptr;
}
QLabel* OperationPage::caption(const QString& key) const {
  const Bound* b = bound(key);
  return b ? b->caption : nullptr;
}

// Lays the page out in three columns: the common block (channel boxes and the target layer), the
// parameter grid with its group boxes, and a side column with the page button and the hints. A
// group box is created for the first control that names its group. With groupsInRow all boxes
// share one row of the grid; otherwise each takes its own full-width row.
void OperationPage::Build() {
  auto* outer = new QHBoxLayout(this);
  auto* common = new QVBoxLayout;
  auto* params = new QGridLayout;
  auto* side = new QVBoxLayout;
  int row = 0;
  struct Group {
    QGroupBox* box = nullptr;
    QGridLayout* grid = nullptr;
    int rows = 0;
  };
  std::map<QString, Group> groups;
  QHBoxLayout* groupRow = nullptr;

  button_ = new QPushButton(description_.button, this);
  button_->setAutoDefault(false);
  button_->setMinimumSize(DialogUnits(this, 40, 14));
  // The page button runs the description's own action when it has one. Otherwise it commits, and
  // Commit reads and validates every field first.
  connect(button_, &QPushButton::clicked, this, [this] {
    if (description_.action)
      description_.action(*this);
    else
      Commit();
  });
  side->addWidget(button_);

  for (const auto& owned : bound_) {
    Bound& b = *owned;
    const Control& c = b.control;
    if (c.kind == Control::Kind::Hint) {
      auto* hint = new QLabel(c.label, this);
      hint->setWordWrap(true);
      side->addWidget(hint);
      continue;
    }
    // The channel boxes and the page's own layer form the common block at
    // the lower left; everything else is a row of parameters or sits in its
    // group box.
    const bool isCommon = c.group.isEmpty() &&
                          (c.kind == Control::Kind::Channels || c.key == description_.targetKey);
    QWidget* host = this;
    QGridLayout* grid = params;
    int* gridRow = &row;
    if (!c.group.isEmpty()) {
      Group& g = groups[c.group];
      if (!g.box) {
        g.box = new QGroupBox(c.group, this);
        g.grid = new QGridLayout(g.box);
        if (!description_.groupsInRow) {
          params->addWidget(g.box, row++, 0, 1, 4);
        } else {
          if (!groupRow) {
            groupRow = new QHBoxLayout;
            params->addLayout(groupRow, row++, 0, 1, 4);
          }
          groupRow->addWidget(g.box, 1);
        }
      }
      host = g.box;
      grid = g.grid;
      gridRow = &g.rows;
    }
    // Common controls are parented to the page and skip the grid and its captions.
    if (isCommon) {
      QWidget* w = MakeControl(b, this);
      common->addWidget(w);
      continue;
    }
    QWidget* w = MakeControl(b, host);
    // A caption goes in column 0 only for kinds that show no label of their own: numbers build
    // their caption in MakeControl, channel boxes rely on the group, and stacked radios put the
    // label above.
    if (!c.label.isEmpty() && c.kind != Control::Kind::Button && c.kind != Control::Kind::Channels &&
        c.kind != Control::Kind::Number && !c.stacked) {
      b.caption = new QLabel(c.label, host);
      b.caption->setToolTip(c.tip);
      grid->addWidget(b.caption, *gridRow, 0);
      grid->addWidget(w, (*gridRow)++, 1, 1, 3);
    } else {
      grid->addWidget(w, (*gridRow)++, 0, 1, 4);
    }
  }
  // Group contents keep to the top of their boxes.
  for (auto& [name, g] : groups) g.grid->setRowStretch(g.rows, 1);
  common->addStretch(1);
  side->addStretch(1);
  params->setRowStretch(row, 1);
  // The common column is added only when it holds a control besides its stretch, that is when
  // count is above 1.
  if (common->count() > 1) outer->addLayout(common);
  outer->addLayout(params, 1);
  outer->addLayout(side);
}

// Builds the widget for one control in a new container and connects its signals. Each handler
// first reads all fields and stops if any is invalid, so a bad number in another edit blocks this
// control's callback and preview.
QWidget* OperationPage::MakeControl(Bound& b, QWidget* parent) {
  const Control& c = b.control;
  auto* box = new QWidget(parent);
  switch (c.kind) {
    case Control::Kind::Channels: {
      auto* layout = new QVBoxLayout(box);
      layout->setContentsMargins(0, 0, 0, 0);
      // A grouped channel set gets its own "Channel:" caption, since the box title names the
      // layer.
      if (!c.group.isEmpty()) layout->addWidget(new QLabel(QStringLiteral("Channel:"), box));
      for (int i = 0; i < c.options.size(); ++i) {
        auto* check = new QCheckBox(c.options[i], box);
        b.boxes.push_back(check);
        layout->addWidget(check);
        connect(check, &QCheckBox::clicked, this, [this, &b] {
          if (!ReadFields()) return;
          if (b.control.changed) b.control.changed(*this);
          MaybePreview(b, kOnClick);
        });
      }
      break;
    }
    case Control::Kind::Number:
    case Control::Kind::Slider: {
      auto* layout = new QHBoxLayout(box);
      layout->setContentsMargins(0, 0, 0, 0);
      if (c.kind == Control::Kind::Number && !c.label.isEmpty()) {
        b.caption = new QLabel(c.label, box);
        b.caption->setToolTip(c.tip);
        layout->addWidget(b.caption);
      }
      if (c.kind == Control::Kind::Slider) {
        b.slider = new QSlider(Qt::Horizontal, box);
        b.slider->setRange(0, 100);
        b.slider->setMinimumWidth(DialogUnits(this, 80, 0).width());
        layout->addWidget(b.slider, 1);
        // The edit follows the slider when the user moves it (after the move
        // has set the new position), or on every move where it snaps.
        connect(b.slider, &QSlider::actionTriggered, this, [this, &b] {
          QMetaObject::invokeMethod(this, [this, &b] { SliderMoved(b); }, Qt::QueuedConnection);
        });
        connect(b.slider, &QSlider::valueChanged, this, [this, &b] {
          // The page's own first values stay until it is shown.
          if (!b.control.snapToSlider || building_) return;
          QMetaObject::invokeMethod(this, [this, &b] { SliderMoved(b); }, Qt::QueuedConnection);
        });
        connect(b.slider, &QSlider::sliderReleased, this, [this, &b] {
          // Queued behind any SliderMoved calls already queued, so the preview sees the final
          // field value.
          QMetaObject::invokeMethod(this, [this, &b] {
            // The release previews the final value at once.
            context_.views.CancelScheduledPreview();
            MaybePreview(b, kOnRelease);
          }, Qt::QueuedConnection);
        });
        // A click on the track or a key moves it without a drag: that ends
        // the move at once.
        connect(b.slider, &QSlider::actionTriggered, this, [this, &b](int action) {
          // SliderMove is the drag itself, and a held slider ends with sliderReleased. Page steps,
          // clicks on the track and keys preview here.
          if (action == QAbstractSlider::SliderMove || b.slider->isSliderDown()) return;
          QMetaObject::invokeMethod(this, [this, &b] { MaybePreview(b, kOnRelease); },
                                    Qt::QueuedConnection);
        });
      }
      b.edit = new QLineEdit(box);
      b.edit->setMaximumWidth(DialogUnits(this, 30, 0).width());
      layout->addWidget(b.edit);
      for (QWidget* w : {static_cast<QWidget*>(b.slider), static_cast<QWidget*>(b.edit)})
        if (w) w->setToolTip(c.tip);
      if (c.reseed) {
        b.reseed = new QToolButton(box);
        b.reseed->setText(QStringLiteral("losuj"));
        b.reseed->setToolTip(QStringLiteral("Picks another seed at random and previews it"));
        b.reseed->setFocusPolicy(Qt::NoFocus);
        layout->addWidget(b.reseed);
        connect(b.reseed, &QToolButton::clicked, this, [this, &b] { Reseed(b.control.key); });
      }
      connect(b.edit, &QLineEdit::editingFinished, this, [this, &b] {
        if (!ReadFields()) return;
        // The slider moves to match the typed value, and WriteFields rewrites the edit in normal
        // form: " 007" becomes "7".
        if (b.slider) setSliderPosition(b.control.key, b.control.scale.toPosition(field(b.control.key)));
        WriteFields();
        if (b.control.changed) b.control.changed(*this);
        MaybePreview(b, kOnEdit);
      });
      // Numbers always get arrows; sliders get them only when their control asks for spin.
      if (c.kind == Control::Kind::Number || c.spin) {
        auto* arrows = new QVBoxLayout;
        arrows->setSpacing(0);
        b.up = new QToolButton(box);
        b.up->setArrowType(Qt::UpArrow);
        b.down = new QToolButton(box);
        b.down->setArrowType(Qt::DownArrow);
        for (QToolButton* t : {b.up, b.down}) {
          // Auto-repeat keeps a held arrow stepping; each step is a full read, clamp and preview.
          t->setAutoRepeat(true);
          t->setFocusPolicy(Qt::NoFocus);
          t->setFixedSize(DialogUnits(this, 10, 6));
          arrows->addWidget(t);
        }
        layout->addLayout(arrows);
        connect(b.up, &QToolButton::clicked, this, [this, &b] { StepSpin(b, 1); });
        connect(b.down, &QToolButton::clicked, this, [this, &b] { StepSpin(b, -1); });
      }
      // Numbers stretch after their arrows so they stay compact at the left; sliders already take
      // the spare width.
      layout->addStretch(c.kind == Control::Kind::Number ? 1 : 0);
      break;
    }
    case Control::Kind::Radio: {
      QBoxLayout* layout = c.stacked ? static_cast<QBoxLayout*>(new QVBoxLayout(box))
                                     : static_cast<QBoxLayout*>(new QHBoxLayout(box));
      layout->setContentsMargins(0, 0, 0, 0);
      if (c.stacked && !c.label.isEmpty()) layout->addWidget(new QLabel(c.label, box));
      // The button group makes the radios exclusive, with ids equal to the option indexes.
      auto* group = new QButtonGroup(box);
      for (int i = 0; i < c.options.size(); ++i) {
        auto* radio = new QRadioButton(c.options[i], box);
        group->addButton(radio, i);
        b.radios.push_back(radio);
        layout->addWidget(radio);
        connect(radio, &QRadioButton::clicked, this, [this, &b] {
          if (!ReadFields()) return;
          if (b.control.changed) b.control.changed(*this);
          MaybePreview(b, kOnClick);
        });
      }
      layout->addStretch(1);
      break;
    }
    case Control::Kind::Text: {
      auto* layout = new QVBoxLayout(box);
      layout->setContentsMargins(0, 0, 0, 0);
      textEdit_ = new QPlainTextEdit(box);
      textEdit_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
      textEdit_->setLineWrapMode(QPlainTextEdit::NoWrap);
      layout->addWidget(textEdit_);
      // Every text change reads all fields, so the 65535-byte limit is applied while typing.
      connect(textEdit_, &QPlainTextEdit::textChanged, this, [this, &b] {
        if (!ReadFields()) return;
        MaybePreview(b, kOnChange);
      });
      break;
    }
    case Control::Kind::Font: {
      auto* layout = new QVBoxLayout(box);
      layout->setContentsMargins(0, 0, 0, 0);
      fontList_ = new QComboBox(box);
      fontList_->addItems(TextFaceNames());
      // No face is chosen at first; an empty selection reads as index 0 through FontIndexFromName.
      fontList_->setCurrentIndex(-1);
      layout->addWidget(fontList_);
      // activated fires only on a user's choice, not when LoadField sets the index.
      connect(fontList_, &QComboBox::activated, this, [this, &b] {
        if (!ReadFields()) return;
        WriteFields();
        MaybePreview(b, kOnChange);
      });
      break;
    }
    case Control::Kind::Button: {
      auto* layout = new QVBoxLayout(box);
      layout->setContentsMargins(0, 0, 0, 0);
      b.button = new QPushButton(c.label, box);
      b.button->setAutoDefault(false);
      layout->addWidget(b.button);
      // A button has no field: it only runs the control's changed callback.
      connect(b.button, &QPushButton::clicked, this, [this, &b] {
        if (b.control.changed) b.control.changed(*this);
      });
      break;
    }
    case Control::Kind::Hint:
      break;
  }
  return box;
}

// Reads every control, not just the one that changed. It stops at the first invalid number with a
// warning and puts focus on that edit; fields read before it are already updated.
bool OperationPage::ReadFields() {
  for (const auto& owned : bound_) {
    Bound& b = *owned;
    const Control& c = b.control;
    switch (c.kind) {
      case Control::Kind::Channels: {
        int mask = 0;
        for (size_t i = 0; i < b.boxes.size(); ++i)
          if (b.boxes[i]->isChecked()) mask |= 1 << i;
        fields_[c.key] = mask;
        break;
      }
      case Control::Kind::Number:
      case Control::Kind::Slider: {
        bool ok = false;
        // Parsed as 64-bit, so very long input is range-checked instead of overflowing an int.
        const qlonglong value = b.edit->text().trimmed().toLongLong(&ok);
        if (!ok || value < c.readMin || value > c.readMax) {
          context_.dialogs.message(
              this, kMessageCaption,
              QStringLiteral("%1 needs a whole number from %2 to %3.")
                  .arg(FieldName(c))
                  .arg(c.readMin)
                  .arg(c.readMax),
              MessageKind::Warning);
          b.edit->setFocus();
          b.edit->selectAll();
          return false;
        }
        fields_[c.key] = static_cast<int>(value);
        // The slider's current position is stored as it is, not recomputed from the typed value.
        if (b.slider) positions_[c.key] = b.slider->value();
        break;
      }
      case Control::Kind::Radio: {
        int chosen = 0;
        // With no radio checked the field reads 0.
        for (size_t i = 0; i < b.radios.size(); ++i)
          if (b.radios[i]->isChecked()) chosen = static_cast<int>(i);
        fields_[c.key] = chosen;
        break;
      }
      case Control::Kind::Text:
        if (!ReadText()) return false;
        break;
      case Control::Kind::Font:
        fields_[c.key] = FontIndexFromName(fontList_->currentText());
        break;
      case Control::Kind::Button:
      case Control::Kind::Hint:
        break;
    }
  }
  return true;
}

bool OperationPage::ReadText() {
  // The whole box converted to Windows-1250 bytes, which is what a text record holds.
  std::string bytes = Cp1250FromUnicode(textEdit_->toPlainText().toStdU32String());
  if (bytes.size() > 65535) {
    // A record holds at most 65535 characters (a line break takes two): what
    // goes past is cut from the box, as a full box takes no more typing.
    const QString text = textEdit_->toPlainText();
    qsizetype fits = 0;
    size_t size = 0;
    while (fits < text.size()) {
      // A line break counts two bytes. For example, with 65534 bytes already used, a further line
      // break would reach 65536, so the text ends just before it.
      const size_t next = size + (text[fits] == '\n' ? 2 : 1);
      if (next > 65535) break;
      size = next;
      // A surrogate pair is one character and is kept or cut as a whole.
      fits += text[fits].isHighSurrogate() ? 2 : 1;
    }
    // Signals are blocked so that rewriting the box does not re-enter this through textChanged.
    const QSignalBlocker block(textEdit_);
    textEdit_->setPlainText(text.left(fits));
    // The cursor goes to the end, where the cut was made.
    textEdit_->moveCursor(QTextCursor::End);
    bytes = Cp1250FromUnicode(text.left(fits).toStdU32String());
    // A line or paragraph separator counts one above but writes two bytes:
    // the record keeps the first 65535, as it always has.
    if (bytes.size() > 65535) bytes.resize(65535);
  }
  text_ = std::move(bytes);
  return true;
}

// Pushes fields_ and positions_ into the widgets. Text and font are not written here; LoadText and
// LoadField set those directly.
void OperationPage::WriteFields() {
  for (const auto& owned : bound_) {
    Bound& b = *owned;
    const Control& c = b.control;
    switch (c.kind) {
      case Control::Kind::Channels:
        // Bit i checks box i, the reverse of ReadFields.
        for (size_t i = 0; i < b.boxes.size(); ++i) b.boxes[i]->setChecked((field(c.key) >> i) & 1);
        break;
      case Control::Kind::Number:
      case Control::Kind::Slider:
        b.edit->setText(QString::number(field(c.key)));
        if (b.slider) b.slider->setValue(sliderPosition(c.key));
        break;
      case Control::Kind::Radio:
        // An index outside the options leaves the radios as they are.
        if (field(c.key) >= 0 && field(c.key) < static_cast<int>(b.radios.size()))
          b.radios[field(c.key)]->setChecked(true);
        break;
      default:
        break;
    }
  }
}

void OperationPage::StepSpin(Bound& b, int delta) {
  if (!ReadFields()) return;
  const Control& c = b.control;
  // One arrow step clamped to the spin range: a layer at 63 plus 1 stays 63, and 0 minus 1 stays
  // at spinMin.
  const int value = std::clamp(field(c.key) + delta, c.spinMin, c.spinMax);
  fields_[c.key] = value;
  if (b.slider) setSliderPosition(c.key, c.scale.toPosition(value));
  WriteFields();
  if (c.changed) c.changed(*this);
  MaybePreview(b, kOnSpin);
}

void OperationPage::SliderMoved(Bound& b) {
  const Control& c = b.control;
  // The position is stored first, so it is kept even when the value has not changed.
  positions_[c.key] = b.slider->value();
  const int value = c.scale.toValue(b.slider->value());
  // Returns early when neither the field nor the edit's text would change, so repeated queued
  // calls for one move cost nothing.
  if (field(c.key) == value && b.edit->text() == QString::number(value)) return;
  fields_[c.key] = value;
  b.edit->setText(QString::number(value));
  if (c.changed) c.changed(*this);
  // While the slider is held, FollowDrag schedules the preview for the next frame; release and
  // click previews come from their own handlers.
  FollowDrag(b);
}

void OperationPage::MaybePreview(const Bound& b, unsigned event) {
  // preview is a set of kOn* bits. For example, kOnEdit | kOnSpin previews after typing and arrow
  // clicks, but not after box clicks.
  if (b.control.preview & event) Preview();
}

// A slider being dragged previews its new value with the next frame; the
// views keep only the latest request.
void OperationPage::FollowDrag(const Bound& b) {
  // Only while the slider is held, and only for controls that preview on release.
  if (!b.slider || !b.slider->isSliderDown() || !(b.control.preview & kOnRelease)) return;
  // The QPointer lets the scheduled call notice that the page was destroyed in the meantime.
  context_.views.SchedulePreview([page = QPointer<OperationPage>(this)] {
    if (page) page->Preview();
  });
}

void OperationPage::SelectLayer(int layer) {
  // Pages without an editable target control, the object pages for example, ignore this. Otherwise
  // only the field and the edit text change: no read, callback or preview follows.
  Bound* b = bound(description_.targetKey);
  if (!b || !b->edit) return;
  fields_[description_.targetKey] = layer;
  b->edit->setText(QString::number(layer));
}

void OperationPage::Reseed(const QString& key) {
  Bound* b = bound(key);
  if (!b || !ReadFields()) return;
  const int old = field(key);
  // Another value of 0..255, each of the other 255 equally likely.
  int seed = static_cast<int>(QRandomGenerator::global()->bounded(255));
  // Draws 0..254 and skips the old value. With old 100, a draw of 99 stays 99, 100 becomes 101,
  // and 254 becomes 255.
  if (seed >= old) ++seed;
  fields_[key] = seed;
  if (b->slider) setSliderPosition(key, b->control.scale.toPosition(seed));
  WriteFields();
  Preview();
}

void OperationPage::Preview() {
  // The checks run in order: the description must allow previews, its own guard must agree, an
  // edit in progress previews through the session, and the session must free the engine.
  if (!description_.previews) return;
  if (description_.canPreview && !description_.canPreview(*this)) return;
  // While the page edits a record, the edited program's layer (worked out
  // on the worker, the latest change first).
  if (description_.record && !description_.previewAction && context_.session.PreviewEdit(*this)) return;
  // While a replay has the engine the preview waits for it.
  if (!context_.session.MayPreview(*this)) return;
  if (description_.previewAction) {
    description_.previewAction(*this);
    return;
  }
  if (!description_.record) return;
  Engine& engine = context_.project.engine();
  // The target layer is copied into the scratch layer and the record targets the scratch layer, so
  // the real layer stays unchanged.
  engine.layers.CopyChannels(LayerSet::kScratchLayer, static_cast<uint8_t>(field(description_.targetKey)), 0xFF);
  engine.Execute(description_.record(*this, LayerSet::kScratchLayer));
  // The session is told the scratch layer now holds a preview; then the views draw it.
  context_.session.ScratchDrawn();
  context_.views.DrawPreview();
}

void OperationPage::Commit() {
  // A failed check or a page without a record commits nothing.
  if (!ReadFields() || !description_.record) return;
  context_.session.Commit(this, BuildRecord());
}

Record OperationPage::BuildRecord() const {
  if (!description_.record) return {};
  // The object pages work on no layer.
  const auto target = fields_.find(description_.targetKey);
  return description_.record(*this, target != fields_.end() ? target->second : 0);
}

void OperationPage::setEditing(bool editing) {
  editing_ = editing;
  // While editing, the button reads Apply and has a tooltip; leaving editing restores the
  // description's caption and an empty tip.
  button_->setText(editing ? QStringLiteral("Apply") : description_.button);
  button_->setToolTip(editing ? QStringLiteral("Replaces the record being edited with these values (Escape "
                                               "leaves editing without a change)")
                              : QString());
}

int32_t Operand(const Record& record, std::string_view name) {
  // Finds the operand by name in the opcode's table. An unknown opcode or name aborts through
  // qFatal instead of reading a wrong slot.
  const OpcodeInfo* info = FindOpcode(record.opcode);
  const int index = info ? OperandIndex(*info, name) : -1;
  if (index < 0) qFatal("Operand: no operand \"%.*s\"", static_cast<int>(name.size()), name.data());
  return record.args[static_cast<size_t>(index)];
}

namespace {

// An operand's value as its field holds it (signed words below zero).
int FieldValue(const OperandInfo& operand, int32_t value) {
  // A signed word is read from its low 16 bits as signed, so 65535 becomes -1; other kinds pass
  // unchanged.
  return operand.kind == OperandKind::SignedWord ? static_cast<int16_t>(static_cast<uint16_t>(value)) : value;
}

QString Shown(const OperandInfo& operand, const Record& record, size_t index) {
  // Text operands are described by their byte count, not their contents.
  if (operand.kind == OperandKind::Text)
    return QStringLiteral("%1 bytes").arg(record.text.size());
  return QString::number(FieldValue(operand, record.args[index]));
}

}  // namespace

// Forces a loaded value into what the control can show. Channel boxes keep only their own bits
// (four options give mask 15). Numbers and sliders clamp to the read range, so 300 in a layer
// field becomes 63. Radios and fonts clamp to a valid index, and other kinds are skipped.
void OperationPage::LoadField(Bound& b, int value) {
  const Control& c = b.control;
  switch (c.kind) {
    case Control::Kind::Channels:
      value &= (1 << c.options.size()) - 1;
      break;
    case Control::Kind::Number:
    case Control::Kind::Slider:
      value = std::clamp(value, c.readMin, c.readMax);
      break;
    case Control::Kind::Radio:
      value = std::clamp(value, 0, static_cast<int>(c.options.size()) - 1);
      break;
    case Control::Kind::Font:
      value = std::clamp(value, 0, static_cast<int>(TextFaceNames().size()) - 1);
      // The combo box is set here because WriteFields does not touch it.
      fontList_->setCurrentIndex(value);
      break;
    default:
      return;
  }
  fields_[c.key] = value;
  if (b.slider) setSliderPosition(c.key, c.scale.toPosition(value));
}

// The text box shows the bytes as Windows-1250 characters, a CR LF as a
// line break; ReadText then gives the bytes the page records.
void OperationPage::LoadText(const std::string& bytes) {
  std::u32string text;
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') {
      text += U'\n';
      ++i;
    } else {
      text += Cp1250ToUnicode(static_cast<uint8_t>(bytes[i]));
    }
  }
  const QSignalBlocker quiet(textEdit_);
  textEdit_->setPlainText(QString::fromStdU32String(text));
  // Reading back re-encodes the text, so text_ holds what the page will record, including any cut
  // at 65535 bytes.
  ReadText();
}

QString OperationPage::LoadRecord(const Record& record) {
  const OpcodeInfo* info = FindOpcode(record.opcode);
  // Loads a record for editing and returns a description of what the page would record
  // differently, empty when it rebuilds the record exactly. A record of another opcode is refused
  // with a reason.
  if (!info || record.opcode != opcode_) return QStringLiteral("the page makes other records");
  // The sliders take the loaded values' positions without rewriting the
  // values from them, also when the page is shown for the first time.
  building_ = true;
  // Marking the page as shown stops the first showEvent from replacing the loaded values with ones
  // taken from slider positions.
  shownOnce_ = true;
  for (size_t i = 0; i < info->operands.size(); ++i) {
    const OperandInfo& operand = info->operands[i];
    if (operand.kind == OperandKind::Text) {
      if (textEdit_) LoadText(record.text);
      continue;
    }
    // Operands are matched to controls by name; an operand with no matching control leaves the
    // page's field as it was.
    if (Bound* b = bound(QString::fromLatin1(operand.name.data(), static_cast<qsizetype>(operand.name.size()))))
      LoadField(*b, FieldValue(operand, record.args[i]));
  }
  // The description's own load runs after the generic one and may override those fields.
  if (description_.load) description_.load(*this, record);
  WriteFields();
  building_ = false;

  // Rebuilds the page's record and compares it operand by operand. For example, an operand x of 70
  // loaded into a 0..63 field reports "x 70 becomes 63".
  const Record made = BuildRecord();
  QStringList changes;
  for (size_t i = 0; i < info->operands.size(); ++i) {
    const OperandInfo& operand = info->operands[i];
    const bool same = operand.kind == OperandKind::Text ? made.text == record.text : made.args[i] == record.args[i];
    if (!same)
      changes << QStringLiteral("%1 %2 becomes %3")
                     .arg(QString::fromLatin1(operand.name.data(), static_cast<qsizetype>(operand.name.size())),
                          Shown(operand, record, i), Shown(operand, made, i));
  }
  return changes.join(QStringLiteral(", "));
}

void OperationPage::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (shownOnce_) return;
  shownOnce_ = true;
  // Only pages whose description asks for it derive each slider's value from its position on first
  // show, through queued SliderMoved calls.
  if (!description_.firstPictureSetsValues) return;
  // A slider's first picture sets its edit from its position.
  for (const auto& owned : bound_)
    if (owned->slider) {
      Bound* b = owned.get();
      QMetaObject::invokeMethod(this, [this, b] { SliderMoved(*b); }, Qt::QueuedConnection);
    }
}

PageFactory PageFactoryFor(PageDescription (*describe)()) {
  // Each call of the factory builds a fresh description and a new page.
  return [describe](PageContext& context, QWidget* parent) -> QWidget* {
    return new OperationPage(describe(), context, parent);
  };
}

const QStringList& TextFaceNames() {
  // Built once from kTextFaceNames, each name converted from Latin-1, and shared by every caller.
  static const QStringList names = [] {
    QStringList list;
    for (const std::string_view name : kTextFaceNames)
      list << QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size()));
    return list;
  }();
  return names;
}

int FontIndexFromName(const QString& name) {
  const int index = TextFaceNames().indexOf(name);
  // Index 0 also stands for any name not in the list, such as the empty text of a combo box with
  // nothing chosen.
  return index > 0 ? index : 0;
}

}  // namespace qgen::ui
