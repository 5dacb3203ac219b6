/*
 * Builds the texture generator tab: one tab per category entry, and a Refresh button that redraws
 * every view. Each entry becomes either a page made by its own factory or a CategoryPage of
 * operation pages. One PageContext, holding the project, dialogs, views and session, is shared by
 * every page. The page owns the texture views and the program window and shows or hides them
 * together with itself. A layer clicked in the views is passed to whichever operation page is
 * visible.
 */
#include "ui/texture_generator_page.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

#include "program/project.h"
#include "ui/views/texture_views.h"
#include "ui/category_page.h"
#include "ui/dialog_units.h"
#include "ui/operation_page.h"
#include "ui/page_tab_ctrl.h"
#include "ui/program_session.h"
#include "ui/program_window.h"

namespace qgen::ui {

// context_ refers to *views_, so views_ must be built first; members are initialised in
// declaration order, which puts views_ ahead of context_.
TextureGeneratorPage::TextureGeneratorPage(Project& project, Dialogs& dialogs, ProgramSession& session,
                                           QWidget* parent)
    : QWidget(parent),
      views_(std::make_unique<TextureViews>(project.engine().layers)),
      program_(std::make_unique<ProgramWindow>(session)),
      context_(std::make_unique<PageContext>(PageContext{project, dialogs, *views_, session})),
      categories_(new PageTabCtrl(this)),
      refresh_(new QPushButton(QStringLiteral("Refresh"), this)) {
  for (const CategoryEntry& entry : TextureCategories()) {
    // An entry with a direct factory builds its own page; any other gets a CategoryPage filled
    // from the entry's page list.
    QWidget* page = entry.direct ? entry.direct(*context_, categories_)
                                 : new CategoryPage(entry, *context_, categories_);
    categories_->AddPage(page, entry.label, categories_->count());
  }
  SetStandardTabColors(*categories_);
  categories_->setMinimumSize(DialogUnits(this, 289, 173));

  refresh_->setObjectName(QStringLiteral("refresh"));
  // Not auto-default, so Enter in a page's field does not press Refresh.
  refresh_->setAutoDefault(false);
  refresh_->setMinimumSize(DialogUnits(this, 31, 24));
  connect(refresh_, &QPushButton::clicked, this, [this] { views_->RefreshAll(); });

  auto* side = new QVBoxLayout;
  side->addSpacing(DialogUnits(this, 0, 13).height());
  side->addWidget(refresh_);
  side->addStretch(1);
  auto* layout = new QHBoxLayout(this);
  layout->addWidget(categories_, 1);
  layout->addLayout(side);

  // The session is handed a plain pointer to views owned here.
  session.setViews(views_.get());
  connect(views_.get(), &TextureViews::closed, this, &TextureGeneratorPage::viewClosed);
  connect(program_.get(), &ProgramWindow::closed, this, &TextureGeneratorPage::viewClosed);
  // A square clicked on the wall names the layer the visible page works on.
  connect(views_.get(), &TextureViews::layerSelected, this, [this](int layer) {
    if (OperationPage* page = currentPage()) page->SelectLayer(layer);
  });
}

OperationPage* TextureGeneratorPage::currentPage() const {
  QWidget* page = categories_->page(categories_->currentIndex());
  // For a category tab, the current page is its inner tab's current page; a page that is not an
  // OperationPage, or none at all, yields null through qobject_cast.
  if (auto* category = qobject_cast<CategoryPage*>(page))
    page = category->tabs()->page(category->tabs()->currentIndex());
  return qobject_cast<OperationPage*>(page);
}

// The pages go before the views they draw into.
TextureGeneratorPage::~TextureGeneratorPage() { delete categories_; }

void TextureGeneratorPage::ShowWindows(bool shown) {
  views_->SetShown(shown);
  ShowViews({program_.get()}, shown);
}

void TextureGeneratorPage::showEvent(QShowEvent* event) {
  // Spontaneous events come from the window system, such as minimising; only show and hide events
  // caused by the program itself show or hide the other windows.
  if (!event->spontaneous()) ShowWindows(true);
  QWidget::showEvent(event);
}

void TextureGeneratorPage::hideEvent(QHideEvent* event) {
  if (!event->spontaneous()) ShowWindows(false);
  QWidget::hideEvent(event);
}

}  // namespace qgen::ui
