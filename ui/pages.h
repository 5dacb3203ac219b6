#pragma once

#include <vector>

#include "ui/page_context.h"

namespace qgen::ui {

// The operation pages of each category, in tab order.
std::vector<OperationPageEntry> CreatePages();
std::vector<OperationPageEntry> ColorPages();
std::vector<OperationPageEntry> DistortPages();
std::vector<OperationPageEntry> LayerPages();
std::vector<OperationPageEntry> BlurPages();
// The "export" category's page: a layer and the buttons that save it.
QWidget* MakeExportPage(PageContext& context, QWidget* parent);

}  // namespace qgen::ui
