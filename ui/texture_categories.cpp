// The page table of the texture generator: categories in tab order, and in
// each its operation pages in tab order.
#include "ui/page_context.h"
#include "ui/pages.h"

namespace qgen::ui {

std::vector<CategoryEntry> TextureCategories() {
  return {
      {QStringLiteral("create"), CreatePages(), nullptr},
      {QStringLiteral("color"), ColorPages(), nullptr},
      {QStringLiteral("distort"), DistortPages(), nullptr},
      {QStringLiteral("layer"), LayerPages(), nullptr},
      {QStringLiteral("blurs"), BlurPages(), nullptr},
      {QStringLiteral("export"), {}, MakeExportPage},
  };
}

}  // namespace qgen::ui
