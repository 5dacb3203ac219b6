// The "export" category: a layer saved as a Targa or PNG image.
#include <QFile>

#include "export/png.h"
#include "export/targa.h"
#include "program/project.h"
#include "ui/dialogs.h"
#include "ui/operation_page.h"
#include "ui/pages.h"

namespace qgen::ui {
namespace {

using Writer = FileResult (*)(const LayerSet&, int, const std::filesystem::path&);

void Export(OperationPage& page, const FileRequest& request, Writer write) {
  PageContext& context = page.context();
  const QString path = context.dialogs.saveFileName(&page, request);
  if (path.isEmpty()) return;
  if (!page.ReadFields()) return;
  page.WriteFields();
  const FileResult written = write(context.project.engine().layers, page.field("layer"),
                                   QFile::encodeName(path).toStdString());
  if (!written)
    context.dialogs.message(&page, kMessageCaption,
                            QString::fromStdString(written.message), MessageKind::Warning);
}

}  // namespace

QWidget* MakeExportPage(PageContext& context, QWidget* parent) {
  PageSpec s;
  s.button = "Zapisz *.tga";
  s.previews = false;
  Control png(Control::Kind::Button, "png", "Zapisz *.png");
  png.changed = [](OperationPage& page) {
    Export(page, {QStringLiteral("PNG image (*.png)"), QStringLiteral("png")}, WritePng);
  };
  s.controls = {LayerNumber(), png};
  s.action = [](OperationPage& page) {
    Export(page, {QStringLiteral("Targa file (*.tga)"), QStringLiteral("tga")}, WriteTarga);
  };
  return new OperationPage(std::move(s), context, parent);
}

}  // namespace qgen::ui
