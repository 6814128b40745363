#pragma once

#include <QWidget>

class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QTextBrowser;

// The help: the compiled-in pages (help::Library::BuiltIn()) in a browser, with a search field
// whose matching sections are listed beside it. A window of its own, never modal; made as a child
// of the main window, it closes with it.
class HelpWindow : public QWidget {
  Q_OBJECT
 public:
  explicit HelpWindow(QWidget* parent = nullptr);

  // Shows the window at a page of the help, such as "keyboard.html" or "controls.html#reset".
  void ShowPage(const QString& page);
  // Shows the window with the keyboard focus in the search field, its text selected.
  void ShowSearch();

  QTextBrowser* Browser() const { return browser_; }
  QLineEdit* SearchField() const { return search_; }
  QListWidget* Results() const { return results_; }

 private:
  void Present();
  void UpdateResults(const QString& query);
  void OpenResult(const QListWidgetItem* item);
  void UpdateTitle();

  QTextBrowser* browser_ = nullptr;
  QLineEdit* search_ = nullptr;
  QListWidget* results_ = nullptr;
  QLabel* resultCount_ = nullptr;
};
