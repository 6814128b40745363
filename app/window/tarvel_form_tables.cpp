// The window's table choice beyond the built-in tables: the shipped tables, tables opened from
// files, the view fitted to them, and the particle leaving through a hole.

#include <QAbstractItemView>
#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStyle>
#include <QTimer>
#include <algorithm>
#include <string>
#include <string_view>

#include "app/errors/guarded.h"
#include "app/files/table_files.h"
#include "app/window/hole_readout.h"
#include "app/window/tarvel_form.h"
#include "model/tables/table_catalogue.h"
#include "model/tables/table_choice.h"
#include "model/tables/table_file.h"

namespace {

QString ItemText(const Table& table) {
  return QString::fromStdString(table.Name());
}

}  // namespace

void TForm_Tarvel::CreateTableChoice() {
  const TableList& tables = document_->Tables();
  for (int i = kTableCount; i < tables.Count(); ++i) {
    ComboBox_SBMKind->addItem(ItemText(tables.At(i)));
  }

  FitTableListWidth();

  // In the free area below the wait edit.
  Label_SBMHole = new HoleReadout(Panel_SBMControl);
  Label_SBMHole->setGeometry(8, 388, 190, 40);
}

int TForm_Tarvel::AddTable(const std::string& path, Table table) {
  // The combo box follows the document's tables (FollowDocument).
  return document_->AddTable(path, std::move(table));
}

void TForm_Tarvel::OpenTableFile(const QString& path) {
  ::OpenTableFile(*document_, path);
}

void TForm_Tarvel::FitTableListWidth() {
  QAbstractItemView* list = ComboBox_SBMKind->view();
  const QFontMetrics metrics(list->font());
  int widest = 0;
  for (int i = 0; i < ComboBox_SBMKind->count(); ++i) {
    widest = std::max(widest, metrics.horizontalAdvance(ComboBox_SBMKind->itemText(i)));
  }
  // Room for the item's margins and a scroll bar beside the names.
  const int margins = 4 * list->style()->pixelMetric(QStyle::PM_FocusFrameHMargin) + 16;
  list->setMinimumWidth(widest + margins + list->style()->pixelMetric(QStyle::PM_ScrollBarExtent));
}

void TForm_Tarvel::ShowChosenTable() {
  const bool builtin = document_->BuiltInTableInUse();
  tableView_.SetWorld(TableView::WorldFor(*model.table, builtin));
  if (!builtin) {
    ComboBox_SBMKind->lineEdit()->setCursorPosition(0);
  }
}

void TForm_Tarvel::StopAtExit() {
  Timer_SBM->stop();
  Button_SBMAnim->setText("Active");
  ShowCurrentState();
}
