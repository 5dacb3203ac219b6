#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "program/opcodes.h"
#include "ui/page_context.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QSlider;
class QToolButton;

namespace qgen::ui {

class OperationPage;

// Which events of a control run the preview.
enum PreviewOn : unsigned {
  kNoPreview = 0,
  kOnEdit = 1,      // its number edit loses the focus
  kOnSpin = 2,      // a click on its spin arrows
  kOnRelease = 4,   // its slider is released
  kOnClick = 8,     // a click on a check box or radio button
  kOnChange = 16,   // every change of a text, or a new font chosen
};

// How a slider position (0..100) and the value of its edit map to each other.
struct SliderScale {
  int (*toValue)(int position);
  int (*toPosition)(int value);
};
// value = position × 255 / 100 and position = value × 100 / 255, in integers.
extern const SliderScale kByteScale;

// One control of an operation page with the integer field behind it.
struct Control {
  enum class Kind {
    Channels,  // check boxes "R" "G" "B" "A": the field is the ChannelMask
    Number,    // a number edit with a spin beside it
    Slider,    // a slider 0..100 with a number edit (and optionally a spin)
    Radio,     // a group of radio buttons: the field is the chosen index
    Text,      // the multi-line text of create/text (Windows-1250 bytes)
    Font,      // the face list of create/text: the field is the font index
    Button,    // an extra push button running `action`
    Hint,      // a static text
  };
  Control(Kind kind, QString key, QString label = {})
      : kind(kind), key(std::move(key)), label(std::move(label)) {}

  Kind kind;
  QString key;    // the field's name; pages read fields by it
  QString label;  // the caption shown beside the control
  int readMin = 0, readMax = 255;  // accepted when the edit is read
  int spinMin = 0, spinMax = 255;  // the spin keeps the value within these
  bool spin = false;               // a slider with a spin of its own
  int value = 0;                   // the field's value when the page is made
  int position = -1;               // a slider's position then; -1: from the value
  QStringList options;             // radio buttons or check boxes, in order
  bool stacked = false;            // radio buttons top to bottom under the label
  unsigned preview = kNoPreview;
  QString group;                   // the group box it sits in, if any
  SliderScale scale = kByteScale;
  // The edit is rewritten from the slider whenever the slider's position
  // changes, also when the page moves it; otherwise only when the user
  // moves it (a typed value stays as typed).
  bool snapToSlider = false;
  // A seed: a small button beside it picks another value and previews.
  bool reseed = false;
  // One line saying what the value does and its range, shown as the tooltip
  // of the control and its caption.
  QString tip;
  // What the control does beyond reading its field, after it changed (a
  // Button's whole action).
  std::function<void(OperationPage&)> changed;
};

// Control makers for the common cases.
Control ChannelBoxes(unsigned preview = kNoPreview, QString key = "mask", QString group = {});
// A layer number: accepted 0..63 when read, the spin keeps it within 0..63.
Control LayerNumber(unsigned preview = kNoPreview, QString label = "Layer:", QString key = "layer",
                    QString group = {});
Control SliderValue(QString label, QString key, int value = 0, int position = -1,
                    unsigned preview = kOnEdit | kOnRelease);
// A seed 0..255 as a slider with the button that picks another one.
Control SeedValue(QString label, QString key);
// The same control with its tooltip.
Control WithTip(Control control, QString tip);
Control NumberValue(QString label, QString key, int min, int max, int value,
                    unsigned preview = kOnEdit | kOnSpin);
Control RadioChoice(QString key, QStringList options, unsigned preview, QString group = {},
                    QString label = {});
Control HintText(QString text);

// An operation page as data: its controls, its action button and the record
// it commits. `record` builds the record from the page's fields with the
// layer it works on given as `target` (the page's own layer for a commit,
// the scratch layer 63 for a preview).
//
// The way back, from a record to the fields (to edit a record on its page):
// a field whose key is an operand's name takes that operand; `load` sets
// the fields that `record` packs into operands (a grid choice standing for
// a lattice, two fields in one byte).
struct PageDescription {
  QString button = "Render";
  std::vector<Control> controls;
  std::function<Record(const OperationPage& page, int target)> record;
  std::function<void(OperationPage& page, const Record& record)> load;
  QString targetKey = "layer";  // the field naming the layer the page changes
  bool previews = true;         // false: the page never previews ("clear")
  // When set and false, a preview does nothing (blurs/direct at distance 0).
  std::function<bool(const OperationPage& page)> canPreview;
  // When set, the action button runs this instead of the commit.
  std::function<void(OperationPage& page)> action;
  // When set, a preview runs this instead of the layer preview.
  std::function<void(OperationPage& page)> previewAction;
  // Group boxes side by side in one row instead of one under the other.
  bool groupsInRow = false;
  // Whether a slider's first picture sets its value from its position. Off,
  // every value starts as the page gives it (the scale page's end points
  // would otherwise follow its rounded brightness and contrast).
  bool firstPictureSetsValues = true;
};

// A small form for one texture operation. Reading the fields takes every
// edit with its range check; a bad entry shows a message naming the field and
// its range and ends the event's reaction. The preview copies the page's
// layer into layer 63, runs the operation there and shows it; the commit
// appends the record and runs it on the live layer, through the same record
// and the same code that replay uses. While a slider that previews on its
// release is dragged, the preview follows it, at most once per frame of the
// preview window (the latest position wins); nothing is recorded.
class OperationPage : public QWidget {
  Q_OBJECT
 public:
  OperationPage(PageDescription description, PageContext& context, QWidget* parent);
  ~OperationPage() override;

  // Controls -> fields, with the range checks; false after a message.
  bool ReadFields();
  // Fields -> controls.
  void WriteFields();
  // Shows the record's layer in the preview: the page's operation on a
  // copy of its layer in layer 63 or, while the page edits a record, the
  // layer as the whole program would leave it with the page's operands.
  void Preview();
  // The page's button: the record goes into the program (appended, inserted
  // or replacing the record the page edits).
  void Commit();
  // The record the page's fields make, working on the page's own layer;
  // -1 as the opcode for a page that makes none.
  Record BuildRecord() const;
  int opcode() const { return opcode_; }
  // Loads a record of the page's operation into the fields (the inverse of
  // BuildRecord). An operand the page cannot show is shown as the nearest
  // value it can; the answer then says what BuildRecord would record
  // instead, operand by operand ("lattice 3 becomes 2"); empty when the
  // page shows the record exactly.
  QString LoadRecord(const Record& record);
  // The page edits a record of the program: its button says "Apply".
  void setEditing(bool editing);
  bool editing() const { return editing_; }
  // The layer the page works on becomes `layer` (a square clicked on the
  // wall); nothing is previewed.
  void SelectLayer(int layer);
  // Picks another value for the seed `key` and previews.
  void Reseed(const QString& key);

  // A field by its control's key. A key that names no field is a
  // programming error: it ends the program with a fatal message naming it.
  int field(const QString& key) const;
  void setField(const QString& key, int value);
  // A slider's position by its key; a key that names no slider is fatal.
  int sliderPosition(const QString& key) const;
  void setSliderPosition(const QString& key, int position);
  // The text of create/text as Windows-1250 bytes, lines ending in CR LF.
  const std::string& text() const { return text_; }
  PageContext& context() { return context_; }

  // The controls, for tests and for pages that add behaviour.
  QPushButton* actionButton() const { return button_; }
  QLineEdit* edit(const QString& key) const;
  QSlider* slider(const QString& key) const;
  QToolButton* spinUp(const QString& key) const;
  QToolButton* spinDown(const QString& key) const;
  QCheckBox* checkBox(const QString& key, int index) const;
  QRadioButton* radioButton(const QString& key, int index) const;
  QPushButton* extraButton(const QString& key) const;
  // The button beside a seed that picks another one.
  QToolButton* reseedButton(const QString& key) const;
  // The caption shown beside a control, if it has one of its own.
  QLabel* caption(const QString& key) const;
  QPlainTextEdit* textEdit() const { return textEdit_; }
  QComboBox* fontList() const { return fontList_; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  struct Bound;
  Bound* bound(const QString& key) const;
  void Build();
  QWidget* MakeControl(Bound& b, QWidget* parent);
  void StepSpin(Bound& b, int delta);
  void SliderMoved(Bound& b);
  void MaybePreview(const Bound& b, unsigned event);
  void FollowDrag(const Bound& b);
  bool ReadText();
  void LoadField(Bound& b, int value);
  void LoadText(const std::string& bytes);

  PageDescription description_;
  PageContext& context_;
  std::vector<std::unique_ptr<Bound>> bound_;
  std::map<QString, int> fields_;
  std::map<QString, int> positions_;
  std::string text_;
  QPushButton* button_ = nullptr;
  QPlainTextEdit* textEdit_ = nullptr;
  QComboBox* fontList_ = nullptr;
  bool shownOnce_ = false;
  bool building_ = true;
  bool editing_ = false;
  int opcode_ = -1;
};

// The value of a record's operand by its name in the opcode table; a name
// the operation does not have is a programming error (fatal).
int32_t Operand(const Record& record, std::string_view name);

// Makes the page of a description for the page table.
PageFactory PageFactoryFor(PageDescription (*describe)());

// The faces of create/text in the order of their font index.
const QStringList& TextFaceNames();
// A font index from the list's text: an exact name of faces 1..7, else 0.
int FontIndexFromName(const QString& name);

}  // namespace qgen::ui
