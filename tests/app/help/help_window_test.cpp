/*
 * Drives the help as a user would, with menu entries, typed keys and mouse clicks on a fresh main
 * window per GUI test, and checks the library behind it directly. GUI tests run FormWithHelp or
 * ShownForm, then Trigger, and help tests then call OpenedHelp, in that order, because the help
 * window exists only once an entry has asked for it. The content tests read the built-in library,
 * which is shared between tests, while one test builds its own library from two small pages in a
 * temporary folder. Expected page names, headings and anchors are literals here, so editing a help
 * page can require a change in these tests.
 */
#include <QAction>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextBrowser>
#include <QtTest>
#include <algorithm>
#include <memory>

#include "app/help/help_library.h"
#include "app/help/help_window.h"
#include "app/window/help_menu.h"
#include "window_fixture.h"

namespace {

// The pages that the help must hold, as files under app/help/.
const QStringList kPages = {"boundary-map.html",  "commands.html",          "contents.html",
                            "controls.html",      "escape-statistics.html", "keyboard.html",
                            "orbit-tool.html",    "overview.html",          "periodic-orbits.html",
                            "session-files.html", "table-editor.html",      "table-files.html"};

// The main window is built but not shown; the help window is a descendant of it that appears on
// its own when an entry is triggered.
std::unique_ptr<TForm_Tarvel> FormWithHelp() {
  auto form = std::make_unique<TForm_Tarvel>();
  return form;
}

// Has to stay void, since a failed QVERIFY2 leaves with a plain return. That return ends this
// helper only, so callers check what the entry should have produced. The entry is looked up by
// object name, not by its visible text.
void Trigger(TForm_Tarvel& form, const char* entry) {
  QAction* action = form.MainMenu_Tarvel->findChild<QAction*>(entry);
  QVERIFY2(action, entry);
  QVERIFY2(action->isEnabled(), entry);
  action->trigger();
}

// Gives null when there is no help window, when there are several, or when the one found is not
// exposed in time, so a caller's QVERIFY covers all three. Waiting for exposure matters because
// later clicks and focus checks need a window that is really on screen. The pointer is not owned:
// the main window destroys the help window.
HelpWindow* OpenedHelp(TForm_Tarvel& form) {
  const QList<HelpWindow*> windows = form.findChildren<HelpWindow*>();
  if (windows.size() != 1 || !QTest::qWaitForWindowExposed(windows.first())) {
    return nullptr;
  }
  return windows.first();
}

// Clicks, as a user would, the first link on the shown page whose target is `href`.
bool ClickLink(QTextBrowser* browser, const QString& href) {
  QTextDocument* document = browser->document();
  for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
    for (auto it = block.begin(); !it.atEnd(); ++it) {
      const QTextFragment fragment = it.fragment();
      // Compared with the target exactly as the page writes it, before it is resolved against the
      // page's address: "#letter-w" matches only a link written that way.
      if (fragment.charFormat().anchorHref() != href) {
        continue;
      }
      QTextCursor cursor(document);
      cursor.setPosition(fragment.position());
      browser->setTextCursor(cursor);
      // Scrolling has to come before cursorRect, which answers in viewport coordinates; measured
      // earlier, the point would be off by the distance scrolled.
      browser->ensureCursorVisible();
      const QRect start = browser->cursorRect(cursor);
      // One position further on, the cursor stands at the right edge of the first character. With
      // edges at x = 40 and x = 48 the click goes to x = 44.
      cursor.setPosition(fragment.position() + 1);
      // The middle of the link's first character.
      const QPoint middle((start.left() + browser->cursorRect(cursor).left()) / 2,
                          start.center().y());
      // The viewport receives the mouse events of a scroll area, so the click goes there and not
      // to the browser itself.
      QTest::mouseClick(browser->viewport(), Qt::LeftButton, {}, middle);
      // Leaves at once, since following the link can replace the document that the block and
      // fragment iterators walk. True means that a click was sent, not that the page has changed;
      // callers check the source afterwards.
      return true;
    }
  }
  return false;
}

// Keeps the order of the list, so an index into the result is also the row of the item. The
// address is read from the item's user data, not from its visible text.
QStringList ResultUrls(const QListWidget* results) {
  QStringList urls;
  for (int i = 0; i < results->count(); ++i) {
    urls.append(results->item(i)->data(Qt::UserRole).toUrl().toString());
  }
  return urls;
}

// The file is closed, and so flushed, when it goes out of scope, which lets a library built
// afterwards read the whole page.
void WritePage(const QDir& dir, const QString& name, const QByteArray& html) {
  QFile file(dir.filePath(name));
  QVERIFY(file.open(QIODevice::WriteOnly));
  file.write(html);
}

}  // namespace

class HelpWindowTest : public QObject {
  Q_OBJECT

 private slots:
  // Qt Test pairs this slot with the test of the same name by its "_data" ending and runs that
  // test once per row; renaming one requires renaming the other.
  void menuEntriesOpenTheHelpAtTheirPage_data();
  void menuEntriesOpenTheHelpAtTheirPage();
  void searchForHelpOnPutsTheFocusInTheSearchField();
  void entriesWithoutAFunctionStayDisabled();
  void everyPageIsCompiledInAndReachableFromTheContents();
  void everyLinkAndKeywordLeadsToAPageAndAnchor();
  void clickedLinksAreFollowedAndBackReturns();
  void searchListsTheSectionsContainingEveryWord_data();
  void searchListsTheSectionsContainingEveryWord();
  void searchForANonsenseWordFindsNothing();
  void returnInTheSearchFieldOpensTheFirstSection();
  void indexListsTheKeywordsAlphabeticallyAndItsLinksWork();
  void libraryReadsKeywordsSectionsAndAnchorsOfItsPages();
  void aboutShowsTheVersionTheQtAndTheLicence();
  void helpWindowClosesWithTheMainWindow();
};

void HelpWindowTest::menuEntriesOpenTheHelpAtTheirPage_data() {
  QTest::addColumn<QString>("entry");
  QTest::addColumn<QString>("page");
  QTest::addColumn<QString>("heading");  // the first line of the page as shown
  QTest::newRow("contents") << "Contents_Tarvel"
                            << "contents.html"
                            << "Tarvel Help";
  // This page is not among kPages: the library makes it from the keywords of the other pages.
  QTest::newRow("index") << "Index_Tarvel"
                         << "keyword-index.html"
                         << "Index";
  QTest::newRow("commands") << "Commands_Tarvel"
                            << "commands.html"
                            << "Menu commands";
  QTest::newRow("keyboard") << "Keyboard_Tarvel"
                            << "keyboard.html"
                            << "Keyboard";
}

void HelpWindowTest::menuEntriesOpenTheHelpAtTheirPage() {
  QFETCH(QString, entry);
  QFETCH(QString, page);
  QFETCH(QString, heading);
  auto form = FormWithHelp();
  // No help window exists before the first entry is triggered, so the one found below was made by
  // that entry.
  QVERIFY(form->findChildren<HelpWindow*>().isEmpty());
  Trigger(*form, entry.toLatin1());
  HelpWindow* help = OpenedHelp(*form);
  QVERIFY(help);
  QVERIFY(help->isVisible());
  QCOMPARE(help->Browser()->source(), help::PageUrl(page));
  QCOMPARE(help->Browser()->document()->begin().text(), heading);
  QVERIFY(help->windowTitle().startsWith("Help: "));

  // Another entry reuses the one window and moves it to its own page.
  const char* other = page == help::kKeyboardPage ? "Commands_Tarvel" : "Keyboard_Tarvel";
  // The second entry must lead elsewhere than the row's own page, or the last check would prove
  // nothing. The keyboard row therefore takes the commands, and the other rows take the keyboard.
  Trigger(*form, other);
  QCOMPARE(form->findChildren<HelpWindow*>().size(), 1);
  QVERIFY(help->Browser()->source() != help::PageUrl(page));
}

void HelpWindowTest::searchForHelpOnPutsTheFocusInTheSearchField() {
  auto form = FormWithHelp();
  Trigger(*form, "Keyboard_Tarvel");
  HelpWindow* help = OpenedHelp(*form);
  QVERIFY(help);
  help->SearchField()->setText("wait");
  // Takes the focus away from the search field first, so that finding it there afterwards shows
  // that the entry moved it.
  help->Browser()->setFocus();
  Trigger(*form, "SearchforHelpOn_Tarvel");
  QTRY_VERIFY(help->SearchField()->hasFocus());
  // The last search is kept and selected, so that typing replaces it.
  QCOMPARE(help->SearchField()->selectedText(), QString("wait"));
  // Asking for the search leaves the page being read in place.
  QCOMPARE(help->Browser()->source(), help::PageUrl(help::kKeyboardPage));
  // Tab runs from the search field to the list of sections and on to the page.
  QTest::keyClick(help->SearchField(), Qt::Key_Tab);
  QTRY_VERIFY(help->Results()->hasFocus());
  QTest::keyClick(help->Results(), Qt::Key_Tab);
  QTRY_VERIFY(help->Browser()->hasFocus());
}

void HelpWindowTest::entriesWithoutAFunctionStayDisabled() {
  auto form = FormWithHelp();
  const QMenu* menu = form->MainMenu_Tarvel->findChild<QMenu*>("Help_Tarvel");
  QVERIFY(menu);
  const QStringList idle = {"Procedures_Tarvel", "Tutorial_Tarvel", "HowtoUseHelp_Tarvel"};
  int offered = 0;
  for (const QAction* action : menu->actions()) {
    QCOMPARE(action->isEnabled(), !idle.contains(action->objectName()));
    offered += action->isEnabled() ? 1 : 0;
  }
  // The loop alone would pass on an empty menu; the fixed count does not. Enabling or adding an
  // entry means changing this number along with the idle list.
  QCOMPARE(offered, 6);
  QCOMPARE(form->findChild<QAction*>("Contents_Tarvel")->shortcut(), QKeySequence("F1"));
}

void HelpWindowTest::everyPageIsCompiledInAndReachableFromTheContents() {
  const help::Library& library = help::Library::BuiltIn();
  QStringList compiled;
  for (const help::Page& page : library.Pages()) {
    compiled.append(page.file);
    QVERIFY2(!page.title.isEmpty(), qPrintable(page.file));
    QVERIFY2(!page.keywords.isEmpty(), qPrintable(page.file));
    QVERIFY2(page.sections.size() >= 2, qPrintable(page.file));
  }
  // Compares order as well as content, so the library must list its pages by file name, as kPages
  // does.
  QCOMPARE(compiled, kPages);
  // A page written but not listed in the build would be missing from the program.
  const QStringList sources =
      QDir(TARVEL_SOURCE_DIR "/app/help").entryList({"*.html"}, QDir::Files, QDir::Name);
  QCOMPARE(sources, kPages);

  const help::Page* contents = library.Find(help::kContentsPage);
  QVERIFY(contents);
  // The contents page must link directly to each other page and to the generated index; a page
  // reached only through a third one fails here.
  for (const QString& file : kPages + QStringList{help::kIndexPage}) {
    if (file != help::kContentsPage) {
      QVERIFY2(contents->links.contains(help::PageUrl(file)), qPrintable(file));
    }
  }
}

void HelpWindowTest::everyLinkAndKeywordLeadsToAPageAndAnchor() {
  const help::Library& library = help::Library::BuiltIn();
  // The check itself tells a missing page or anchor from a present one.
  QVERIFY(library.Resolves(help::PageUrl("controls.html#reset")));
  QVERIFY(!library.Resolves(help::PageUrl("controls.html#no-such-section")));
  QVERIFY(!library.Resolves(help::PageUrl("no-such-page.html")));
  // The file name is that of a real page, so this shows that the whole address counts and not just
  // its last part.
  QVERIFY(!library.Resolves(QUrl("https://example.org/controls.html")));

  int links = 0;
  for (const QString& file : kPages + QStringList{help::kIndexPage}) {
    const help::Page* page = library.Find(file);
    QVERIFY2(page, qPrintable(file));
    for (const QUrl& link : page->links) {
      QVERIFY2(library.Resolves(link), qPrintable(file + " links to " + link.toString()));
      ++links;
    }
    for (const help::IndexEntry& keyword : page->keywords) {
      QVERIFY2(library.Resolves(keyword.target),
               qPrintable(file + ": keyword " + keyword.term + " " + keyword.target.toString()));
    }
    for (const help::Section& section : page->sections) {
      QVERIFY2(library.Resolves(section.Url()), qPrintable(section.Url().toString()));
    }
    // An anchor named twice would leave one of its sections unreachable.
    QStringList anchors = page->anchors;
    // Works on a copy: with anchors a, b, a the copy shrinks to two while the page still has
    // three, and the sizes differ.
    anchors.removeDuplicates();
    QCOMPARE(anchors.size(), page->anchors.size());
  }
  // Guards against a library that reads no links, for which the loops above would pass without
  // checking anything.
  QVERIFY(links > 50);
}

void HelpWindowTest::clickedLinksAreFollowedAndBackReturns() {
  auto form = FormWithHelp();
  Trigger(*form, "Contents_Tarvel");
  HelpWindow* help = OpenedHelp(*form);
  QVERIFY(help);
  QTextBrowser* browser = help->Browser();
  QVERIFY(ClickLink(browser, "controls.html"));
  QTRY_COMPARE(browser->source(), help::PageUrl("controls.html"));
  QCOMPARE(browser->documentTitle(), QString("The controls"));
  QCOMPARE(help->windowTitle(), QString("Help: The controls"));
  // A link to a section of another page.
  QVERIFY(ClickLink(browser, "overview.html#tables"));
  QTRY_COMPARE(browser->source(), help::PageUrl("overview.html#tables"));
  // A scrolled page shows that the anchor was followed too, not just the page opened.
  QVERIFY(browser->verticalScrollBar()->value() > 0);

  auto* back = help->findChild<QAction*>("HelpBack_Tarvel");
  QVERIFY(back && back->isEnabled());
  back->trigger();
  QCOMPARE(browser->source(), help::PageUrl("controls.html"));
  back->trigger();
  QCOMPARE(browser->source(), help::PageUrl(help::kContentsPage));
  // The history was contents, controls, overview, so two steps back use it up. Opening the help
  // from the menu must leave nothing before the contents page.
  QVERIFY(!back->isEnabled());
}

void HelpWindowTest::searchListsTheSectionsContainingEveryWord_data() {
  QTest::addColumn<QString>("query");
  QTest::addColumn<QString>("section");  // a section that must be found
  // False leaves the section's place unchecked; it may still turn out to be first.
  QTest::addColumn<bool>("first");       // and be listed first, its heading matching
  QTest::newRow("heading") << "Birkhoff"
                           << "boundary-map.html#coordinates" << true;
  QTest::newRow("any case") << "bIRKHOFF"
                            << "boundary-map.html#coordinates" << true;
  QTest::newRow("heading before text") << "reset"
                                       << "controls.html#reset" << true;
  QTest::newRow("words anywhere in the section") << "opening bouncing"
                                                 << "table-files.html#walls" << false;
  QTest::newRow("option") << "--jobs"
                          << "orbit-tool.html#options" << false;
  QTest::newRow("start of a word") << "HOLE"
                                   << "table-files.html#walls" << false;
  QTest::newRow("text before the first section") << "interactive simulator"
                                                 << "overview.html" << false;
  QTest::newRow("classes of periodic orbits") << "monodromy hyperbolic"
                                              << "periodic-orbits.html#classes" << false;
  QTest::newRow("Kac's lemma") << "Kac"
                               << "escape-statistics.html#kac" << true;
}

void HelpWindowTest::searchListsTheSectionsContainingEveryWord() {
  QFETCH(QString, query);
  QFETCH(QString, section);
  QFETCH(bool, first);
  auto form = FormWithHelp();
  Trigger(*form, "SearchforHelpOn_Tarvel");
  HelpWindow* help = OpenedHelp(*form);
  QVERIFY(help);
  QTRY_VERIFY(help->SearchField()->hasFocus());
  // The list is read straight after typing, without Return, so the search has to follow the
  // keystrokes.
  QTest::keyClicks(help->SearchField(), query);
  const QStringList found = ResultUrls(help->Results());
  QVERIFY2(found.contains(help::PageUrl(section).toString()), qPrintable(found.join(' ')));
  if (first) {
    QCOMPARE(found.first(), help::PageUrl(section).toString());
  }
  // Every section listed holds every word.
  const QStringList words = query.split(' ');
  // The words are looked for in the text alone, so a section found by its heading must hold them
  // in its text as well.
  for (const help::Section& s : help::Library::BuiltIn().Search(query)) {
    for (const QString& word : words) {
      QVERIFY(s.text.contains(word, Qt::CaseInsensitive));
    }
  }
  // Equal counts tie the list in the window to the library search just checked.
  QCOMPARE(help::Library::BuiltIn().Search(query).size(), found.size());

  // Clicking a listed section opens it.
  const int row = int(found.indexOf(help::PageUrl(section).toString()));
  QListWidgetItem* item = help->Results()->item(row);
  // An item scrolled out of view has a rectangle outside the viewport, where the click would miss
  // it.
  help->Results()->scrollToItem(item);
  QTest::mouseClick(help->Results()->viewport(), Qt::LeftButton, {},
                    help->Results()->visualItemRect(item).center());
  QCOMPARE(help->Browser()->source(), help::PageUrl(section));
}

void HelpWindowTest::searchForANonsenseWordFindsNothing() {
  auto form = FormWithHelp();
  Trigger(*form, "SearchforHelpOn_Tarvel");
  HelpWindow* help = OpenedHelp(*form);
  QVERIFY(help);
  QTest::keyClicks(help->SearchField(), "billiard");
  QVERIFY(help->Results()->count() > 3);
  // One word that no page holds empties the list, however common the others.
  QTest::keyClicks(help->SearchField(), " qzxvwk");
  QCOMPARE(help->Results()->count(), 0);
  QCOMPARE(help->findChild<QLabel*>("HelpResultCount_Tarvel")->text(),
           QString("No section contains every word."));
  // With no section to open, Return has to leave the shown page alone.
  const QUrl shown = help->Browser()->source();
  QTest::keyClick(help->SearchField(), Qt::Key_Return);
  QCOMPARE(help->Browser()->source(), shown);
  // A query of blanks has no words, and "contains every word" would then hold for every section;
  // the result must be empty instead.
  QVERIFY(help::Library::BuiltIn().Search("   ").isEmpty());
}

void HelpWindowTest::returnInTheSearchFieldOpensTheFirstSection() {
  auto form = FormWithHelp();
  Trigger(*form, "SearchforHelpOn_Tarvel");
  HelpWindow* help = OpenedHelp(*form);
  QVERIFY(help);
  QTest::keyClicks(help->SearchField(), "session files");
  QVERIFY(help->Results()->count() > 0);
  QTest::keyClick(help->SearchField(), Qt::Key_Return);
  // The address has no anchor because the first result is the part of the page before its first
  // anchored heading.
  QCOMPARE(help->Browser()->source(), help::PageUrl("session-files.html"));
  QCOMPARE(help->Browser()->documentTitle(), QString("Session files"));
}

void HelpWindowTest::indexListsTheKeywordsAlphabeticallyAndItsLinksWork() {
  const QList<help::IndexEntry> index = help::Library::BuiltIn().Index();
  int keywords = 0;
  for (const help::Page& page : help::Library::BuiltIn().Pages()) {
    keywords += int(page.keywords.size());
  }
  // One entry for each keyword of each page: a term used by two pages appears twice and is not
  // merged.
  QCOMPARE(index.size(), keywords);
  // Terms that start with a letter are in alphabetical order, ignoring case.
  QStringList worded;
  for (const help::IndexEntry& entry : index) {
    // Terms such as "--cherry" are filed under their first letter, so a plain comparison would
    // find them out of order. They are left out here and covered by the test with its own pages.
    if (entry.term.front().isLetter()) {
      worded.append(entry.term);
    }
  }
  QVERIFY(worded.size() > 100);
  for (qsizetype i = 1; i < worded.size(); ++i) {
    // Equal neighbours are allowed, since two pages may share a term.
    QVERIFY2(worded[i - 1].compare(worded[i], Qt::CaseInsensitive) <= 0,
             qPrintable(worded[i - 1] + " before " + worded[i]));
  }
  const auto birkhoff = std::find_if(index.begin(), index.end(), [](const help::IndexEntry& e) {
    return e.term == "Birkhoff coordinates";
  });
  QVERIFY(birkhoff != index.end());
  QCOMPARE(birkhoff->target, help::PageUrl("boundary-map.html#coordinates"));

  auto form = FormWithHelp();
  Trigger(*form, "Index_Tarvel");
  HelpWindow* help = OpenedHelp(*form);
  QVERIFY(help);
  QTextBrowser* browser = help->Browser();
  // Every keyword is a link on the index page, after one link a letter.
  const help::Page* shown = help::Library::BuiltIn().Find(help::kIndexPage);
  QVERIFY(shown);
  // Strictly more links than keywords, the surplus being the letter links.
  QVERIFY(shown->links.size() > index.size());
  QVERIFY(browser->toPlainText().contains("Birkhoff coordinates"));
  // A letter scrolls to its group.
  QCOMPARE(browser->verticalScrollBar()->value(), 0);
  QVERIFY(ClickLink(browser, "#letter-w"));
  QTRY_COMPARE(browser->source(), help::PageUrl("keyword-index.html#letter-w"));
  QVERIFY(browser->verticalScrollBar()->value() > 0);
  // Several keywords may share this target; the first one on the page is clicked.
  QVERIFY(ClickLink(browser, "commands.html#window"));
  QTRY_COMPARE(browser->source(), help::PageUrl("commands.html#window"));
  QCOMPARE(browser->documentTitle(), QString("Menu commands"));
}

void HelpWindowTest::libraryReadsKeywordsSectionsAndAnchorsOfItsPages() {
  QTemporaryDir dir;
  QVERIFY(dir.isValid());
  WritePage(
      QDir(dir.path()), "a.html",
      "<html><head><title>Alpha page</title>"
      "<meta name=\"keywords\" content=\"zebra; apple#fruit; Mango &amp; lime#fruit; --cherry\">"
      "</head><body><h1>Alpha page</h1><p>Intro about crossings.</p>"
      "<h2 id=\"fruit\">Fruit</h2><p>Pears and <a href=\"b.html#deep\">deeper</a>.</p>"
      "<h3>Unanchored heading</h3><p>Still fruit: quinces.</p>"
      "<h2 id=\"crossings\">Crossings</h2><p>Roads.</p></body></html>");
  WritePage(QDir(dir.path()), "b.html",
            "<html><head><title>Beta</title><meta name=\"keywords\" content=\"Banana\"></head>"
            "<body><h1>Beta</h1><h2 id=\"deep\">Deep</h2><p>Crossings of roads; quinces.</p>"
            "<p><a href=\"a.html#missing\">broken</a></p></body></html>");
  WritePage(QDir(dir.path()), "notes.txt", "not a page");
  const help::Library library(dir.path());

  // Neither the text file nor the generated index counts as a page here, though Find returns the
  // index below.
  QCOMPARE(library.Pages().size(), 2);
  const help::Page* a = library.Find("a.html");
  QVERIFY(a);
  QCOMPARE(a->title, QString("Alpha page"));
  QCOMPARE(a->anchors, (QStringList{"fruit", "crossings"}));
  QCOMPARE(a->links, (QList<QUrl>{help::PageUrl("b.html#deep")}));
  // A heading without an id stays inside the section before it.
  QCOMPARE(a->sections.size(), 3);
  QCOMPARE(a->sections[0].heading, QString("Alpha page"));
  QVERIFY(a->sections[0].anchor.isEmpty());
  QCOMPARE(a->sections[1].heading, QString("Fruit"));
  QVERIFY(a->sections[1].text.contains("quinces"));
  QVERIFY(!a->sections[2].text.contains("quinces"));

  // Keywords: entities decoded, "#anchor" leads to the section; sorted ignoring case and the
  // signs before the first letter.
  QStringList terms;
  QStringList targets;
  for (const help::IndexEntry& entry : library.Index()) {
    terms.append(entry.term);
    // The addresses start with qrc:/help/ even though these pages come from a temporary folder.
    targets.append(entry.target.toString());
  }
  QCOMPARE(terms, (QStringList{"apple", "Banana", "--cherry", "Mango & lime", "zebra"}));
  QCOMPARE(targets, (QStringList{"qrc:/help/a.html#fruit", "qrc:/help/b.html", "qrc:/help/a.html",
                                 "qrc:/help/a.html#fruit", "qrc:/help/a.html"}));
  const help::Page* index = library.Find(help::kIndexPage);
  QVERIFY(index);
  // Only letters that have a term get a group, and "--cherry" supplies the one for c.
  QCOMPARE(index->anchors,
           (QStringList{"letter-a", "letter-b", "letter-c", "letter-m", "letter-z"}));

  // Search: heading matches first, then text matches in page order.
  QStringList found;
  for (const help::Section& s : library.Search("CROSSINGS")) {
    found.append(s.Url().toString());
  }
  // The section headed "Crossings" comes first although it stands last on its page; the intro of
  // a.html and then b.html#deep follow as text matches.
  QCOMPARE(found, (QStringList{"qrc:/help/a.html#crossings", "qrc:/help/a.html",
                               "qrc:/help/b.html#deep"}));
  // Both words must be in one section: in a.html "quinces" is under Fruit and "Roads" under
  // Crossings, so only b.html#deep qualifies.
  QCOMPARE(library.Search("quinces roads").size(), 1);
  // Words match where a word begins: "rossings" is inside words only.
  QVERIFY(library.Search("rossings").isEmpty());
  QCOMPARE(library.Search("cross").size(), 3);

  QVERIFY(library.Resolves(help::PageUrl("b.html#deep")));
  // Page a.html exists and b.html links to this anchor, but no element carries it.
  QVERIFY(!library.Resolves(help::PageUrl("a.html#missing")));
  QVERIFY(!library.Resolves(help::PageUrl("notes.txt")));
}

void HelpWindowTest::aboutShowsTheVersionTheQtAndTheLicence() {
  auto form = ShownForm();
  QVERIFY(form);
  Trigger(*form, "About_Tarvel");
  QMessageBox* box = nullptr;
  // The assignment sits inside the retried condition, so the lookup is repeated until the box
  // exists and the pointer is then set for the checks below.
  QTRY_VERIFY((box = form->findChild<QMessageBox*>("AboutBox_Tarvel")) != nullptr);
  QTRY_VERIFY(box->isVisible());
  // The window's own box is replaced, not shown as well.
  QCOMPARE(form->findChildren<QMessageBox*>().size(), 1);
  const QString text = box->text();
  QVERIFY(text.startsWith("<b>Tarvel</b>"));
  // The comma ends the number, so an expected 1.2 does not match a box that says 1.2.5.
  QVERIFY2(text.contains(QString("Version %1,").arg(TARVEL_EXPECTED_VERSION)), qPrintable(text));
  // QT_VERSION_STR is fixed when the test is compiled, while qVersion() reports the library loaded
  // at run time; the two can differ, so the box must name both.
  QVERIFY(text.contains(QString("built with Qt %1").arg(QT_VERSION_STR)));
  QVERIFY(text.contains(QString("running on Qt %1").arg(qVersion())));
  QVERIFY(text.contains("MIT licence"));
  box->close();
  // Closing must delete the box, not just hide it, so the pointer is not used after this.
  QTRY_VERIFY(form->findChild<QMessageBox*>("AboutBox_Tarvel") == nullptr);

  QFile licence(TARVEL_SOURCE_DIR "/LICENSE");
  QVERIFY(licence.open(QIODevice::ReadOnly));
  const QByteArray terms = licence.readAll();
  QVERIFY(terms.startsWith("MIT License"));
  QVERIFY(terms.contains("Copyright (c) The Tarvel developers"));
}

void HelpWindowTest::helpWindowClosesWithTheMainWindow() {
  auto form = FormWithHelp();
  Trigger(*form, "Contents_Tarvel");
  // A QPointer turns null when its object is destroyed, which lets the check below ask about the
  // window without touching freed memory.
  QPointer<HelpWindow> help = OpenedHelp(*form);
  QVERIFY(help);
  form.reset();
  // No events run between the reset and this check, so the help window has to be destroyed
  // together with the main window and not by a deferred delete.
  QVERIFY(help.isNull());
}

// Supplies main() with an application object for the widgets. The include after it brings in the
// meta-object code, needed because the Q_OBJECT class is defined in a source file.
QTEST_MAIN(HelpWindowTest)
#include "help_window_test.moc"
