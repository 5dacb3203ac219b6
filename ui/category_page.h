#pragma once

#include <QWidget>

#include "ui/page_context.h"

namespace qgen::ui {

class PageTabCtrl;

// The page of one category: a tab control filling it, one tab per operation
// page, built from the category's entry.
class CategoryPage : public QWidget {
  Q_OBJECT
 public:
  CategoryPage(const CategoryEntry& entry, PageContext& context, QWidget* parent);

  PageTabCtrl* tabs() const { return tabs_; }

 private:
  PageTabCtrl* tabs_;
};

}  // namespace qgen::ui
