// The page table of the texture generator: categories in tab order, and in
// each its operation pages in tab order.
#include "ui/page_context.h"

namespace qgen::ui {

std::vector<CategoryEntry> TextureCategories() {
  auto placeholder = [](PageContext&, QWidget* parent) { return new QWidget(parent); };
  return {
      {QStringLiteral("create"), {}, nullptr},
      {QStringLiteral("color"), {}, nullptr},
      {QStringLiteral("distort"), {}, nullptr},
      {QStringLiteral("layer"), {}, nullptr},
      {QStringLiteral("blurs"), {}, nullptr},
      {QStringLiteral("export"), {}, placeholder},
  };
}

}  // namespace qgen::ui
