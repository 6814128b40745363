#pragma once

#include <QObject>
#include <QPointer>

struct MainMenuEntries;
class HelpWindow;
class QMainWindow;

// Gives the Help menu's entries their functions and offers them: Contents (F1), Index, Commands
// and Keyboard open the help window at their page, Search for Help On puts the keyboard focus
// in its search field, About opens the About box with the version and the licence. The entries
// that have no function (Procedures, Tutorial, How to Use Help) stay disabled. The help window
// is made on first use, as a child of the window; the menu is a child of the window too.
class HelpMenu : public QObject {
 public:
  HelpMenu(const MainMenuEntries& entries, QMainWindow& window);

 private:
  HelpWindow& Help();

  QMainWindow& window_;
  QPointer<HelpWindow> help_;
};
