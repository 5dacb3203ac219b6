/*
 * Builds one category's tab control. Each page in the entry is made with the shared context,
 * parented to the tabs and added in order with its label and image. The standard tab colours are
 * applied once all pages exist.
 */
#include "ui/category_page.h"

#include <QVBoxLayout>

#include "ui/page_tab_ctrl.h"

namespace qgen::ui {

CategoryPage::CategoryPage(const CategoryEntry& entry, PageContext& context, QWidget* parent)
    : QWidget(parent), tabs_(new PageTabCtrl(this)) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(tabs_);
  for (const OperationPageEntry& page : entry.pages)
    tabs_->AddPage(page.make(context, tabs_), page.label, page.image);
  SetStandardTabColors(*tabs_);
}

}  // namespace qgen::ui
