#include "app/session_document.h"

#include <QCheckBox>

#include <QComboBox>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QTimer>

#include "app/tarvel_form.h"
#include "app/widgets.h"
#include "model/tables/table_choice.h"
#include "runtime/exceptions.h"

namespace {

// The combo box entry for a session's own table: an equal one already offered, or a new one.
int EntryForEmbedded(TForm_Tarvel& form, TableDescription table) {
  table.about.clear();  // a Table keeps none, so the one offered has none
  const SessionTable wanted{"", table};
  for (int i = static_cast<int>(TableChoiceCount()); i < form.tables.Count(); ++i) {
    if (SessionTable{"", DescriptionOf(form.tables.At(i))} == wanted) {
      return i;
    }
  }
  return form.AddTable("", TableOf(table));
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

int EntryInUse(const TForm_Tarvel& form) {
  const int entry = form.tables.IndexOf(form.model.table);
  if (entry < 0) {
    throw Exception("the table in use is not one of the table choice");
  }
  return entry;
}

}  // namespace

SessionTable TableInUse(const TForm_Tarvel& form) {
  const int entry = EntryInUse(form);
  if (TableList::IsKnownByName(entry)) {
    return {form.tables.At(entry).Name(), std::nullopt};
  }
  return {"", DescriptionOf(form.tables.At(entry))};
}

std::string TableNameInUse(const TForm_Tarvel& form) {
  return form.tables.At(EntryInUse(form)).Name();
}

TableDescription TableDescriptionInUse(const TForm_Tarvel& form) {
  return DescriptionOf(form.tables.At(EntryInUse(form)));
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
  s.window.fade = form.CheckBox_SBMFade->isChecked();
  return s;
}

void ApplySession(TForm_Tarvel& form, const Session& session) {
  // The table first: the one step that can fail (a session's own table built).
  int entry = 0;
  if (session.table.embedded) {
    entry = EntryForEmbedded(form, *session.table.embedded);
  } else if (const std::optional<std::size_t> named = FindTableChoice(session.table.name)) {
    entry = static_cast<int>(*named);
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
  form.exponent.Forget();
  form.Timer_SBM->setInterval(session.window.wait);
  form.Edit_SBMWait->setText(QString::number(session.window.wait));
  form.CheckBox_SBMFade->setChecked(session.window.fade);
  form.ShowCurrentState();
  form.Timer_SBMTimer(form.Panel_SBMAnim);
}

void ChooseTableNamed(TForm_Tarvel& form, const std::string& name) {
  int entry = -1;
  if (const std::optional<std::size_t> named = FindTableChoice(name)) {
    entry = static_cast<int>(*named);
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
