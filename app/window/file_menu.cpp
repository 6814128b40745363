#include "app/window/file_menu.h"

#include <QAction>
#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QPrinter>
#include <QRegularExpression>
#include <QSpinBox>
#include <functional>
#include <memory>
#include <utility>

#include "app/document/orbit_document.h"
#include "app/document/session_document.h"
#include "app/errors/guarded.h"
#include "app/files/atomic_file.h"
#include "app/files/export.h"
#include "app/files/session_actions.h"
#include "app/picture/widgets.h"
#include "app/window/main_menu.h"
#include "model/tables/table_file.h"
#include "runtime/exceptions.h"

namespace {

struct SaveType {
  SaveKind kind;
  const char* filter;
  const char* suffix;
};
constexpr SaveType kSaveTypes[] = {
    {SaveKind::kSession, "Tarvel sessions (*.tarvel)", "tarvel"},
    {SaveKind::kTable, "Table files (*.json)", "json"},
    {SaveKind::kPng, "PNG images (*.png)", "png"},
    {SaveKind::kSvg, "SVG drawings (*.svg)", "svg"},
};

// The printer of Print and Print Setup, kept with the window so that its settings last, and made
// on first use: a printer asks the system for its printers.
class Printing : public QObject {
 public:
  explicit Printing(QObject* parent) : QObject(parent) {}
  QPrinter& Printer() {
    if (!printer_) {
      printer_ = std::make_unique<QPrinter>(QPrinter::HighResolution);
    }
    return *printer_;
  }

 private:
  std::unique_ptr<QPrinter> printer_;
};

void SaveAsWithDialog(const OrbitDocument& document, const TImage& picture, SessionActions& session,
                      QWidget& window) {
  QStringList filters;
  for (const SaveType& t : kSaveTypes) {
    filters << t.filter;
  }
  QString chosen = filters.front();
  QString path = QFileDialog::getSaveFileName(&window, "Save As", session.FilePath(),
                                              filters.join(";;"), &chosen);
  if (path.isEmpty()) {
    return;
  }
  const SaveType* type = &kSaveTypes[0];
  for (const SaveType& t : kSaveTypes) {
    if (chosen == t.filter) {
      type = &t;
    }
  }
  if (QFileInfo(path).suffix().isEmpty()) {
    path += QString(".") + type->suffix;
  }
  PictureChoice choice;
  if (type->kind == SaveKind::kPng || type->kind == SaveKind::kSvg) {
    const std::optional<PictureChoice> asked =
        AskPictureChoice(window, type->kind, picture.Picture().size());
    if (!asked) {
      return;
    }
    choice = *asked;
  }
  SaveAsKind(document, picture, session, path, type->kind, choice.pngSize, choice.options);
}

}  // namespace

std::optional<QSize> ParseSize(const QString& text) {
  static const QRegularExpression form(R"(^\s*(\d{1,9})\s*[xX×]\s*(\d{1,9})\s*$)");
  const QRegularExpressionMatch match = form.match(text);
  if (!match.hasMatch()) {
    return std::nullopt;
  }
  return QSize(match.captured(1).toInt(), match.captured(2).toInt());
}

std::optional<PictureChoice> AskPictureChoice(QWidget& window, SaveKind kind, QSize shown) {
  const bool png = kind == SaveKind::kPng;
  QDialog dialog(&window);
  dialog.setObjectName("pictureChoice");
  dialog.setWindowTitle(png ? "PNG Image" : "SVG Drawing");
  auto* form = new QFormLayout(&dialog);
  const QString shownText = QString("%1 x %2").arg(shown.width()).arg(shown.height());
  QLineEdit* size = nullptr;
  if (png) {
    size = new QLineEdit(shownText, &dialog);
    size->setObjectName("size");
    size->selectAll();
    form->addRow(QString("&Size in pixels, width x height, each at most %1 (as shown: %2):")
                     .arg(kMaxExportSide)
                     .arg(shownText),
                 size);
  }
  const ExportOptions screen;
  auto* present = new QCheckBox("With the &present particle and marker", &dialog);
  present->setObjectName("presentParticle");
  present->setChecked(screen.presentParticle);
  form->addRow(present);
  auto* lineWidth = new QSpinBox(&dialog);
  lineWidth->setObjectName("lineWidth");
  lineWidth->setRange(1, static_cast<int>(ExportOptions::kMaxLineWidth));
  lineWidth->setValue(static_cast<int>(screen.lineWidth));
  lineWidth->setSuffix(" px");
  form->addRow("&Line width:", lineWidth);
  auto* dotSize = new QSpinBox(&dialog);
  dotSize->setObjectName("dotSize");
  dotSize->setRange(1, static_cast<int>(ExportOptions::kMaxDotSize));
  dotSize->setValue(static_cast<int>(screen.dotSize));
  dotSize->setSuffix(" px");
  form->addRow("&Dot of a point particle:", dotSize);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  form->addRow(buttons);
  // The first field takes the keys, as the single question asked before did.
  (size ? static_cast<QWidget*>(size) : present)->setFocus();
  if (dialog.exec() != QDialog::Accepted) {
    return std::nullopt;
  }
  PictureChoice choice;
  choice.options.presentParticle = present->isChecked();
  choice.options.lineWidth = lineWidth->value();
  choice.options.dotSize = dotSize->value();
  if (size && size->text().simplified() != shownText) {
    choice.pngSize = ParseSize(size->text());
    if (!choice.pngSize) {
      throw Exception("'" + size->text().toStdString() + "' is not a size: enter width x height.");
    }
  }
  return choice;
}

void SaveTableTo(const OrbitDocument& document, const QString& path) {
  WriteFileAtomically(path,
                      QByteArray::fromStdString(WriteTableFile(TableDescriptionInUse(document))));
}

void SaveAsKind(const OrbitDocument& document, const TImage& picture, SessionActions& session,
                const QString& path, SaveKind kind, std::optional<QSize> pngSize,
                const ExportOptions& options) {
  switch (kind) {
    case SaveKind::kSession:
      session.SaveSessionTo(path);
      break;
    case SaveKind::kTable:
      SaveTableTo(document, path);
      break;
    case SaveKind::kPng:
      ExportPng(document, picture, path, pngSize, options);
      break;
    case SaveKind::kSvg:
      ExportSvg(document, picture, path, options);
      break;
  }
}

void ConnectFileMenu(const MainMenuEntries& entries, SessionActions& session,
                     const OrbitDocument& document, const TImage& picture, QWidget& window) {
  QWidget* w = &window;
  SessionActions* s = &session;
  const OrbitDocument* d = &document;
  const TImage* p = &picture;
  auto* printing = new Printing(&window);
  OfferEntry(*entries.newSession, window, [s] { s->New(); });
  OfferEntry(*entries.open, window, [w, s] {
    const QString path = QFileDialog::getOpenFileName(
        w, "Open", QFileInfo(s->FilePath()).path(),
        "Sessions and tables (*.tarvel *.json);;Tarvel sessions (*.tarvel);;"
        "Table files (*.json);;All files (*)");
    if (!path.isEmpty()) {
      s->OpenFile(path);
    }
  });
  OfferEntry(*entries.save, window, [s] { s->Save(); });
  OfferEntry(*entries.saveAs, window, [d, p, s, w] { SaveAsWithDialog(*d, *p, *s, *w); });
  OfferEntry(*entries.print, window, [d, p, w, printing] {
    QPrintDialog dialog(&printing->Printer(), w);
    if (dialog.exec() == QDialog::Accepted) {
      PrintPicture(*d, *p, printing->Printer());
    }
  });
  OfferEntry(*entries.printSetup, window, [w, printing] {
    QPageSetupDialog dialog(&printing->Printer(), w);
    dialog.exec();
  });
}
