#pragma once

#include <QString>
#include <QWidget>
#include <functional>
#include <vector>

namespace qgen {
class Project;
class TextureViews;
}  // namespace qgen

namespace qgen::ui {

class Dialogs;
class ProgramSession;

// What the texture generator's pages work with: the project (the engine's
// layers and objects), the dialogs, the views, and the program session
// every commit goes through.
struct PageContext {
  Project& project;
  Dialogs& dialogs;
  TextureViews& views;
  ProgramSession& session;
};

// Makes one page as a child of `parent`.
using PageFactory = std::function<QWidget*(PageContext& context, QWidget* parent)>;

// One operation tab of a category: its label, its image index and its page.
struct OperationPageEntry {
  QString label;
  int image;
  PageFactory make;
};

// One category tab of the texture generator. A category either has
// operation tabs of its own (`pages`) or shows one page directly (`direct`).
struct CategoryEntry {
  QString label;
  std::vector<OperationPageEntry> pages;
  PageFactory direct;
};

// The texture generator's categories and pages in tab order.
std::vector<CategoryEntry> TextureCategories();

}  // namespace qgen::ui
