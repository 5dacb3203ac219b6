/*
 * Builds the object generator tab. A tab control's "standard" tab nests a second tab control
 * holding the sphere page, and a side form selects the object number. Both forms commit records
 * through OperationPage and then rely on the object window to redraw. A sphere preview instead
 * builds straight into the scratch object and records nothing. The ObjectWindow is owned here,
 * shown and hidden with the page, and redrawn after commits, previews and program changes while
 * visible. The sound page is only a placeholder label.
 */
#include "ui/generator_pages.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QShowEvent>
#include <QVBoxLayout>

#include "program/project.h"
#include "ui/views/texture_views.h"
#include "ui/operation_page.h"
#include "ui/page_tab_ctrl.h"
#include "ui/program_session.h"

namespace qgen::ui {

ObjectGeneratorPage::ObjectGeneratorPage(PageContext context, QWidget* parent)
    : QWidget(parent), context_(std::move(context)), tabs_(new PageTabCtrl(this)) {
  // "standard" holds a tab control of its own with the one tab "sphere".
  auto* standard = new QWidget(tabs_);
  auto* shapes = new PageTabCtrl(standard);
  auto* standardLayout = new QVBoxLayout(standard);
  standardLayout->setContentsMargins(0, 0, 0, 0);
  standardLayout->addWidget(shapes);

  PageDescription sphere;
  sphere.button = "Create";
  // segments starts at 0 and radius at 128, both limited to 0..255. These limits keep the uint8_t
  // casts in PreviewSphere from truncating.
  sphere.controls = {NumberValue("segments: ", "segments", 0, 255, 0),
                     NumberValue("Radius: ", "radius", 0, 255, 128)};
  // Object records have no target layer, so the second argument is ignored.
  sphere.record = [](const OperationPage& page, int) {
    return MakeRecord(Opcode::ObjectSphere, {{"segments", page.field("segments")}, {"radius", page.field("radius")}});
  };
  sphere.action = [this](OperationPage& page) { Create(page); };
  sphere.previewAction = [this](OperationPage& page) { PreviewSphere(page); };
  spherePage_ = new OperationPage(std::move(sphere), context_, shapes);
  shapes->AddPage(spherePage_, QStringLiteral("sphere"), 0);
  SetStandardTabColors(*shapes);
  tabs_->AddPage(standard, QStringLiteral("standard"), 0);
  SetStandardTabColors(*tabs_);

  PageDescription object;
  object.button = "change";
  object.previews = false;
  // Object numbers stop at 65534, which leaves 65535 for the preview object.
  object.controls = {NumberValue("Obj nr", "object", 0, 65534, 0, kNoPreview)};
  object.record = [](const OperationPage& form, int) {
    return MakeRecord(Opcode::ObjectSelect, {{"object", form.field("object")}});
  };
  object.action = [this](OperationPage& form) { Change(form); };
  objectForm_ = new OperationPage(std::move(object), context_, this);

  auto* side = new QVBoxLayout;
  side->addWidget(objectForm_);
  side->addStretch(1);
  auto* layout = new QHBoxLayout(this);
  layout->addWidget(tabs_, 1);
  layout->addLayout(side);

  window_ = std::make_unique<ObjectWindow>();
  // Closing the view window is forwarded as this page's viewClosed signal.
  connect(window_.get(), &EngineWindow::closed, this, &ObjectGeneratorPage::viewClosed);
  // Replays run the program's object records again.
  connect(&context_.session, &ProgramSession::programChanged, this, [this] {
    // A hidden window is not redrawn. It is redrawn anyway when the page is shown next.
    if (window_->isVisible()) window_->Redraw();
  });
}

ObjectGeneratorPage::~ObjectGeneratorPage() = default;

// Records the object number and makes it the current object.
void ObjectGeneratorPage::Change(OperationPage& form) { form.Commit(); }

// Records the sphere and builds it into the current object.
void ObjectGeneratorPage::Create(OperationPage& sphere) {
  sphere.Commit();
  window_->Redraw();
}

// Builds the sphere into the scratch object 65535; the current object stays
// what it was and nothing is recorded.
void ObjectGeneratorPage::PreviewSphere(OperationPage& sphere) {
  Engine& engine = context_.project.engine();
  // The sphere goes into kPreviewObject rather than the current object, and no record is made.
  engine.objects.BuildSphere(ObjectStore::kPreviewObject, static_cast<uint8_t>(sphere.field("segments")),
                             static_cast<uint8_t>(sphere.field("radius")));
  window_->Redraw();
}

void ObjectGeneratorPage::showEvent(QShowEvent* event) {
  // Spontaneous show and hide events come from the window system, such as restoring a minimised
  // window. Only the page's own showing and hiding, for example when tabs switch, shows or hides
  // the object window.
  if (!event->spontaneous()) {
    ShowViews({window_.get()}, true);
    window_->Redraw();
  }
  QWidget::showEvent(event);
}

void ObjectGeneratorPage::hideEvent(QHideEvent* event) {
  if (!event->spontaneous()) ShowViews({window_.get()}, false);
  QWidget::hideEvent(event);
}

SoundGeneratorPage::SoundGeneratorPage(QWidget* parent) : QWidget(parent) {
  auto* layout = new QVBoxLayout(this);
  // The placeholder label and a stretch are all this page holds.
  layout->addWidget(new QLabel(QStringLiteral("tutaj bedzie generator sampli"), this));
  layout->addStretch(1);
}

}  // namespace qgen::ui
