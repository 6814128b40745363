/*
 * Builds the help window, a page browser beside a search field with its list of findings, and
 * connects them. Each change of the search text refills the list, whose items carry the addresses
 * of their sections; choosing one sends its address to the browser. The browser holds the history,
 * and its signals drive the Back and Forward actions and the window title, so these follow however
 * a page was reached. The keyword index is the one page made on request; the browser loads the
 * others as resources.
 */
#include "app/help/help_window.h"

#include <QAction>
#include <QApplication>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QSplitter>
#include <QStyle>
#include <QTextBrowser>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/errors/guarded.h"
#include "app/help/help_library.h"

namespace {

// The look of every page; the pages themselves carry no style.
constexpr char kPageStyle[] =
    "h1 { font-size: x-large; margin-bottom: 8px; }"
    "h2 { font-size: large; margin-top: 16px; margin-bottom: 4px; }"
    "h3 { margin-top: 12px; margin-bottom: 2px; }"
    "code, pre, kbd { font-family: monospace; }"
    "pre { background-color: #f3f3f3; margin-left: 12px; }"
    "table { border-collapse: collapse; border-color: #a0a0a0; }"
    "th { background-color: #e8e8e8; text-align: left; }"
    "td, th { padding: 3px; }"
    "li { margin-bottom: 3px; }"
    "p.entry { margin-top: 0px; margin-bottom: 2px; }";

// The keyword index is no file: the browser makes it from the pages when it is asked for.
class HelpBrowser : public QTextBrowser {
 public:
  using QTextBrowser::QTextBrowser;

  // The fragment comes off before the comparison, so that an address such as
  // "keyword-index.html#letter-j" is recognised too.
  QVariant loadResource(int type, const QUrl& name) override {
    if (type == QTextDocument::HtmlResource &&
        name.adjusted(QUrl::RemoveFragment) == help::PageUrl(help::kIndexPage)) {
      return help::Library::BuiltIn().IndexHtml();
    }
    return QTextBrowser::loadResource(type, name);
  }
};

}  // namespace

HelpWindow::HelpWindow(QWidget* parent) : QWidget(parent, Qt::Window) {
  setObjectName("HelpWindow_Tarvel");
  setWindowTitle("Help");
  resize(880, 600);

  browser_ = new HelpBrowser;
  browser_->setObjectName("HelpBrowser_Tarvel");
  // Set before the first page is loaded: a default style sheet applies only to HTML set after it.
  browser_->document()->setDefaultStyleSheet(kPageStyle);
  browser_->document()->setDocumentMargin(10);

  search_ = new QLineEdit;
  search_->setObjectName("HelpSearch_Tarvel");
  search_->setPlaceholderText("Search the help");
  search_->setClearButtonEnabled(true);
  results_ = new QListWidget;
  results_->setObjectName("HelpResults_Tarvel");
  results_->setWordWrap(true);
  results_->setSpacing(2);
  resultCount_ = new QLabel;
  resultCount_->setObjectName("HelpResultCount_Tarvel");
  resultCount_->setWordWrap(true);

  auto* searchLabel = new QLabel("&Search for:");
  searchLabel->setBuddy(search_);
  auto* side = new QWidget;
  auto* sideLayout = new QVBoxLayout(side);
  sideLayout->setContentsMargins(0, 0, 0, 0);
  sideLayout->addWidget(searchLabel);
  sideLayout->addWidget(search_);
  sideLayout->addWidget(results_, 1);
  sideLayout->addWidget(resultCount_);

  auto* splitter = new QSplitter(Qt::Horizontal);
  splitter->addWidget(side);
  splitter->addWidget(browser_);
  // Index 1 is the browser: it takes the added width when the window grows.
  splitter->setStretchFactor(1, 1);
  // The two widths share out the 880 pixels of the window's first size.
  splitter->setSizes({240, 640});
  splitter->setChildrenCollapsible(false);

  // Makes an action with its button and returns both: the action to be connected, the button to be
  // placed in the bar. The button takes its text, icon and enabled state from the action, so only
  // the action needs to be switched.
  auto tool = [this](const char* name, const QString& text, QStyle::StandardPixmap icon,
                     const QKeySequence& keys) {
    auto* action = new QAction(style()->standardIcon(icon), text, this);
    action->setObjectName(name);
    action->setShortcut(keys);
    addAction(action);
    auto* button = new QToolButton;
    button->setDefaultAction(action);
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setAutoRaise(true);
    return std::pair{action, button};
  };
  const auto [back, backButton] =
      tool("HelpBack_Tarvel", "Back", QStyle::SP_ArrowBack, QKeySequence::Back);
  const auto [forward, forwardButton] =
      tool("HelpForward_Tarvel", "Forward", QStyle::SP_ArrowForward, QKeySequence::Forward);
  const auto [contents, contentsButton] =
      tool("HelpContents_Tarvel", "Contents", QStyle::SP_DirHomeIcon, QKeySequence::HelpContents);
  const auto [index, indexButton] =
      tool("HelpIndex_Tarvel", "Index", QStyle::SP_FileDialogDetailedView, QKeySequence());
  // There is no history yet; the availability signals connected below switch these two from then
  // on.
  back->setEnabled(false);
  forward->setEnabled(false);

  auto* bar = new QHBoxLayout;
  bar->setContentsMargins(0, 0, 0, 0);
  for (QToolButton* button : {backButton, forwardButton, contentsButton, indexButton}) {
    bar->addWidget(button);
  }
  bar->addStretch(1);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(6, 4, 6, 6);
  layout->setSpacing(4);
  layout->addLayout(bar);
  layout->addWidget(splitter, 1);

  // Tab runs from the search to its findings and on to the page.
  setTabOrder(search_, results_);
  // Given after the pair above, and starting where it ended, so that the two make one chain.
  setTabOrder(results_, browser_);

  // No button shows this action; adding it to the window is what makes its shortcut work.
  auto* find = new QAction(this);
  find->setShortcut(QKeySequence::Find);
  addAction(find);

  connect(back, &QAction::triggered, browser_, &QTextBrowser::backward);
  connect(forward, &QAction::triggered, browser_, &QTextBrowser::forward);
  connect(browser_, &QTextBrowser::backwardAvailable, back, &QAction::setEnabled);
  connect(browser_, &QTextBrowser::forwardAvailable, forward, &QAction::setEnabled);
  connect(contents, &QAction::triggered, this, Guarded([this] { ShowPage(help::kContentsPage); }));
  connect(index, &QAction::triggered, this, Guarded([this] { ShowPage(help::kIndexPage); }));
  connect(find, &QAction::triggered, this, Guarded([this] { ShowSearch(); }));
  connect(browser_, &QTextBrowser::sourceChanged, this, Guarded([this] { UpdateTitle(); }));
  // textChanged also comes when the clear button or the program changes the text, so the list
  // stays in step with the field.
  connect(search_, &QLineEdit::textChanged, this,
          Guarded([this] { UpdateResults(search_->text()); }));
  // Return opens the first finding. With an empty list item(0) is null, which OpenResult() passes
  // over.
  connect(search_, &QLineEdit::returnPressed, this,
          Guarded([this] { OpenResult(results_->item(0)); }));
  connect(results_, &QListWidget::itemClicked, this,
          [this](QListWidgetItem* item) { RunGuarded([&] { OpenResult(item); }); });
  // Activation brings in the keyboard, which sends no click. One use of the mouse may raise both
  // signals, and OpenResult() allows for that.
  connect(results_, &QListWidget::itemActivated, this,
          [this](QListWidgetItem* item) { RunGuarded([&] { OpenResult(item); }); });

  // Comes after the connections, so that this first page sets the window title as later ones do.
  browser_->setSource(help::PageUrl(help::kContentsPage));
  // Leaves the contents page open with nothing to go back to.
  browser_->clearHistory();
  // An empty query finds nothing, so this puts the hint under the list.
  UpdateResults(QString());
}

void HelpWindow::ShowPage(const QString& page) {
  // The page is set before the window is presented, so that it does not come up on the page shown
  // last.
  browser_->setSource(help::PageUrl(page));
  Present();
  // With the focus on the page, the arrow and paging keys scroll it at once.
  browser_->setFocus(Qt::OtherFocusReason);
}

void HelpWindow::ShowSearch() {
  Present();
  search_->setFocus(Qt::ShortcutFocusReason);
  // Typing then replaces the previous query.
  search_->selectAll();
}

void HelpWindow::Present() {
  // show() alone would leave a minimized window minimized.
  if (isMinimized()) {
    showNormal();
  }
  show();
  // Raising puts the window above the others; activating it asks for the keyboard as well.
  raise();
  activateWindow();
}

void HelpWindow::UpdateResults(const QString& query) {
  // This deletes the items, so no pointer to one may be kept across a new query.
  results_->clear();
  const QList<help::Section> found = help::Library::BuiltIn().Search(query);
  for (const help::Section& section : found) {
    const help::Page* page = help::Library::BuiltIn().Find(section.page);
    const QString title = page ? page->title : section.page;
    // The list given as parent takes the item in and owns it. A section "Reset" of the page
    // "Controls" reads "Reset — Controls"; one headed by the page's own title shows that title
    // once.
    auto* item = new QListWidgetItem(
        section.heading == title ? title : section.heading + QString(" \u2014 ") + title, results_);
    item->setData(Qt::UserRole, section.Url());
    item->setToolTip(section.Url().fileName() +
                     (section.anchor.isEmpty() ? QString() : '#' + section.anchor));
  }
  // A blank query and a query without findings both leave the list empty; the label tells them
  // apart.
  if (query.trimmed().isEmpty()) {
    resultCount_->setText("Type words to find the sections that contain them all.");
  } else if (found.isEmpty()) {
    resultCount_->setText("No section contains every word.");
  } else {
    resultCount_->setText(found.size() == 1 ? QString("1 section")
                                            : QString("%1 sections").arg(found.size()));
  }
}

void HelpWindow::OpenResult(const QListWidgetItem* item) {
  if (item == nullptr) {
    return;
  }
  const QUrl target = item->data(Qt::UserRole).toUrl();
  // A double click also clicks: open the section once, with one step of history.
  if (browser_->source() != target) {
    // Adds a step to the history and, through sourceChanged, renews the title.
    browser_->setSource(target);
  }
}

// Runs on sourceChanged, which the browser emits once the page is loaded, so the document title
// read here is the new page's.
void HelpWindow::UpdateTitle() {
  // The platform adds the program's name: "Help: Contents — Tarvel".
  const QString title = browser_->documentTitle();
  setWindowTitle(title.isEmpty() ? QString("Help") : "Help: " + title);
}
