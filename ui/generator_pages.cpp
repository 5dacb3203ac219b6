#include "ui/generator_pages.h"

#include <QLabel>
#include <QShowEvent>
#include <QVBoxLayout>

#include "render/texture_views.h"

namespace qgen::ui {

ObjectGeneratorPage::ObjectGeneratorPage(QWidget* parent)
    : QWidget(parent), window_(std::make_unique<ObjectWindow>()) {
  connect(window_.get(), &EngineWindow::closed, this, &ObjectGeneratorPage::viewClosed);
}

ObjectGeneratorPage::~ObjectGeneratorPage() = default;

void ObjectGeneratorPage::showEvent(QShowEvent* event) {
  if (!event->spontaneous()) {
    ShowViews({window_.get()}, true);
    window_->redraw();
  }
  QWidget::showEvent(event);
}

void ObjectGeneratorPage::hideEvent(QHideEvent* event) {
  if (!event->spontaneous()) ShowViews({window_.get()}, false);
  QWidget::hideEvent(event);
}

SoundGeneratorPage::SoundGeneratorPage(QWidget* parent) : QWidget(parent) {
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel(QStringLiteral("tutaj bedzie generator sampli"), this));
  layout->addStretch(1);
}

}  // namespace qgen::ui
