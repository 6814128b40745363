#pragma once

#include <QString>
#include <functional>

class QAction;
class QMenu;
class QMenuBar;
class QObject;

// The entries of the main menu that have a function, by that function; the menu bar holds every
// entry, named as its objectName ("New_Tarvel", ...). An entry without a function is never
// offered: it stays disabled.
struct MainMenuEntries {
  QAction* newSession = nullptr;
  QAction* newTable = nullptr;
  QAction* open = nullptr;
  QAction* save = nullptr;
  QAction* saveAs = nullptr;
  QAction* print = nullptr;
  QAction* printSetup = nullptr;
  QAction* exit = nullptr;
  // File > Export: the orbit's bounces as CSV and the boundary map as SVG, as the map's own
  // context menu writes them.
  QMenu* exportMenu = nullptr;
  QAction* exportBounces = nullptr;
  QAction* exportMapSvg = nullptr;

  QMenu* editMenu = nullptr;
  QAction* undo = nullptr;
  QAction* repeat = nullptr;
  QAction* copy = nullptr;
  QAction* paste = nullptr;
  QAction* goTo = nullptr;
  QAction* fitPicture = nullptr;

  QAction* newWindow = nullptr;
  QAction* tile = nullptr;
  QAction* cascade = nullptr;
  QAction* arrangeAll = nullptr;
  QAction* hide = nullptr;
  QAction* show = nullptr;
  QAction* tableEditor = nullptr;
  QAction* addOrbits = nullptr;
  QAction* periodicOrbits = nullptr;
  QAction* escapeStatistics = nullptr;
  QAction* unfolded = nullptr;

  QAction* contents = nullptr;
  QAction* index = nullptr;
  QAction* commands = nullptr;
  QAction* keyboard = nullptr;
  QAction* searchForHelpOn = nullptr;
  QAction* about = nullptr;
};

// Fills the menu bar with the four menus (File, Edit, Window, Help) and all their entries, each
// disabled, with the keys the edit entries show; File > Export is a submenu before Print.
MainMenuEntries CreateMainMenu(QMenuBar& bar);

// Gives an entry its function and offers it. The function runs guarded (exceptions go to the
// error display) for as long as `context` lives.
void OfferEntry(QAction& entry, QObject& context, std::function<void()> function);
