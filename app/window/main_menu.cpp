#include "app/window/main_menu.h"

#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <initializer_list>
#include <string_view>
#include <utility>

#include "app/errors/guarded.h"

namespace {

struct Entry {
  const char* name;
  const char* caption;
  QAction* MainMenuEntries::*field = nullptr;  // where an entry with a function is kept
  QKeyCombination keys = {};                   // shown, and taken where the window adds it
  // The edit entries' keys work only where the window adds them, so that the edits keep theirs;
  // the File entries' keys, which no edit uses, work anywhere in the window.
  Qt::ShortcutContext context = Qt::WidgetShortcut;
};
struct Menu {
  const char* name;
  const char* caption;
  std::initializer_list<Entry> entries;
};

using E = MainMenuEntries;

const Menu kMenus[] = {
    {"File_Tarvel",
     "&File",
     {{"New_Tarvel", "&New", &E::newSession, Qt::CTRL | Qt::Key_N, Qt::WindowShortcut},
      {"NewTable_Tarvel", "New &Table", &E::newTable},
      {"Open_Tarvel", "&Open...", &E::open, Qt::CTRL | Qt::Key_O, Qt::WindowShortcut},
      {"Save_Tarvel", "&Save", &E::save, Qt::CTRL | Qt::Key_S, Qt::WindowShortcut},
      {"SaveAs_Tarvel", "Save &As...", &E::saveAs, Qt::CTRL | Qt::SHIFT | Qt::Key_S,
       Qt::WindowShortcut},
      {"N1_Tarvel", "-"},
      {"Print_Tarvel", "&Print...", &E::print, Qt::CTRL | Qt::Key_P, Qt::WindowShortcut},
      {"PrintSetup_Tarvel", "P&rint Setup...", &E::printSetup},
      {"N2_Tarvel", "-"},
      {"Exit_Tarvel", "E&xit", &E::exit}}},
    {"Edit_Tarvel",
     "E&dit",
     {{"Undo_Tarvel", "&Undo", &E::undo, Qt::CTRL | Qt::Key_Z},
      {"Repeatcommand_Tarvel", "&Repeat <command>", &E::repeat},
      {"N3_Tarvel", "-"},
      {"Cut_Tarvel", "Cu&t", nullptr, Qt::CTRL | Qt::Key_X},
      {"Copy_Tarvel", "&Copy", &E::copy, Qt::CTRL | Qt::Key_C},
      {"Paste_Tarvel", "&Paste", &E::paste, Qt::CTRL | Qt::Key_V},
      {"PasteSpecial_Tarvel", "Paste &Special..."},
      {"N4_Tarvel", "-"},
      {"Find_Tarvel", "&Find..."},
      {"Replace_Tarvel", "R&eplace..."},
      {"GoTo_Tarvel", "&Go To...", &E::goTo},
      {"FitPicture_Tarvel", "F&it", &E::fitPicture, Qt::CTRL | Qt::Key_0, Qt::WindowShortcut},
      {"N5_Tarvel", "-"},
      {"Links_Tarvel", "Lin&ks..."},
      {"Object_Tarvel", "&Object"}}},
    {"Window_Tarvel",
     "&Window",
     {{"NewWindow_Tarvel", "&New Window", &E::newWindow},
      {"Tile_Tarvel", "&Tile", &E::tile},
      {"Cascade_Tarvel", "&Cascade", &E::cascade},
      {"ArrangeAll_Tarvel", "&Arrange All", &E::arrangeAll},
      {"N6_Tarvel", "-"},
      {"Hide_Tarvel", "&Hide", &E::hide},
      {"Show_Tarvel", "&Show...", &E::show},
      {"AddOrbits_Tarvel", "Add &Orbits...", &E::addOrbits},
      {"TableEditor_Tarvel", "Table &Editor...", &E::tableEditor},
      {"Unfolded_Tarvel", "&Unfolded Orbit...", &E::unfolded},
      {"N7_Tarvel", "-"},
      {"PeriodicOrbits_Tarvel", "&Periodic Orbits...", &E::periodicOrbits},
      {"EscapeStatistics_Tarvel", "E&scape Statistics...", &E::escapeStatistics}}},
    {"Help_Tarvel",
     "Hel&p",
     {{"Contents_Tarvel", "&Contents", &E::contents},
      {"Index_Tarvel", "&Index", &E::index},
      {"Commands_Tarvel", "Co&mmands", &E::commands},
      {"Procedures_Tarvel", "&Procedures"},
      {"Keyboard_Tarvel", "&Keyboard", &E::keyboard},
      {"SearchforHelpOn_Tarvel", "&Search for Help On", &E::searchForHelpOn},
      {"Tutorial_Tarvel", "&Tutorial"},
      {"HowtoUseHelp_Tarvel", "&How to Use Help"},
      {"About_Tarvel", "&About...", &E::about}}},
};

}  // namespace

MainMenuEntries CreateMainMenu(QMenuBar& bar) {
  MainMenuEntries entries;
  for (const Menu& m : kMenus) {
    QMenu* menu = bar.addMenu(m.caption);
    menu->setObjectName(m.name);
    menu->menuAction()->setObjectName(m.name);
    if (std::string_view(m.name) == "Edit_Tarvel") {
      entries.editMenu = menu;
    }
    for (const Entry& e : m.entries) {
      QAction* action =
          std::string_view(e.caption) == "-" ? menu->addSeparator() : menu->addAction(e.caption);
      action->setObjectName(e.name);
      action->setEnabled(false);
      if (e.keys != QKeyCombination()) {
        action->setShortcut(QKeySequence(e.keys));
        action->setShortcutContext(e.context);
      }
      if (e.field) {
        entries.*e.field = action;
      }
    }
  }
  // File > Export, before the separator above Print.
  QMenu* file = bar.findChild<QMenu*>("File_Tarvel");
  QAction* beforePrint = bar.findChild<QAction*>("N1_Tarvel");
  entries.exportMenu = new QMenu("&Export", file);
  entries.exportMenu->setObjectName("Export_Tarvel");
  entries.exportMenu->menuAction()->setObjectName("Export_Tarvel");
  file->insertMenu(beforePrint, entries.exportMenu);
  entries.exportBounces = entries.exportMenu->addAction("Orbit's &Bounces as CSV...");
  entries.exportBounces->setObjectName("ExportBounces_Tarvel");
  entries.exportMapSvg = entries.exportMenu->addAction("Boundary &Map as SVG...");
  entries.exportMapSvg->setObjectName("ExportMapSvg_Tarvel");
  for (QAction* action : entries.exportMenu->actions()) {
    action->setEnabled(false);
  }
  return entries;
}

void OfferEntry(QAction& entry, QObject& context, std::function<void()> function) {
  QObject::connect(&entry, &QAction::triggered, &context, Guarded(std::move(function)));
  entry.setEnabled(true);
}
