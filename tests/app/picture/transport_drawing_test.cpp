// The window on tables of transport: periodic walls drawn dashed, diffusive walls in their own
// colour, a crossing's chord ending on the wall crossed, and the cell in the readout.
#include <QComboBox>
#include <QtTest>

#include "app/picture/frame.h"
#include "app/picture/table_view.h"
#include "app/window/live_readout.h"
#include "model/tables/table_choice.h"
#include "window_fixture.h"

namespace {

// The pixels of the picture along the world segment from (x1, y1) to (x2, y2), ends left out.
QList<QRgb> Along(const TForm_Tarvel& form, double x1, double y1, double x2, double y2) {
  const QImage& picture = form.Image_SBM->Picture();
  QList<QRgb> pixels;
  for (int k = 5; k <= 95; ++k) {
    const double u = k / 100.0;
    const Vector2 p = MappedPoint(x1 + u * (x2 - x1), y1 + u * (y2 - y1), form.view);
    pixels << picture.pixel(p.x, p.y);
  }
  return pixels;
}

void Choose(TForm_Tarvel& form, const char* key) {
  form.ComboBox_SBMKind->setCurrentIndex(static_cast<int>(*FindTableChoice(key)));
  QCoreApplication::processEvents();
}

}  // namespace

class TransportDrawingTest : public QObject {
  Q_OBJECT

 private slots:
  void periodicWallsAreDashedAndTheOthersSolid();
  void diffusiveWallsHaveTheirColour();
  void theReadoutTellsTheCellOfPeriodicTablesOnly();
};

void TransportDrawingTest::periodicWallsAreDashedAndTheOthersSolid() {
  auto form = ShownForm();
  QVERIFY(form);
  Choose(*form, "lorentz-square-infinite");
  // The right side, x = 0.5, crossed: black dashes with white between them.
  const QList<QRgb> side = Along(*form, 0.5, -0.5, 0.5, 0.5);
  const auto black = static_cast<int>(side.count(qRgb(0, 0, 0)));
  const auto white = static_cast<int>(side.count(qRgb(255, 255, 255)));
  QVERIFY2(black >= 20 && white >= 20,
           qPrintable(QString("%1 black, %2 white").arg(black).arg(white)));
  QCOMPARE(black + white, static_cast<int>(side.size()));
  // The disc bounces: solid black from (0.4, 0) up a little way round it.
  const Vector2 rim = MappedPoint(0.4, 0.0, form->view);
  QCOMPARE(form->Image_SBM->Picture().pixel(rim.x, rim.y), qRgb(0, 0, 0));
}

void TransportDrawingTest::diffusiveWallsHaveTheirColour() {
  auto form = ShownForm();
  QVERIFY(form);
  Choose(*form, "diffusive-channel");
  const QRgb green = TableView::kDiffuseWallColour.rgb();
  for (const QRgb pixel : Along(*form, -1, -0.25, 1, -0.25)) {
    QCOMPARE(pixel, green);
  }
  // Its periodic ends dashed.
  const QList<QRgb> end = Along(*form, 1, -0.25, 1, 0.25);
  QVERIFY(end.count(qRgb(255, 255, 255)) > 0 && end.count(qRgb(0, 0, 0)) > 0);
}

void TransportDrawingTest::theReadoutTellsTheCellOfPeriodicTablesOnly() {
  auto form = ShownForm();
  QVERIFY(form);
  QCOMPARE(form->Readout_SBM->CellText(), QString());
  Choose(*form, "lorentz-square-infinite");
  Enter(form->Edit_SBMPosx, Shown(0.45));
  Enter(form->Edit_SBMPosy, Shown(-0.45));
  Enter(form->Edit_SBMVelx, Shown(1.0));
  Enter(form->Edit_SBMVely, Shown(0.3));
  QCOMPARE(form->Readout_SBM->CellText(), QString("cell (0, 0)"));
  // Across the right side into the next cell; its chord ends on that side, not across the cell.
  const QImage before = form->Image_SBM->Picture().copy();
  Click(form->Button_SBMStep);
  QCOMPARE(form->Readout_SBM->CellText(), QString("cell (1, 0)"));
  QCOMPARE(form->model.current.x, -0.5);
  const Vector2 middle = MappedPoint(0.0, -0.435, form->view);
  QCOMPARE(form->Image_SBM->Picture().pixel(middle.x, middle.y), before.pixel(middle.x, middle.y));
  QVERIFY(form->Readout_SBM->ToolTipText().contains("cell (1, 0)"));
  Choose(*form, "sinai-hole");
  QCOMPARE(form->Readout_SBM->CellText(), QString());
}

QTEST_MAIN(TransportDrawingTest)
#include "transport_drawing_test.moc"
