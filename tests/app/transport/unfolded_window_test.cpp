// Window > Unfolded Orbit...: the orbit of a Lorentz gas across its lattice, followed as it goes,
// with zoom.
#include <QAction>
#include <QComboBox>
#include <QWheelEvent>
#include <QtTest>

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "app/transport/unfolded_window.h"
#include "model/tables/table_choice.h"
#include "window_fixture.h"

class UnfoldedWindowTest : public QObject {
  Q_OBJECT

 private slots:
  void showsTheOrbitWanderingOverManyCells();
  void theWheelZoomsAboutThePointer();
};

namespace {

UnfoldedPicture* OpenUnfolded(TForm_Tarvel& form) {
  auto* entry = form.findChild<QAction*>("Unfolded_Tarvel");
  if (entry == nullptr || !entry->isEnabled()) {
    return nullptr;
  }
  entry->trigger();
  QCoreApplication::processEvents();
  return form.findChild<UnfoldedPicture*>("UnfoldedPicture");
}

void StartLorentz(TForm_Tarvel& form) {
  form.ComboBox_SBMKind->setCurrentIndex(
      static_cast<int>(*FindTableChoice("lorentz-square-infinite")));
  Enter(form.Edit_SBMPosx, Shown(0.45));
  Enter(form.Edit_SBMPosy, Shown(-0.45));
}

void Steps(TForm_Tarvel& form, int steps) {
  for (int k = 0; k < steps; ++k) {
    Click(form.Button_SBMStep);
  }
}

// Black pixels in the picture, and the width in pixels of the box that holds them.
std::pair<int, int> InkOf(const QImage& picture) {
  int black = 0;
  int left = picture.width();
  int right = -1;
  for (int y = 0; y < picture.height(); ++y) {
    for (int x = 0; x < picture.width(); ++x) {
      if (picture.pixel(x, y) == qRgb(0, 0, 0)) {
        ++black;
        left = std::min(left, x);
        right = std::max(right, x);
      }
    }
  }
  return {black, right - left};
}

}  // namespace

void UnfoldedWindowTest::showsTheOrbitWanderingOverManyCells() {
  auto form = ShownForm();
  QVERIFY(form);
  StartLorentz(*form);
  Steps(*form, 60);
  const LatticeCell cell = form->Document().Orbit().Cell();
  QVERIFY(std::abs(cell.x) + std::abs(cell.y) >= 2);
  UnfoldedPicture* picture = OpenUnfolded(*form);
  QVERIFY(picture);
  // One point for the start and one for each step, the last where the particle is, unfolded.
  QCOMPARE(picture->Path().size(), std::size_t{61});
  const Point2 now =
      Unfolded(form->model.table->Lattice(), cell, {form->model.current.x, form->model.current.y});
  QCOMPARE(picture->Path().back().x, now.x);
  QCOMPARE(picture->Path().back().y, now.y);
  // The path spans more than a cell of the picture.
  const auto [black, span] = InkOf(picture->Picture());
  QVERIFY(black > 100);
  QVERIFY2(span > 1.5 * picture->Scale(), qPrintable(QString::number(span)));
  // It follows the orbit: more steps, more path.
  Steps(*form, 20);
  picture->Refresh();
  QCOMPARE(picture->Path().size(), std::size_t{81});
}

void UnfoldedWindowTest::theWheelZoomsAboutThePointer() {
  auto form = ShownForm();
  QVERIFY(form);
  StartLorentz(*form);
  Steps(*form, 40);
  UnfoldedPicture* picture = OpenUnfolded(*form);
  QVERIFY(picture);
  const double scale = picture->Scale();
  const QPointF at(picture->width() / 3.0, picture->height() / 4.0);
  const Point2 start = picture->Path().front();
  const QPointF before = picture->ScreenOf(start);
  QWheelEvent wheel(at, picture->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
  QCoreApplication::sendEvent(picture, &wheel);
  QCOMPARE(picture->Scale(), scale * 1.25);
  // The point under the pointer stays; the others move away from it by the factor.
  const QPointF after = picture->ScreenOf(start);
  QVERIFY(std::abs((after.x() - at.x()) - 1.25 * (before.x() - at.x())) < 1e-6);
  QVERIFY(std::abs((after.y() - at.y()) - 1.25 * (before.y() - at.y())) < 1e-6);
  QVERIFY(InkOf(picture->Picture()).first > 50);
}

QTEST_MAIN(UnfoldedWindowTest)
#include "unfolded_window_test.moc"
