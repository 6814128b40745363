#include "app/edit_menu.h"

#include <QAction>
#include <QInputDialog>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <charconv>
#include <functional>
#include <utility>

#include "app/clipboard_actions.h"
#include "app/guarded.h"
#include "app/history_actions.h"
#include "app/session_actions.h"
#include "app/tarvel_form.h"
#include "app/widgets.h"
#include "runtime/exceptions.h"

namespace {

QAction& Entry(QMenuBar& menu, const char* name) {
  auto* action = menu.findChild<QAction*>(name);
  if (action == nullptr) {
    throw Exception(std::string("the menu has no entry ") + name);
  }
  return *action;
}

void AskAndGoTo(TForm_Tarvel& form) {
  bool ok = false;
  const QString text = QInputDialog::getText(
      &form, "Go To", QString("Bounce number (now at %1):").arg(form.simulation.Count()),
      QLineEdit::Normal, QString::number(form.simulation.Count()), &ok);
  if (!ok) {
    return;
  }
  const std::string digits = text.trimmed().toStdString();
  std::int64_t bounce = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), bounce);
  if (error != std::errc() || end != digits.data() + digits.size()) {
    throw Exception("Go To: '" + text.toStdString() + "' is not a bounce number.");
  }
  GoToBounce(form, bounce);
}

}  // namespace

void ConnectEditMenu(TForm_Tarvel& form, SessionActions& session) {
  TForm_Tarvel* w = &form;
  const std::pair<const char*, std::function<void()>> entries[] = {
      {"Undo_Tarvel", [w] { UndoStep(*w); }},
      {"Repeatcommand_Tarvel", [w] { RepeatStep(*w); }},
      {"Copy_Tarvel", [w] { CopyToClipboard(*w); }},
      {"Paste_Tarvel", [w] { PasteFromClipboard(*w); }},
      {"GoTo_Tarvel", [w] { AskAndGoTo(*w); }},
  };
  QMenuBar& menu = *form.MainMenu_Tarvel;
  SessionActions* s = &session;
  for (const auto& [name, function] : entries) {
    QAction& action = Entry(menu, name);
    // What the entry changed is seen also when it ends with an error.
    auto run = [s, f = function] {
      try {
        f();
      } catch (...) {
        RunGuarded([s] { s->Refresh(); });
        throw;
      }
      s->Refresh();
    };
    QObject::connect(&action, &QAction::triggered, w, Guarded(run));
    action.setEnabled(true);
  }

  // The keys where the orbit has the focus: the picture, once clicked, and the buttons. The
  // entries' shortcuts are for the widget they are added to alone.
  form.Image_SBM->setFocusPolicy(Qt::ClickFocus);
  QWidget* orbitWidgets[] = {form.Image_SBM, form.Button_SBMAnim, form.Button_SBMReset,
                             form.Button_SBMStep};
  for (QWidget* widget : orbitWidgets) {
    for (const char* name : {"Undo_Tarvel", "Copy_Tarvel", "Paste_Tarvel"}) {
      widget->addAction(&Entry(menu, name));
    }
  }

  QAction* repeat = &Entry(menu, "Repeatcommand_Tarvel");
  auto caption = [w, repeat] { repeat->setText(RepeatCaption(*w)); };
  QObject::connect(&session, &SessionActions::Changed, repeat, Guarded(caption));
  QObject::connect(Entry(menu, "Edit_Tarvel").menu(), &QMenu::aboutToShow, repeat,
                   Guarded(caption));
}
