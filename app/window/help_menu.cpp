#include "app/window/help_menu.h"

#include <QAction>
#include <QMainWindow>

#include "app/help/about_box.h"
#include "app/help/help_library.h"
#include "app/help/help_window.h"
#include "app/window/main_menu.h"

HelpMenu::HelpMenu(const MainMenuEntries& entries, QMainWindow& window)
    : QObject(&window), window_(window) {
  OfferEntry(*entries.contents, *this, [this] { Help().ShowPage(help::kContentsPage); });
  OfferEntry(*entries.index, *this, [this] { Help().ShowPage(help::kIndexPage); });
  OfferEntry(*entries.commands, *this, [this] { Help().ShowPage(help::kCommandsPage); });
  OfferEntry(*entries.keyboard, *this, [this] { Help().ShowPage(help::kKeyboardPage); });
  OfferEntry(*entries.searchForHelpOn, *this, [this] { Help().ShowSearch(); });
  OfferEntry(*entries.about, *this, [this] { OpenAboutBox(&window_); });
  entries.contents->setShortcut(QKeySequence::HelpContents);
}

HelpWindow& HelpMenu::Help() {
  if (!help_) {
    help_ = new HelpWindow(&window_);
  }
  return *help_;
}
