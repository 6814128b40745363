#include "app/help_menu.h"

#include <QAction>
#include <QMainWindow>
#include <QMenuBar>
#include <functional>
#include <utility>

#include "app/about_box.h"
#include "app/guarded.h"
#include "app/help_library.h"
#include "app/help_window.h"
#include "runtime/exceptions.h"

namespace {

HelpWindow& HelpOf(QMainWindow& window) {
  auto* help = window.findChild<HelpWindow*>(QString(), Qt::FindDirectChildrenOnly);
  return help ? *help : *new HelpWindow(&window);
}

QAction& Entry(QMenuBar& menu, const char* name) {
  auto* action = menu.findChild<QAction*>(name);
  if (action == nullptr) {
    throw Exception(std::string("the menu has no entry ") + name);
  }
  return *action;
}

}  // namespace

void ConnectHelpMenu(QMainWindow& window, QMenuBar& menu) {
  QMainWindow* w = &window;
  const std::pair<const char*, std::function<void()>> entries[] = {
      {"Contents_Tarvel", [w] { HelpOf(*w).ShowPage(help::kContentsPage); }},
      {"Index_Tarvel", [w] { HelpOf(*w).ShowPage(help::kIndexPage); }},
      {"Commands_Tarvel", [w] { HelpOf(*w).ShowPage(help::kCommandsPage); }},
      {"Keyboard_Tarvel", [w] { HelpOf(*w).ShowPage(help::kKeyboardPage); }},
      {"SearchforHelpOn_Tarvel", [w] { HelpOf(*w).ShowSearch(); }},
      {"About_Tarvel", [w] { OpenAboutBox(w); }},
  };
  for (const auto& [name, function] : entries) {
    QAction& action = Entry(menu, name);
    // This takes the place of whatever the window itself bound to the entry.
    QObject::disconnect(&action, &QAction::triggered, w, nullptr);
    QObject::connect(&action, &QAction::triggered, w, Guarded(function));
    action.setEnabled(true);
  }
  Entry(menu, "Contents_Tarvel").setShortcut(QKeySequence::HelpContents);
}
