#include "app/session_document.h"

#include <QComboBox>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QTimer>

#include "app/tarvel_form.h"
#include "app/widgets.h"
#include "model/shipped_tables.h"
#include "model/table_catalogue.h"
#include "model/table_names.h"
#include "runtime/exceptions.h"

namespace {

int CatalogueIndexOf(const Wall* walls) {
  for (int i = 0; i < kTableCount; ++i) {
    if (TableCatalogue[i].walls == walls) {
      return i;
    }
  }
  return -1;
}

// The combo box entry for a table of the program by its name; a shipped table is added.
int EntryFor(TForm_Tarvel& form, const NamedTable& named) {
  if (named.kind == NamedTable::kCatalogue) {
    return static_cast<int>(named.index);
  }
  return form.tableChoices.Add(*form.ComboBox_SBMKind, ShippedTable(named.index), true);
}

// Selects the entry and takes its table, as a choice made in the combo box does, drawing
// nothing.
void SelectEntry(TForm_Tarvel& form, int entry) {
  {
    const QSignalBlocker quiet(form.ComboBox_SBMKind);
    form.ComboBox_SBMKind->setCurrentIndex(entry);
  }
  form.ComboBox_SBMKindChange(nullptr);
}

}  // namespace

SessionTable TableInUse(const TForm_Tarvel& form) {
  if (const int i = CatalogueIndexOf(form.model.walls); i >= 0) {
    return {TableNames[i], std::nullopt};
  }
  if (const TableChoices::Choice* choice = form.tableChoices.Using(form.model.walls)) {
    if (choice->shipped) {
      return {choice->table.name, std::nullopt};
    }
    return {"", choice->table};
  }
  throw Exception("the table in use is neither built in nor one of the table choice");
}

std::string TableNameInUse(const TForm_Tarvel& form) {
  const SessionTable table = TableInUse(form);
  return table.embedded ? table.embedded->name : table.name;
}

TableDescription TableDescriptionInUse(const TForm_Tarvel& form) {
  if (const int i = CatalogueIndexOf(form.model.walls); i >= 0) {
    const BilliardTable& t = TableCatalogue[i];
    TableDescription d;
    d.name = TableNames[i];
    d.walls.assign(t.walls, t.walls + t.wallCount);
    d.holes.assign(d.walls.size(), false);
    return d;
  }
  if (const TableChoices::Choice* choice = form.tableChoices.Using(form.model.walls)) {
    return choice->table;
  }
  throw Exception("the table in use is neither built in nor one of the table choice");
}

Session CaptureSession(const TForm_Tarvel& form) {
  Session s;
  s.table = TableInUse(form);
  s.radius = form.model.radius;
  s.initial = form.model.initial;
  s.current = form.model.current;
  // A state written around the simulation begins a new orbit at the next step.
  const bool counted = form.simulation.MatchesModel();
  s.bounces = counted ? form.simulation.Count() : 0;
  s.elapsed = counted ? form.simulation.Elapsed() : 0.0;
  s.window.wait = form.Timer_SBM->interval();
  return s;
}

void ApplySession(TForm_Tarvel& form, const Session& session) {
  // The table first: the one step that can fail (a shipped table read anew).
  int entry = 0;
  if (session.table.embedded) {
    entry = form.tableChoices.Add(*form.ComboBox_SBMKind, *session.table.embedded, false);
  } else if (const std::optional<NamedTable> named = FindNamedTable(session.table.name)) {
    entry = EntryFor(form, *named);
  } else {
    throw Exception("no table is named \"" + session.table.name + "\"");
  }
  if (form.Timer_SBM->isActive()) {
    form.Button_SBMAnimClick(nullptr);
  }
  form.model.dragTarget = DragNothing;
  SelectEntry(form, entry);
  form.simulation.SetRadius(session.radius);
  form.ShowNumber(form.Edit_SBMRadius, session.radius);
  form.model.initial = session.initial;
  form.model.current = session.current;
  form.simulation.BeginOrbitAt(session.bounces, session.elapsed);
  form.Timer_SBM->setInterval(session.window.wait);
  form.Edit_SBMWait->setText(QString::number(session.window.wait));
  form.ShowCurrentState();
  form.Timer_SBMTimer(form.Panel_SBMAnim);
}

void ChooseTableNamed(TForm_Tarvel& form, const std::string& name) {
  int entry = -1;
  if (const std::optional<NamedTable> named = FindNamedTable(name)) {
    entry = EntryFor(form, *named);
  } else {
    for (int i = 0; i < form.ComboBox_SBMKind->count() && entry < 0; ++i) {
      if (form.ComboBox_SBMKind->itemText(i).toStdString() == name) {
        entry = i;
      }
    }
  }
  if (entry < 0) {
    throw Exception("no table is named \"" + name + "\": the tables are " + KnownTableNames() +
                    ", and those opened from files");
  }
  SelectEntry(form, entry);
}
