// The "export" category: a layer saved as a Targa or PNG image, or all 64 of
// them into a folder.
#include <QFile>
#include <QProgressDialog>
#include <filesystem>

#include "export/layer_files.h"
#include "export/png.h"
#include "export/targa.h"
#include "program/project.h"
#include "ui/dialogs.h"
#include "ui/operation_page.h"
#include "ui/pages.h"

namespace qgen::ui {
namespace {

using Writer = FileResult (*)(const LayerSet&, int, const std::filesystem::path&);

// The file name is asked for first, so a cancel reads nothing. The fields are read and written
// back before writing the file, so the layer number used is the one shown.
void Export(OperationPage& page, const FileRequest& request, Writer write) {
  PageContext& context = page.context();
  const QString path = context.dialogs.saveFileName(&page, request);
  if (path.isEmpty()) return;
  if (!page.ReadFields()) return;
  page.WriteFields();
  // QFile::encodeName turns the Qt path into local 8-bit form for std::filesystem. The chosen
  // layer comes from the "layer" field.
  const FileResult written = write(context.project.engine().layers, page.field("layer"),
                                   QFile::encodeName(path).toStdString());
  // A failed write shows the writer's own message as a warning. A successful write shows nothing.
  if (!written)
    context.dialogs.message(&page, kMessageCaption,
                            QString::fromStdString(written.message), MessageKind::Warning);
}

// How many of the layer files are in the folder already.
int FilesThere(const std::filesystem::path& folder, ImageFormat format, int layers) {
  int found = 0;
  std::error_code error;
  for (int layer = 0; layer < layers; ++layer)
    found += std::filesystem::exists(folder / LayerFileName(layer, format), error);
  return found;
}

// Every layer into a folder the user chooses, after asking before files of
// the same names are replaced; a bar follows the files and can stop them.
void ExportAll(OperationPage& page) {
  PageContext& context = page.context();
  if (!page.ReadFields()) return;
  // The first button, PNG, is 0. Any other value means Targa.
  const ImageFormat format = page.field("all_format") == 0 ? ImageFormat::Png : ImageFormat::Targa;
  // The folder is asked for after the fields are read, so a failed read ends before any dialog
  // opens.
  const QString chosen = context.dialogs.folderName(&page, QStringLiteral("Folder for all 64 layers"));
  if (chosen.isEmpty()) return;
  const LayerSet& layers = context.project.engine().layers;
  const std::filesystem::path folder = QFile::encodeName(chosen).toStdString();
  const QString suffix = format == ImageFormat::Png ? QStringLiteral("png") : QStringLiteral("tga");
  // The overwrite question appears only when at least one target name already exists.
  if (const int there = FilesThere(folder, format, layers.layerCount()); there > 0) {
    const QString question =
        QStringLiteral("\"%1\" already holds %2 of the files layer00.%3 ... layer%4.%3. Replace them?")
            .arg(chosen)
            .arg(there)
            .arg(suffix)
            .arg(layers.layerCount() - 1, 2, 10, QLatin1Char('0'));
    if (!context.dialogs.question(&page, kMessageCaption, question)) return;
  }
  QProgressDialog progress(QStringLiteral("Writing the layers as .%1 files...").arg(suffix),
                           QStringLiteral("Stop"), 0, layers.layerCount(), &page);
  progress.setWindowModality(Qt::WindowModal);
  // The progress bar appears only once writing has taken longer than 300 ms.
  progress.setMinimumDuration(300);
  progress.setValue(0);
  // The callback moves the bar to the count of files done. It returns false once Stop has been
  // pressed.
  const FileResult written = WriteAllLayers(layers, folder, format, [&progress](int done) {
    progress.setValue(done);
    return !progress.wasCanceled();
  });
  progress.reset();
  // A failure shows as a warning. A success that still carries a message shows it as information,
  // and a success without one stays silent.
  if (!written)
    context.dialogs.message(&page, kMessageCaption, QString::fromStdString(written.message),
                            MessageKind::Warning);
  else if (!written.message.empty())
    context.dialogs.message(&page, kMessageCaption, QString::fromStdString(written.message),
                            MessageKind::Information);
}

}  // namespace

QWidget* MakeExportPage(PageContext& context, QWidget* parent) {
  PageDescription s;
  // The main button writes Targa through s.action. PNG and the all-layers export have buttons of
  // their own.
  s.button = "Zapisz *.tga";
  s.previews = false;
  Control png(Control::Kind::Button, "png", "Zapisz *.png");
  png.changed = [](OperationPage& page) {
    Export(page, {QStringLiteral("PNG image (*.png)"), QStringLiteral("png")}, WritePng);
  };
  const QString all = QStringLiteral("All 64 layers (layer00 ... layer63)");
  // The format choice and the "all" button share one group. The format's field is read only when
  // that button is clicked, so it never previews.
  Control format = RadioChoice("all_format", {"PNG", "Targa"}, kNoPreview, all);
  Control writeAll(Control::Kind::Button, "all", "Zapisz wszystkie...");
  writeAll.group = all;
  writeAll.changed = ExportAll;
  s.controls = {LayerNumber(), png, format, writeAll,
                HintText("*.png: the layer as the views show it, row 0 at the top.\n"
                         "*.tga: the Targa bytes as they always were; their origin is the lower "
                         "left, so viewers show row 0 at the bottom.")};
  s.action = [](OperationPage& page) {
    Export(page, {QStringLiteral("Targa file (*.tga)"), QStringLiteral("tga")}, WriteTarga);
  };
  return new OperationPage(std::move(s), context, parent);
}

}  // namespace qgen::ui
