/*
 * Checks the main window of a Qt billiard program: first what a newly built form holds (defaults,
 * control geometry, menus), then how it reacts to keys, clicks, menu entries and direct handler
 * calls. Tests about construction alone build the form on the stack and never show it; those that
 * need focus, layout or drawing get a visible form from ShownForm(). A test that needs a form
 * makes its own, so changes to the model do not reach the next test. Expectations on the tables
 * come from TableCatalogue, TableNames and ChosenTable, so the combo box, the model and the
 * catalogue have to agree by index.
 */
#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QTabWidget>
#include <QTimer>
#include <QtTest>

#include "model/tables/table_catalogue.h"
#include "model/tables/table_choice.h"
#include "runtime/exceptions.h"
#include "runtime/numbers.h"
#include "window_fixture.h"

// Qt Test runs the private slots as tests in the order they are declared. A slot whose name ends
// in _data is not a test itself: it supplies the rows for the slot of the same name without the
// suffix, so the two must be renamed together.
class FormStartupTest : public QObject {
  Q_OBJECT

 private slots:
  void constructionShowsTheDefaultsAndDrawsNothing();
  void controlsHaveTheirNamesCaptionsAndPlaces_data();
  void controlsHaveTheirNamesCaptionsAndPlaces();
  void labelsStartWhereTheyShouldAndShowTheirWholeCaption();
  void tabOrderRunsThroughTheControls();
  void comboBoxIsEditableAndNeverAddsTypedText();
  void controlPanelScrollsWhenTheWindowIsSmall();
  void mainMenuHasItsEntries();
  void shortcutsStayWithTheEdits();
  void exitClosesTheWindow();
  void aboutNamesTheProgram();
  void tableChoiceTakesTheWallsOnly();
  void resetRestoresInitialAndShowsIt();
  void resetWithoutSenderDrawsNothing();
  void editsUseTheLocaleSeparator();
  void exceptionInAHandlerReachesTheDisplayAndTheLoopGoesOn();
  void exceptionOfAnotherKindShowsAnEmptyMessage();
};

// The form is built but not shown, so these are the values the constructor alone leaves behind.
// The edits, the combo box and the model are checked side by side because each holds its own copy
// of the starting state.
void FormStartupTest::constructionShowsTheDefaultsAndDrawsNothing() {
  TForm_Tarvel form;
  QCOMPARE(form.windowTitle(), QString("Tarvel"));
  QCOMPARE(form.pos(), QPoint(192, 113));
  QCOMPARE(form.size(), QSize(640, 480));
  QCOMPARE(form.Edit_SBMRadius->text(), QString("0"));
  QCOMPARE(form.Edit_SBMPosx->text(), QString("0.5"));
  QCOMPARE(form.Edit_SBMPosy->text(), QString("0.5"));
  QCOMPARE(form.Edit_SBMVelx->text(), QString("0.1"));
  QCOMPARE(form.Edit_SBMVely->text(), QString("0.05"));
  QCOMPARE(form.Edit_SBMWait->text(), QString("10"));
  QCOMPARE(form.Button_SBMAnim->text(), QString("Active"));
  QCOMPARE(form.ComboBox_SBMKind->currentText(), QString("Sinai"));
  QCOMPARE(form.ComboBox_SBMKind->currentIndex(), 0);
  QVERIFY(!form.Timer_SBM->isActive());
  // The timer already has the interval that the wait edit shows, although it is not running yet.
  QCOMPARE(form.Timer_SBM->interval(), 10);
  // The walls must be those of the catalogue entry with the combo box's index, here 0.
  QCOMPARE(form.model.walls, TableCatalogue[0].walls);
  QCOMPARE(form.model.wallCount, 5);
  QVERIFY(form.model.current == form.model.initial);
  // The order is position x, position y, velocity x, velocity y, the same values as in the four
  // edits above.
  QVERIFY(form.model.initial == (ParticleState{0.5, 0.5, 0.1, 0.05}));
  QCOMPARE(form.view.image, form.Image_SBM);
  // Nothing is drawn before the drawing panel first gets its size.
  QVERIFY(form.Image_SBM->Picture().isNull());
  // The off-screen bitmap is likewise missing until there is a size to create it for.
  QVERIFY(form.bitmap.isNull());
  // Screen coordinates are still zero here, since no drawing has mapped the particle yet.
  QCOMPARE(form.model.screenPosition.x, 0.0);
  QCOMPARE(form.model.screenHandle.y, 0.0);
}

// One row for each control: object name, the text it shows at start, and its rectangle relative to
// the control panel. A failure is reported under the row's short name.
void FormStartupTest::controlsHaveTheirNamesCaptionsAndPlaces_data() {
  QTest::addColumn<QString>("name");
  QTest::addColumn<QString>("caption");
  QTest::addColumn<QRect>("geometry");
  QTest::newRow("anim") << "Button_SBMAnim"
                        << "Active" << QRect(0, 0, 75, 25);
  QTest::newRow("reset") << "Button_SBMReset"
                         << "Reset" << QRect(80, 0, 75, 25);
  QTest::newRow("step") << "Button_SBMStep"
                        << "Step" << QRect(0, 28, 75, 25);
  QTest::newRow("kind") << "ComboBox_SBMKind"
                        << "Sinai" << QRect(80, 80, 101, 20);
  QTest::newRow("radius") << "Edit_SBMRadius"
                          << "0" << QRect(80, 128, 101, 20);
  QTest::newRow("posx") << "Edit_SBMPosx"
                        << "0.5" << QRect(80, 176, 101, 20);
  QTest::newRow("posy") << "Edit_SBMPosy"
                        << "0.5" << QRect(80, 200, 101, 20);
  QTest::newRow("velx") << "Edit_SBMVelx"
                        << "0.1" << QRect(80, 224, 101, 20);
  QTest::newRow("vely") << "Edit_SBMVely"
                        << "0.05" << QRect(80, 248, 101, 20);
  QTest::newRow("wait") << "Edit_SBMWait"
                        << "10" << QRect(80, 296, 101, 20);
}

// Runs once for each row, with a new form each time. The lookup goes by object name, so renaming a
// control breaks its row even if its place is unchanged.
void FormStartupTest::controlsHaveTheirNamesCaptionsAndPlaces() {
  QFETCH(QString, name);
  QFETCH(QString, caption);
  QFETCH(QRect, geometry);
  TForm_Tarvel form;
  QWidget* control = form.findChild<QWidget*>(name);
  QVERIFY(control);
  // geometry() is relative to the parent, so the rectangles mean something only once the parent is
  // known to be the control panel.
  QCOMPARE(control->parentWidget(), form.Panel_SBMControl);
  QCOMPARE(control->geometry(), geometry);
  if (auto* button = qobject_cast<QPushButton*>(control)) {
    QCOMPARE(button->text(), caption);
  } else if (auto* edit = qobject_cast<QLineEdit*>(control)) {
    QCOMPARE(edit->text(), caption);
  } else {
    // Whatever is neither a button nor a line edit is taken to be a combo box. A row for another
    // kind of control needs its own branch, as the cast would give null here.
    QCOMPARE(qobject_cast<QComboBox*>(control)->currentText(), caption);
  }
}

// Labels are checked by bounds rather than by exact rectangles, because the size a caption needs
// depends on the font in use.
void FormStartupTest::labelsStartWhereTheyShouldAndShowTheirWholeCaption() {
  struct Expected {
    const char* name;
    const char* caption;
    QPoint centre;  // of the nominal box
  };
  const Expected labels[] = {
      {"Label_SBMKind", "billiard model", {42, 90}}, {"Label_SBMRadius", "radius", {23, 138}},
      {"Label_SBMPosx", "position x", {33, 186}},    {"Label_SBMPosy", "position y", {33, 210}},
      {"Label_SBMVelx", "velocity x", {33, 234}},    {"Label_SBMVely", "velocity y", {33, 258}},
      {"Label_SBMWait", "wait", {18, 306}},
  };
  TForm_Tarvel form;
  for (const Expected& e : labels) {
    auto* label = form.findChild<QLabel*>(e.name);
    QVERIFY2(label, e.name);
    QCOMPARE(label->text(), QString(e.caption));
    QCOMPARE(label->x(), 8);
    // One pixel of play covers the integer rounding of QRect::center(): a label at y 80 with
    // height 20 spans rows 80 to 99, so its centre is 89 and not the nominal 90.
    QVERIFY2(std::abs(label->geometry().center().y() - e.centre.y()) <= 1, e.name);
    // The whole caption fits, and the label stays clear of the controls' column.
    QVERIFY2(label->geometry().right() < 80, e.name);
    // A wrapped caption gets taller as the label gets narrower, so its needed height is asked for
    // at the actual width.
    const int needed =
        label->wordWrap() ? label->heightForWidth(label->width()) : label->sizeHint().height();
    QVERIFY2(label->height() >= needed, e.name);
    // A wrapped label may be narrower than its size hint; the height check above already covers
    // it.
    if (!label->wordWrap()) {
      QVERIFY2(label->width() >= label->sizeHint().width(), e.name);
    }
  }
}

// Presses Tab from the first button onwards and expects the focus to visit the controls in the
// order of the array. The form has to be visible and active, or no widget holds the focus.
void FormStartupTest::tabOrderRunsThroughTheControls() {
  auto form = ShownForm();
  QVERIFY(form);
  QWidget* expected[] = {form->Button_SBMAnim,   form->Button_SBMReset, form->Button_SBMStep,
                         form->ComboBox_SBMKind, form->Edit_SBMRadius,  form->Edit_SBMPosx,
                         form->Edit_SBMPosy,     form->Edit_SBMVelx,    form->Edit_SBMVely,
                         form->Edit_SBMWait};
  form->activateWindow();
  // Only the first control is given the focus directly; the others must receive it from the Tab
  // key.
  expected[0]->setFocus(Qt::TabFocusReason);
  for (QWidget* control : expected) {
    // An editable combo box gives the focus to its own line edit.
    QTRY_VERIFY(control->isAncestorOf(QApplication::focusWidget()) ||
                QApplication::focusWidget() == control);
    // The key goes to the widget that really has the focus, which for the combo box is its inner
    // line edit.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  }
}

void FormStartupTest::comboBoxIsEditableAndNeverAddsTypedText() {
  auto form = ShownForm();
  QVERIFY(form);
  QComboBox* combo = form->ComboBox_SBMKind;
  QVERIFY(combo->isEditable());
  // The seven built-in tables first, then the shipped tables by their own names.
  const int items = static_cast<int>(TableChoiceCount());
  // The count is written out so that a table added or dropped is noticed: indexes 0 to 6 are built
  // in, 7 to 17 are shipped.
  QCOMPARE(items, 7 + 11);
  QCOMPARE(combo->count(), items);
  for (int i = 0; i < 7; ++i) {
    QCOMPARE(combo->itemText(i), QString(TableNames[i]));
  }
  for (int i = 7; i < items; ++i) {
    QCOMPARE(combo->itemText(i), QString::fromStdString(ChosenTable(i).Name()));
  }
  // With everything selected, the typed word replaces the current name instead of being added to
  // it. Return would then insert it as a new item under an editable combo box's default policy.
  combo->lineEdit()->selectAll();
  QTest::keyClicks(combo->lineEdit(), "Billiard");
  QTest::keyClick(combo->lineEdit(), Qt::Key_Return);
  QCOMPARE(combo->count(), items);
  // The confirmed text also leaves the model on the first table.
  QCOMPARE(form->model.walls, TableCatalogue[0].walls);
}

void FormStartupTest::controlPanelScrollsWhenTheWindowIsSmall() {
  auto form = ShownForm();
  QVERIFY(form);
  QCOMPARE(form->ScrollBox_SBMControl->width(), 204);
  // At 428 pixels the panel is taller than the whole window after the resize to 250, so it cannot
  // fit without scrolling.
  QCOMPARE(form->Panel_SBMControl->size(), QSize(204, 428));
  form->resize(500, 250);
  // The new size reaches the scroll area through events, so the check is repeated until the layout
  // has caught up. A maximum above 0 means there is something to scroll.
  QTRY_VERIFY(form->ScrollBox_SBMControl->verticalScrollBar()->maximum() > 0);
  // The panel keeps its full size; shrinking it would squeeze the controls out of the places
  // tested above.
  QCOMPARE(form->Panel_SBMControl->size(), QSize(204, 428));
  // The drawing panel and its image take the rest of the page.
  QCOMPARE(form->Image_SBM->geometry(), form->Panel_SBMAnim->rect());
  QCOMPARE(form->Panel_SBMAnim->x(), 204);
}

// The menu entries that have a function; every other entry is disabled.
const QStringList kWorkingEntries = {
    "New_Tarvel",           "Open_Tarvel",           "Save_Tarvel",       "SaveAs_Tarvel",
    "Print_Tarvel",         "PrintSetup_Tarvel",     "Exit_Tarvel",       "Undo_Tarvel",
    "Repeatcommand_Tarvel", "Copy_Tarvel",           "Paste_Tarvel",      "GoTo_Tarvel",
    "NewWindow_Tarvel",     "Show_Tarvel",           "About_Tarvel",      "Contents_Tarvel",
    "Index_Tarvel",         "Commands_Tarvel",       "Keyboard_Tarvel",   "SearchforHelpOn_Tarvel",
    "NewTable_Tarvel",      "TableEditor_Tarvel",    "FitPicture_Tarvel", "AddOrbits_Tarvel",
    "Export_Tarvel",        "PeriodicOrbits_Tarvel", "Unfolded_Tarvel",
};

// Compares the whole menu tree with a written table of names, captions and order. An entry added,
// moved or renamed must be changed here too, and in kWorkingEntries if it is enabled.
void FormStartupTest::mainMenuHasItsEntries() {
  TForm_Tarvel form;
  struct MenuEntries {
    const char* name;
    const char* caption;
    QStringList entries;  // name=caption, a separator shows as "-"
  };
  const MenuEntries menus[] = {
      {"File_Tarvel",
       "&File",
       {"New_Tarvel=&New", "NewTable_Tarvel=New &Table", "Open_Tarvel=&Open...",
        "Save_Tarvel=&Save", "SaveAs_Tarvel=Save &As...", "Export_Tarvel=&Export", "N1_Tarvel=-",
        "Print_Tarvel=&Print...", "PrintSetup_Tarvel=P&rint Setup...", "N2_Tarvel=-",
        "Exit_Tarvel=E&xit"}},
      {"Edit_Tarvel",
       "E&dit",
       {"Undo_Tarvel=&Undo", "Repeatcommand_Tarvel=&Repeat <command>", "N3_Tarvel=-",
        "Cut_Tarvel=Cu&t", "Copy_Tarvel=&Copy", "Paste_Tarvel=&Paste",
        "PasteSpecial_Tarvel=Paste &Special...", "N4_Tarvel=-", "Find_Tarvel=&Find...",
        "Replace_Tarvel=R&eplace...", "GoTo_Tarvel=&Go To...", "FitPicture_Tarvel=F&it",
        "N5_Tarvel=-", "Links_Tarvel=Lin&ks...", "Object_Tarvel=&Object"}},
      {"Window_Tarvel",
       "&Window",
       {"NewWindow_Tarvel=&New Window", "Tile_Tarvel=&Tile", "Cascade_Tarvel=&Cascade",
        "ArrangeAll_Tarvel=&Arrange All", "N6_Tarvel=-", "Hide_Tarvel=&Hide",
        "Show_Tarvel=&Show...", "AddOrbits_Tarvel=Add &Orbits...",
        "TableEditor_Tarvel=Table &Editor...", "Unfolded_Tarvel=&Unfolded Orbit...", "N7_Tarvel=-",
        "PeriodicOrbits_Tarvel=&Periodic Orbits...",
        "EscapeStatistics_Tarvel=E&scape Statistics..."}},
      {"Help_Tarvel",
       "Hel&p",
       {"Contents_Tarvel=&Contents", "Index_Tarvel=&Index", "Commands_Tarvel=Co&mmands",
        "Procedures_Tarvel=&Procedures", "Keyboard_Tarvel=&Keyboard",
        "SearchforHelpOn_Tarvel=&Search for Help On", "Tutorial_Tarvel=&Tutorial",
        "HowtoUseHelp_Tarvel=&How to Use Help", "About_Tarvel=&About..."}},
  };
  const QList<QAction*> top = form.MainMenu_Tarvel->actions();
  // The sizes are checked before the loops, here and for each menu, because both lists are then
  // walked with the same index.
  QCOMPARE(top.size(), 4);
  int entryCount = 0;
  for (int m = 0; m < 4; ++m) {
    QCOMPARE(top[m]->text(), QString(menus[m].caption));
    QMenu* menu = top[m]->menu();
    QVERIFY(menu);
    QCOMPARE(menu->objectName(), QString(menus[m].name));
    const QList<QAction*> actions = menu->actions();
    QCOMPARE(actions.size(), menus[m].entries.size());
    for (int i = 0; i < actions.size(); ++i) {
      // "Open_Tarvel=&Open..." gives the object name and the caption. A caption must not contain
      // "=" itself, since only the first two parts are read.
      const QStringList parts = menus[m].entries[i].split('=');
      QCOMPARE(actions[i]->objectName(), parts[0]);
      if (parts[1] == "-") {
        QVERIFY(actions[i]->isSeparator());
      } else {
        QCOMPARE(actions[i]->text(), parts[1]);
        // Only the entries that do something are offered.
        const bool works = kWorkingEntries.contains(parts[0]);
        // Checked both ways: a listed entry that is disabled fails, and so does an unlisted one
        // that is enabled.
        QCOMPARE(actions[i]->isEnabled(), works);
      }
    }
    entryCount += actions.size();
  }
  // 11 in File, 15 in Edit, 13 in Window and 9 in Help, separators included. The two entries
  // inside the Export submenu are not counted.
  QCOMPARE(entryCount, 48);  // with the four menus themselves, 52 entries

  // File > Export holds the boundary map's exports, both offered.
  QMenu* exports = form.findChild<QMenu*>("Export_Tarvel");
  // The submenu and the entry that opens it share one object name; asking for a QMenu picks the
  // submenu.
  QVERIFY(exports);
  QStringList exportEntries;
  for (const QAction* action : exports->actions()) {
    exportEntries << action->objectName() + "=" + action->text() +
                         (action->isEnabled() ? "" : " (disabled)");
  }
  QCOMPARE(exportEntries, QStringList({"ExportBounces_Tarvel=Orbit's &Bounces as CSV...",
                                       "ExportMapSvg_Tarvel=Boundary &Map as SVG..."}));
  // Fit works anywhere in the window, as the File entries' keys do.
  QCOMPARE(form.findChild<QAction*>("FitPicture_Tarvel")->shortcut(), QKeySequence("Ctrl+0"));
  QCOMPARE(form.findChild<QAction*>("FitPicture_Tarvel")->shortcutContext(), Qt::WindowShortcut);

  const std::pair<const char*, QKeySequence> shortcuts[] = {
      {"Undo_Tarvel", QKeySequence("Ctrl+Z")},
      {"Cut_Tarvel", QKeySequence("Ctrl+X")},
      {"Copy_Tarvel", QKeySequence("Ctrl+C")},
      {"Paste_Tarvel", QKeySequence("Ctrl+V")},
  };
  // With the widget context these keys do not fire across the window, so a focused edit handles
  // undo, cut, copy and paste itself. shortcutsStayWithTheEdits tests the effect.
  for (const auto& [name, keys] : shortcuts) {
    QCOMPARE(form.findChild<QAction*>(name)->shortcut(), keys);
    QCOMPARE(form.findChild<QAction*>(name)->shortcutContext(), Qt::WidgetShortcut);
  }
  // The File entries' usual keys, anywhere in the window: no edit takes them.
  const std::pair<const char*, QKeySequence> fileKeys[] = {
      {"New_Tarvel", QKeySequence("Ctrl+N")},   {"Open_Tarvel", QKeySequence("Ctrl+O")},
      {"Save_Tarvel", QKeySequence("Ctrl+S")},  {"SaveAs_Tarvel", QKeySequence("Ctrl+Shift+S")},
      {"Print_Tarvel", QKeySequence("Ctrl+P")},
  };
  for (const auto& [name, keys] : fileKeys) {
    QCOMPARE(form.findChild<QAction*>(name)->shortcut(), keys);
    QCOMPARE(form.findChild<QAction*>(name)->shortcutContext(), Qt::WindowShortcut);
  }
  // No two entries share their keys.
  QSet<QString> taken;
  // The search is recursive, so submenu entries are included. Actions without a key are skipped,
  // or their empty strings would count as duplicates.
  for (const QAction* action : form.findChildren<QAction*>()) {
    if (!action->shortcut().isEmpty()) {
      const QString keys = action->shortcut().toString();
      QVERIFY2(!taken.contains(keys), qPrintable(keys));
      taken.insert(keys);
    }
  }
}

// Sends the editing keys to a focused line edit and checks that its text changes, which would fail
// if the Edit menu's entries took the keys.
void FormStartupTest::shortcutsStayWithTheEdits() {
  auto form = ShownForm();
  QVERIFY(form);
  QLineEdit* edit = form->Edit_SBMPosx;
  edit->setFocus();
  QTRY_VERIFY(edit->hasFocus());
  edit->clear();
  QTest::keyClicks(edit, "0.25");
  QTest::keyClick(edit, Qt::Key_Z, Qt::ControlModifier);
  // How much one undo removes is left to QLineEdit, so the test asks only that the text has
  // changed.
  QVERIFY(edit->text() != "0.25");  // the edit undid its typing

  edit->setText("123");
  edit->selectAll();
  QTest::keyClick(edit, Qt::Key_X, Qt::ControlModifier);
  QCOMPARE(edit->text(), QString());
  QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
  QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
  // The cut left the edit empty and "123" on the clipboard; two pastes make six characters.
  QCOMPARE(edit->text(), QString("123123"));
  edit->selectAll();
  QTest::keyClick(edit, Qt::Key_C, Qt::ControlModifier);
  // Moving the cursor drops the selection. Otherwise the paste would replace the six selected
  // characters with themselves, and the text would not grow to twelve.
  edit->setCursorPosition(0);
  QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
  QCOMPARE(edit->text(), QString("123123123123"));
}

void FormStartupTest::exitClosesTheWindow() {
  auto form = ShownForm();
  QVERIFY(form);
  form->findChild<QAction*>("Exit_Tarvel")->trigger();
  QTRY_VERIFY(!form->isVisible());
}

void FormStartupTest::aboutNamesTheProgram() {
  auto form = ShownForm();
  QVERIFY(form);
  // trigger() has to return while the box is open, because the lookup below runs after it in the
  // same thread. A box with a blocking loop of its own would stop the test here.
  form->findChild<QAction*>("About_Tarvel")->trigger();
  QWidget* box = nullptr;
  QTRY_VERIFY((box = form->findChild<QWidget*>("AboutBox_Tarvel")) != nullptr);
  QTRY_VERIFY(box->isVisible());
  QVERIFY(box->findChild<QLabel*>() != nullptr);
  bool named = false;
  // The name may be in whichever label the box uses for it; one match is enough.
  for (QLabel* label : box->findChildren<QLabel*>()) {
    named = named || label->text().contains("Tarvel");
  }
  QVERIFY(named);
  box->close();
}

// Choosing a table must replace the walls and their count and leave radius, current and initial
// state alone. The radius and current state are set to values unlike the defaults, so a reset to
// defaults would show.
void FormStartupTest::tableChoiceTakesTheWallsOnly() {
  auto form = ShownForm();
  QVERIFY(form);
  form->model.radius = 0.05;
  form->model.current = {3, 4, 5, 6};
  const ParticleState initial = form->model.initial;
  // A combo box signals only a change of index. The form starts at 0, so 0 comes last, where it is
  // a real change from 3.
  for (int i : {6, 3, 0}) {
    form->ComboBox_SBMKind->setCurrentIndex(i);
    QCOMPARE(form->model.walls, TableCatalogue[i].walls);
    QCOMPARE(form->model.wallCount, TableCatalogue[i].wallCount);
  }
  QCOMPARE(form->model.radius, 0.05);
  QVERIFY(form->model.current == (ParticleState{3, 4, 5, 6}));
  QVERIFY(form->model.initial == initial);
  // No item selected reads as the first table.
  form->ComboBox_SBMKind->setCurrentIndex(4);
  // Passing through 4 first means the walls of table 0 are not simply left over from the loop,
  // which ended on 0.
  form->ComboBox_SBMKind->setCurrentIndex(-1);
  QCOMPARE(form->model.walls, TableCatalogue[0].walls);
}

void FormStartupTest::resetRestoresInitialAndShowsIt() {
  auto form = ShownForm();
  QVERIFY(form);
  // Current and initial differ in all four values, so the reset has to copy each one. The tiny
  // velocities also test the exponent format, "1E-5" with a capital E and no padding zeros.
  form->model.initial = {0.25, -0.125, 1e-5, -1.5e-7};
  form->model.current = {0.9, 0.9, 1, 1};
  // Text that was never confirmed must be overwritten by the model's value.
  form->Edit_SBMPosx->setText("typed but not confirmed");
  QTest::mouseClick(form->Button_SBMReset, Qt::LeftButton);
  QVERIFY(form->model.current == form->model.initial);
  QCOMPARE(form->Edit_SBMPosx->text(), QString("0.25"));
  QCOMPARE(form->Edit_SBMPosy->text(), QString("-0.125"));
  QCOMPARE(form->Edit_SBMVelx->text(), QString("1E-5"));
  QCOMPARE(form->Edit_SBMVely->text(), QString("-1.5E-7"));
  // The cursor stands at the start, so a long number shows its leading digits.
  QCOMPARE(form->Edit_SBMPosx->cursorPosition(), 0);
  // Redrawn at the reset state: the particle's dot is where (0.25, -0.125) maps.
  QVERIFY(IsBlack(form->Image_SBM->Picture(), int(form->model.screenPosition.x),
                  int(form->model.screenPosition.y)));
  // The 428-pixel picture spans 2.2 units with x = 0 at its middle, 214. For 0.25 that gives 214 +
  // 48.64 = 262.64, so the dot is looked for in pixel column 262.
  QCOMPARE(form->model.screenPosition.x, 214 + 0.25 * 428 / 2.2);
}

// Calls the handlers directly with a null sender. The model and the edits must still be updated,
// while the picture stays as it was.
void FormStartupTest::resetWithoutSenderDrawsNothing() {
  auto form = ShownForm();
  QVERIFY(form);
  // copy() takes separate pixels, so a handler drawing into the picture in place would still show
  // up as a difference.
  const QImage before = form->Image_SBM->Picture().copy();
  form->model.initial = {-0.5, -0.5, 0.1, 0.1};
  form->Button_SBMResetClick(nullptr);
  QVERIFY(form->model.current == form->model.initial);
  QCOMPARE(form->Edit_SBMPosx->text(), QString("-0.5"));
  QCOMPARE(form->Image_SBM->Picture(), before);
  form->ComboBox_SBMKindChange(nullptr);
  QCOMPARE(form->Image_SBM->Picture(), before);
}

void FormStartupTest::editsUseTheLocaleSeparator() {
  // The separator is set outside the form, so it has to be in place before the constructor fills
  // the edits, and it is put back because it outlives the form.
  numbers::SetDecimalSeparator(",");
  {
    TForm_Tarvel form;
    QCOMPARE(form.Edit_SBMPosx->text(), QString("0,5"));
    QCOMPARE(form.Edit_SBMVely->text(), QString("0,05"));
  }
  numbers::SetDecimalSeparator(".");
}

void FormStartupTest::exceptionInAHandlerReachesTheDisplayAndTheLoopGoesOn() {
  // Declared before the form and therefore destroyed after it, so the recorder is still there
  // while the form is torn down.
  ErrorRecorder errors;
  auto form = ShownForm();
  QVERIFY(form);
  form->Edit_SBMPosx->setFocus();
  form->Edit_SBMPosx->setText("abc");
  QTest::keyClick(form->Edit_SBMPosx, Qt::Key_Return);
  // Exactly one message, saying in Japanese that 'abc' is not a floating-point number: the failed
  // conversion leaves the key handler as an exception and ends up in the error display.
  QCOMPARE(errors.messages, QStringList{"'abc' は浮動小数点数ではありません"});

  // The event loop still runs: a posted call is delivered and a click still works.
  bool delivered = false;
  QTimer::singleShot(0, form.get(), [&] { delivered = true; });
  QTRY_VERIFY(delivered);
  QTest::mouseClick(form->Button_SBMAnim, Qt::LeftButton);
  QCOMPARE(form->Button_SBMAnim->text(), QString("Disable"));
  QTest::mouseClick(form->Button_SBMAnim, Qt::LeftButton);
  // Still the one message from before: neither click complains again about the "abc" left in the
  // edit.
  QCOMPARE(errors.messages.size(), 1);
}

// Needs no form: RunGuarded catches what the callable throws and passes it to the display. An int
// carries no text, so it is reported as an empty message rather than dropped, while EOverflow
// brings its own.
void FormStartupTest::exceptionOfAnotherKindShowsAnEmptyMessage() {
  ErrorRecorder errors;
  RunGuarded([] { throw 42; });
  RunGuarded([] { throw EOverflow(); });
  QCOMPARE(errors.messages, (QStringList{"", "浮動小数点数のオーバーフロー"}));
}

// Supplies main() with a QApplication, which widgets need. The class is declared in a .cpp file,
// so its moc output has to be included at the end, after the declaration.
QTEST_MAIN(FormStartupTest)
#include "form_startup_test.moc"
