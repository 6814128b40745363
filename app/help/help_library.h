#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

// The help pages compiled into the program, read once for the help window's index and search.
// A page is one HTML file under qrc:/help/. Its <title> names it; a line
//   <meta name="keywords" content="term; term#anchor; ...">
// lists its index terms (a term with "#anchor" leads to that section of the page); every heading
// with an id starts a section, the unit that the search lists.
namespace help {

inline constexpr char kContentsPage[] = "contents.html";
inline constexpr char kCommandsPage[] = "commands.html";
inline constexpr char kKeyboardPage[] = "keyboard.html";
// The alphabetical keyword index is made from the pages, not stored: this is its file name.
inline constexpr char kIndexPage[] = "keyword-index.html";

// The address of a page of the help, such as "controls.html" or "controls.html#reset".
QUrl PageUrl(const QString& page);

struct Section {
  QString page;     // file name, such as "controls.html"
  QString anchor;   // id of the heading; empty for the text before the page's first section
  QString heading;  // the heading's text, or the page's title before the first section
  QString text;     // plain text of the section, heading included
  QUrl Url() const;
};

struct IndexEntry {
  QString term;
  QUrl target;
};

struct Page {
  QString file;
  QString title;
  QStringList anchors;  // every anchor name on the page
  QList<QUrl> links;    // every link, resolved against the page's address
  QList<IndexEntry> keywords;
  QList<Section> sections;
};

class Library {
 public:
  // Reads every .html file of a folder, such as the resource folder ":/help".
  explicit Library(const QString& folder);
  // The pages compiled into this program, read on first use.
  static const Library& BuiltIn();

  const QList<Page>& Pages() const { return pages_; }
  // The page of that file name, the keyword index included, or null.
  const Page* Find(const QString& file) const;
  // Every page's keywords, sorted by term ignoring case and leading signs ("--jobs" as "jobs"),
  // then by page title.
  QList<IndexEntry> Index() const;
  // The keyword index as a page, grouped by first letter, every term a link.
  QString IndexHtml() const;
  // The sections that contain every blank-separated word of the query at the start of one of
  // their words, ignoring case: those whose heading contains them all first, each group in page
  // order. An empty query finds none.
  QList<Section> Search(const QString& query) const;
  // Whether a link leads somewhere: to a page of the help (the index included) and, if it names
  // an anchor, to an anchor on that page.
  bool Resolves(const QUrl& url) const;

 private:
  QList<Page> pages_;
  Page index_;  // read from IndexHtml(), so that its links and anchors are those shown
};

}  // namespace help
