#include "app/file_menu.h"

#include <QAction>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QMenuBar>
#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QPrinter>
#include <QRegularExpression>
#include <functional>
#include <memory>
#include <utility>

#include "app/export.h"
#include "app/guarded.h"
#include "app/session_actions.h"
#include "app/session_document.h"
#include "app/tarvel_form.h"
#include "app/widgets.h"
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

QAction& Entry(QMenuBar& menu, const char* name) {
  auto* action = menu.findChild<QAction*>(name);
  if (action == nullptr) {
    throw Exception(std::string("the menu has no entry ") + name);
  }
  return *action;
}

void SaveAsWithDialog(TForm_Tarvel& form, SessionActions& session) {
  QStringList filters;
  for (const SaveType& t : kSaveTypes) {
    filters << t.filter;
  }
  QString chosen = filters.front();
  QString path = QFileDialog::getSaveFileName(&form, "Save As", session.FilePath(),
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
  std::optional<QSize> size;
  if (type->kind == SaveKind::kPng) {
    const QImage& picture = form.Image_SBM->Picture();
    const QString shown = QString("%1 x %2").arg(picture.width()).arg(picture.height());
    bool ok = false;
    const QString text = QInputDialog::getText(
        &form, "PNG Image",
        QString("Size in pixels, width x height, each at most %1 (as shown: %2):")
            .arg(kMaxExportSide)
            .arg(shown),
        QLineEdit::Normal, shown, &ok);
    if (!ok) {
      return;
    }
    if (text.simplified() != shown) {
      size = ParseSize(text);
      if (!size) {
        throw Exception("'" + text.toStdString() + "' is not a size: enter width x height.");
      }
    }
  }
  SaveAsKind(form, session, path, type->kind, size);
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

void SaveTableTo(const TForm_Tarvel& form, const QString& path) {
  WriteFileAtomically(path, QByteArray::fromStdString(WriteTableFile(TableDescriptionInUse(form))));
}

void SaveAsKind(TForm_Tarvel& form, SessionActions& session, const QString& path, SaveKind kind,
                std::optional<QSize> pngSize) {
  switch (kind) {
    case SaveKind::kSession:
      session.SaveSessionTo(path);
      break;
    case SaveKind::kTable:
      SaveTableTo(form, path);
      break;
    case SaveKind::kPng:
      ExportPng(form, path, pngSize);
      break;
    case SaveKind::kSvg:
      ExportSvg(form, path);
      break;
  }
}

void ConnectFileMenu(TForm_Tarvel& form, SessionActions& session) {
  TForm_Tarvel* w = &form;
  SessionActions* s = &session;
  auto* printing = new Printing(&form);
  const std::pair<const char*, std::function<void()>> entries[] = {
      {"New_Tarvel", [s] { s->New(); }},
      {"Open_Tarvel",
       [w, s] {
         const QString path = QFileDialog::getOpenFileName(
             w, "Open", QFileInfo(s->FilePath()).path(),
             "Sessions and tables (*.tarvel *.json);;Tarvel sessions (*.tarvel);;"
             "Table files (*.json);;All files (*)");
         if (!path.isEmpty()) {
           s->OpenFile(path);
         }
       }},
      {"Save_Tarvel", [s] { s->Save(); }},
      {"SaveAs_Tarvel", [w, s] { SaveAsWithDialog(*w, *s); }},
      {"Print_Tarvel",
       [w, printing] {
         QPrintDialog dialog(&printing->Printer(), w);
         if (dialog.exec() == QDialog::Accepted) {
           PrintPicture(*w, printing->Printer());
         }
       }},
      {"PrintSetup_Tarvel",
       [w, printing] {
         QPageSetupDialog dialog(&printing->Printer(), w);
         dialog.exec();
       }},
  };
  QMenuBar& menu = *form.MainMenu_Tarvel;
  for (const auto& [name, function] : entries) {
    QAction& action = Entry(menu, name);
    QObject::connect(&action, &QAction::triggered, w, Guarded(function));
    action.setEnabled(true);
  }
}
