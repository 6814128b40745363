// The window's table choice beyond the built-in tables: the shipped tables, tables opened from
// files, the view fitted to them, and the particle leaving through a hole.

#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTimer>
#include <string>
#include <string_view>

#include "app/guarded.h"
#include "app/hole_readout.h"
#include "app/tarvel_form.h"
#include "model/tables/table_catalogue.h"
#include "model/tables/table_choice.h"
#include "model/tables/table_file.h"

namespace {

QString ItemText(const Table& table) {
  return QString::fromStdString(table.Name());
}

// The file's bytes; TableFileError naming the file when it cannot be read.
QByteArray ReadWhole(const QString& path, const std::string& shownName) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    throw TableFileError({shownName + ": cannot be read: " + file.errorString().toStdString()});
  }
  QByteArray bytes = file.readAll();
  if (file.error() != QFileDevice::NoError) {
    throw TableFileError({shownName + ": cannot be read: " + file.errorString().toStdString()});
  }
  return bytes;
}

}  // namespace

void TForm_Tarvel::CreateTableChoice() {
  for (int i = kTableCount; i < tables.Count(); ++i) {
    ComboBox_SBMKind->addItem(ItemText(tables.At(i)));
  }

  // In the free area below the wait edit.
  Label_SBMHole = new HoleReadout(Panel_SBMControl);
  Label_SBMHole->setGeometry(8, 388, 190, 40);
}

int TForm_Tarvel::AddTable(const std::string& path, Table table) {
  const QString text = ItemText(table);
  const int index = tables.Add(path, std::move(table));
  const QSignalBlocker quiet(ComboBox_SBMKind);
  if (index == ComboBox_SBMKind->count()) {
    ComboBox_SBMKind->addItem(text);
  } else {
    ComboBox_SBMKind->setItemText(index, text);
  }
  return index;
}

void TForm_Tarvel::OpenTableFile(const QString& path) {
  const QFileInfo info(path);
  const std::string shownName = info.fileName().toStdString();
  const QByteArray bytes = ReadWhole(path, shownName);
  Table table = TableOf(
      ReadTableFile(shownName, std::string_view(bytes.constData(), std::size_t(bytes.size()))));
  // Nothing has changed up to here.
  const int index = AddTable(info.absoluteFilePath().toStdString(), std::move(table));
  {
    // One change of table, whether or not the item is new or already chosen.
    const QSignalBlocker quiet(ComboBox_SBMKind);
    ComboBox_SBMKind->setCurrentIndex(index);
  }
  ComboBox_SBMKindChange(ComboBox_SBMKind);
}

void TForm_Tarvel::ShowChosenTable() {
  const bool builtin = ComboBox_SBMKind->currentIndex() < kTableCount;
  tableView.SetWorld(builtin ? TableView::kBuiltinWorld
                             : TableView::FittedWorld(model.table->Bounds()));
  if (!builtin) {
    ComboBox_SBMKind->lineEdit()->setCursorPosition(0);
  }
}

void TForm_Tarvel::StopAtExit() {
  Timer_SBM->stop();
  Button_SBMAnim->setText("Active");
  ShowCurrentState();
}
