/*
 * Turns a folder of HTML pages into lists of sections, keywords, links and anchors, and answers
 * searches and link checks from them. The constructor parses the page files one by one, then puts
 * the generated keyword index through the same parser, which needs the pages to be in place
 * already. The index and the search read what the parser stored and never go back to the files.
 * After construction the methods are all const, so the lists stay as they were read.
 */
#include "app/help/help_library.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <algorithm>

namespace help {
namespace {

// Resolves() spells out the same scheme and folder, so a change here has to be made there too.
constexpr char kRoot[] = "qrc:/help/";

// The plain text of an HTML snippet, its entities decoded.
QString PlainText(const QString& html) {
  return QTextDocumentFragment::fromHtml(html).toPlainText().trimmed();
}

QList<IndexEntry> Keywords(const QString& file, const QString& html) {
  // The pattern wants name before content and both in double quotes; a tag written otherwise gives
  // the page no keywords.
  static const QRegularExpression meta(R"re(<meta\s+name="keywords"\s+content="([^"]*)")re",
                                       QRegularExpression::CaseInsensitiveOption);
  QList<IndexEntry> keywords;
  const QRegularExpressionMatch match = meta.match(html);
  if (!match.hasMatch()) {
    return keywords;
  }
  // Entities are decoded first, so that their own ';' separates nothing.
  for (const QString& item : PlainText(match.captured(1)).split(';', Qt::SkipEmptyParts)) {
    // The last '#' splits the item: "reset view#reset" gives the term "reset view" and the anchor
    // "reset". An item with nothing before its '#' is dropped below.
    const qsizetype hash = item.lastIndexOf('#');
    const QString term = (hash < 0 ? item : item.left(hash)).trimmed();
    const QString anchor = hash < 0 ? QString() : item.mid(hash + 1).trimmed();
    if (!term.isEmpty()) {
      keywords.append({term, PageUrl(anchor.isEmpty() ? file : file + '#' + anchor)});
    }
  }
  return keywords;
}

Page ReadPage(const QString& file, const QString& html) {
  Page page;
  page.file = file;
  page.keywords = Keywords(file, html);
  QTextDocument document;
  document.setHtml(html);
  page.title = document.metaInformation(QTextDocument::DocumentTitle);
  const QUrl base = PageUrl(file);

  // The section being filled. It joins the page only when the next heading with an id begins, and
  // the last one after the loop.
  Section section{file, QString(), page.title, QString()};
  for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
    QStringList names;
    for (auto it = block.begin(); !it.atEnd(); ++it) {
      const QTextCharFormat format = it.fragment().charFormat();
      names += format.anchorNames();
      if (!format.anchorHref().isEmpty()) {
        page.links.append(base.resolved(QUrl(format.anchorHref())));
      }
    }
    page.anchors += names;
    // A heading without an id starts no section: its text runs on in the one above.
    if (block.blockFormat().headingLevel() > 0 && !names.isEmpty()) {
      page.sections.append(section);
      section = {file, names.first(), block.text().trimmed(), QString()};
    }
    // Added after the switch above, so that a heading's words count in the text of its own
    // section.
    section.text += block.text() + '\n';
  }
  page.sections.append(section);
  // A page that opens with a heading leaves nothing before it.
  if (page.sections.size() > 1 && page.sections.first().text.trimmed().isEmpty()) {
    page.sections.removeFirst();
  }
  return page;
}

// A word of the query matches where a word of the text begins with it: "hole" finds "holes" but
// not "whole".
QList<QRegularExpression> WordStarts(const QStringList& words) {
  QList<QRegularExpression> starts;
  for (const QString& word : words) {
    // Escaping makes a word such as "c++" match as typed, and the Unicode option lets \w know
    // letters beyond ASCII, so that a match does not start after an accented letter.
    starts.append(QRegularExpression("(?<!\\w)" + QRegularExpression::escape(word),
                                     QRegularExpression::CaseInsensitiveOption |
                                         QRegularExpression::UseUnicodePropertiesOption));
  }
  return starts;
}

bool Contains(const QString& text, const QList<QRegularExpression>& words) {
  // True for an empty list of words, which is why Search() turns a blank query away first.
  return std::all_of(words.begin(), words.end(),
                     [&text](const QRegularExpression& w) { return text.contains(w); });
}

// A term is filed under its first letter or digit, so that "--jobs" stands among the J.
QString SortKey(const QString& term) {
  qsizetype start = 0;
  while (start < term.size() && !term[start].isLetterOrNumber()) {
    ++start;
  }
  return term.mid(start);
}

// The index's groups: one a letter, and one for terms that start with anything else.
QString GroupOf(const QString& term) {
  const QString key = SortKey(term);
  // A term made of signs alone has an empty key; the null character is no letter, so the term
  // falls in the "0-9" group.
  const QChar first = key.isEmpty() ? QChar() : key.front().toUpper();
  return first.isLetter() ? QString(first) : QString("0-9");
}

QString GroupAnchor(const QString& group) {
  // "J" gives "letter-j" and "0-9" gives "letter-other". The links at the head of the index and
  // the ids of its headings both come from here and so agree.
  return "letter-" + (group == "0-9" ? QString("other") : group.toLower());
}

}  // namespace

QUrl PageUrl(const QString& page) {
  return QUrl(kRoot + page);
}

QUrl Section::Url() const {
  return PageUrl(anchor.isEmpty() ? page : page + '#' + anchor);
}

Library::Library(const QString& folder) {
  const QDir dir(folder);
  // Sorted by file name, which sets the page order that Search() keeps. A file that does not open
  // is left out.
  for (const QString& file : dir.entryList({"*.html"}, QDir::Files, QDir::Name)) {
    QFile source(dir.filePath(file));
    if (source.open(QIODevice::ReadOnly)) {
      pages_.append(ReadPage(file, QString::fromUtf8(source.readAll())));
    }
  }
  // Held apart from pages_, so that neither Search() nor Index() lists the index itself.
  index_ = ReadPage(kIndexPage, IndexHtml());
}

const Library& Library::BuiltIn() {
  // Made once, at the first call, and kept until the program ends, so pointers that Find() returns
  // from it stay good.
  static const Library library(":/help");
  return library;
}

const Page* Library::Find(const QString& file) const {
  if (file == kIndexPage) {
    return &index_;
  }
  const auto it = std::find_if(pages_.begin(), pages_.end(),
                               [&file](const Page& page) { return page.file == file; });
  // The pointer leads into this library's own list and must not outlive it.
  return it == pages_.end() ? nullptr : &*it;
}

QList<IndexEntry> Library::Index() const {
  // An entry does not carry its page's title, which the sort needs to order equal terms.
  struct Keyed {
    IndexEntry entry;
    QString title;
  };
  QList<Keyed> all;
  for (const Page& page : pages_) {
    for (const IndexEntry& entry : page.keywords) {
      all.append({entry, page.title});
    }
  }
  std::stable_sort(all.begin(), all.end(), [](const Keyed& a, const Keyed& b) {
    // "--jobs" and "Jobs" compare equal here, so the page titles decide; where those are equal
    // too, the stable sort keeps page order.
    const int byTerm = SortKey(a.entry.term).compare(SortKey(b.entry.term), Qt::CaseInsensitive);
    return byTerm != 0 ? byTerm < 0 : a.title.compare(b.title, Qt::CaseInsensitive) < 0;
  });
  QList<IndexEntry> index;
  for (const Keyed& k : all) {
    index.append(k.entry);
  }
  return index;
}

QString Library::IndexHtml() const {
  const QList<IndexEntry> index = Index();
  QStringList groups;
  for (const IndexEntry& entry : index) {
    if (!groups.contains(GroupOf(entry.term))) {
      groups.append(GroupOf(entry.term));
    }
  }
  QString html =
      "<html><head><meta charset=\"utf-8\"><title>Index</title></head><body><h1>Index</h1><p>";
  for (const QString& group : groups) {
    html += QString("<a href=\"#%1\">%2</a> ").arg(GroupAnchor(group), group);
  }
  html += "</p>";
  QString group;
  for (const IndexEntry& entry : index) {
    // The entries come sorted, so a heading is due where the group differs from that of the entry
    // before.
    if (GroupOf(entry.term) != group) {
      group = GroupOf(entry.term);
      html += QString("<h2 id=\"%1\">%2</h2>").arg(GroupAnchor(group), group);
    }
    const Page* page = Find(entry.target.fileName());
    // A relative link such as "controls.html#reset": it resolves against the index's own address,
    // which lies in the same folder.
    const QString href = entry.target.fileName() +
                         (entry.target.hasFragment() ? '#' + entry.target.fragment() : QString());
    // Keywords() decoded the entities, so terms and titles are escaped again before they go back
    // into HTML.
    html += QString("<p class=\"entry\"><a href=\"%1\">%2</a> &mdash; %3</p>")
                .arg(href.toHtmlEscaped(), entry.term.toHtmlEscaped(),
                     (page ? page->title : QString()).toHtmlEscaped());
  }
  return html + "</body></html>";
}

QList<Section> Library::Search(const QString& query) const {
  static const QRegularExpression blanks("\\s+");
  const QList<QRegularExpression> words = WordStarts(query.split(blanks, Qt::SkipEmptyParts));
  QList<Section> inHeading;
  QList<Section> inText;
  if (words.isEmpty()) {
    return inHeading;
  }
  for (const Page& page : pages_) {
    for (const Section& section : page.sections) {
      // Each section lands in one list at most. Words split between heading and body still match,
      // through the text.
      if (Contains(section.heading, words)) {
        inHeading.append(section);
      } else if (Contains(section.text, words)) {
        inText.append(section);
      }
    }
  }
  return inHeading + inText;
}

bool Library::Resolves(const QUrl& url) const {
  // The path must be the folder and the file name with nothing between: "qrc:/help/sub/a.html"
  // fails although its file name may be that of a page.
  if (url.scheme() != "qrc" || url.path() != "/help/" + url.fileName()) {
    return false;
  }
  const Page* page = Find(url.fileName());
  return page && (!url.hasFragment() || page->anchors.contains(url.fragment()));
}

}  // namespace help
