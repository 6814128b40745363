// The table view's redraw of an orbit from the simulation's history, on the window's own
// picture: it must give the very pixels, and leave the very screen points, that the ticks did.

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QStringList>
#include <QtTest>
#include <bit>
#include <memory>
#include <vector>

#include "app/errors/error_display.h"
#include "app/picture/widgets.h"
#include "app/window/tarvel_form.h"
#include "model/tables/table_catalogue.h"

namespace {

// The window shown with a drawing panel of the given size, every error collected.
struct ShownWindow {
  QStringList errors;
  error_display::Display previous;
  std::unique_ptr<TForm_Tarvel> form;

  explicit ShownWindow(QSize size) {
    previous = error_display::Replace([this](const QString& m) { errors.append(m); });
    form = std::make_unique<TForm_Tarvel>();
    form->show();
    if (!QTest::qWaitForWindowExposed(form.get())) {
      form.reset();
      return;
    }
    for (int i = 0; i < 5 && form->Panel_SBMAnim->size() != size; ++i) {
      form->resize(form->size() + (size - form->Panel_SBMAnim->size()));
      QTest::qWait(1);
    }
  }
  ~ShownWindow() {
    form.reset();
    error_display::Replace(previous);
  }
  ShownWindow(const ShownWindow&) = delete;
  ShownWindow& operator=(const ShownWindow&) = delete;
};

// What a frame leaves: the picture and the screen points of the particle and its handle.
struct Frame {
  QImage picture;
  Vector2 position;
  Vector2 handle;
};

Frame TakeFrame(const TForm_Tarvel& form) {
  return {form.Image_SBM->Picture().copy(), form.model.screenPosition, form.model.screenHandle};
}

bool SameBits(const Vector2& a, const Vector2& b) {
  return std::bit_cast<std::uint64_t>(a.x) == std::bit_cast<std::uint64_t>(b.x) &&
         std::bit_cast<std::uint64_t>(a.y) == std::bit_cast<std::uint64_t>(b.y);
}

// Which of the frame's parts differ, or an empty text.
QString Difference(const Frame& a, const Frame& b) {
  QString d;
  if (a.picture != b.picture) {
    d += " picture";
  }
  if (!SameBits(a.position, b.position)) {
    d += " position";
  }
  if (!SameBits(a.handle, b.handle)) {
    d += " handle";
  }
  return d;
}

}  // namespace

class TableViewTest : public QObject {
  Q_OBJECT

 private slots:
  void orbitRedrawnFromTheHistoryIsWhatTheTicksDrew_data();
  void orbitRedrawnFromTheHistoryIsWhatTheTicksDrew();
  void orbitOfAStateSetAroundTheSimulationIsARedraw();
};

void TableViewTest::orbitRedrawnFromTheHistoryIsWhatTheTicksDrew_data() {
  QTest::addColumn<int>("table");
  QTest::addColumn<QString>("radius");
  QTest::addColumn<QSize>("size");
  QTest::newRow("Sinai point") << 0 << "0" << QSize(428, 428);
  QTest::newRow("Sinai disc, wide") << 0 << "0.1" << QSize(500, 300);
  QTest::newRow("Stadium point, tall") << 1 << "0" << QSize(301, 451);
  QTest::newRow("Annular point") << 3 << "0" << QSize(428, 428);
  QTest::newRow("NoHoles disc") << 6 << "0.05" << QSize(428, 428);
}

void TableViewTest::orbitRedrawnFromTheHistoryIsWhatTheTicksDrew() {
  QFETCH(int, table);
  QFETCH(QString, radius);
  QFETCH(QSize, size);
  constexpr int kTicks = 40;
  ShownWindow window(size);
  QVERIFY(window.form);
  TForm_Tarvel& form = *window.form;
  QCOMPARE(form.Image_SBM->Picture().size(), size);
  form.ComboBox_SBMKind->setCurrentIndex(table);
  form.Edit_SBMRadius->setText(radius);
  form.Edit_SBMRadiusReturnPressed(form.Edit_SBMRadius);
  // A fresh picture of the particle at the start of the orbit, then a chord per tick.
  form.Button_SBMResetClick(form.Button_SBMReset);
  std::vector<Frame> ticks{TakeFrame(form)};
  for (int i = 0; i < kTicks; ++i) {
    form.Button_SBMStepClick(form.Button_SBMStep);
    ticks.push_back(TakeFrame(form));
  }
  QVERIFY(ticks.back().picture != ticks.front().picture);
  QCOMPARE(form.Document().Orbit().Count(), kTicks);

  form.Drawing().RedrawOrbit(form.model, form.Document().Orbit());
  QCOMPARE(Difference(TakeFrame(form), ticks.back()), QString());

  // Stepped back, the redraw is the picture of fewer ticks, down to none.
  for (int back = 1; back <= kTicks; ++back) {
    QVERIFY(form.Document().Orbit().StepBack());
    if (back % 13 == 0 || back == kTicks) {
      form.Drawing().RedrawOrbit(form.model, form.Document().Orbit());
      QVERIFY2(Difference(TakeFrame(form), ticks[kTicks - back]).isEmpty(),
               qPrintable(QString("%1 back:").arg(back) +
                          Difference(TakeFrame(form), ticks[kTicks - back])));
    }
  }
  // Forward again to the end and on: the ticks go on drawing over the redrawn orbit.
  while (form.Document().Orbit().StepForward()) {
  }
  form.Drawing().RedrawOrbit(form.model, form.Document().Orbit());
  form.Button_SBMStepClick(form.Button_SBMStep);
  const Frame onward = TakeFrame(form);
  form.Button_SBMResetClick(form.Button_SBMReset);
  for (int i = 0; i <= kTicks; ++i) {
    form.Button_SBMStepClick(form.Button_SBMStep);
  }
  QCOMPARE(Difference(TakeFrame(form), onward), QString());
  QVERIFY(window.errors.isEmpty());
}

void TableViewTest::orbitOfAStateSetAroundTheSimulationIsARedraw() {
  ShownWindow window(QSize(428, 428));
  QVERIFY(window.form);
  TForm_Tarvel& form = *window.form;
  for (int i = 0; i < 5; ++i) {
    form.Button_SBMStepClick(form.Button_SBMStep);
  }
  // A state written straight into the model: the history does not lead there.
  form.model.current = {-0.5, 0.4, 0.2, -0.1};
  form.Timer_SBMTimer(form.Edit_SBMPosx);
  const Frame redraw = TakeFrame(form);
  for (int i = 0; i < 3; ++i) {
    form.Button_SBMStepClick(form.Button_SBMStep);
  }
  form.model.current = {-0.5, 0.4, 0.2, -0.1};
  QVERIFY(!form.Document().Orbit().MatchesModel());
  form.Drawing().RedrawOrbit(form.model, form.Document().Orbit());
  QCOMPARE(Difference(TakeFrame(form), redraw), QString());
  QVERIFY(window.errors.isEmpty());
}

QTEST_MAIN(TableViewTest)
#include "table_view_test.moc"
