// Zoom and pan of the boundary map: the wheel at the pointer, a middle drag, Fit (Ctrl+0), and
// the dots drawn afresh at the zoom, on the real map window and its pixels; its exports of the
// part shown in the dot size and line width chosen.

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QMenuBar>
#include <QPrinter>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QWheelEvent>
#include <QtTest>
#include <cmath>

#include "app/map/boundary_map_plot.h"
#include "app/map/boundary_map_window.h"
#include "app/picture/view_gestures.h"
#include "modal_answerer.h"
#include "window_fixture.h"

namespace {

void Wheel(QWidget* widget, QPoint at, int notches) {
  QWheelEvent event(QPointF(at), QPointF(widget->mapToGlobal(at)), QPoint(),
                    QPoint(0, 120 * notches), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                    false);
  QApplication::sendEvent(widget, &event);
}

BoundaryMapWindow* ShowMap(TForm_Tarvel& form) {
  form.MainMenu_Tarvel->findChild<QAction*>("Show_Tarvel")->trigger();
  BoundaryMapWindow* map = form.BoundaryMap();
  if (map != nullptr && map->frameGeometry().intersects(form.frameGeometry())) {
    map->move(form.frameGeometry().topRight() + QPoint(20, 0));
  }
  return map;
}

int CountColour(const QImage& image, QRgb colour, const QRect& area) {
  int count = 0;
  for (int y = area.top(); y <= area.bottom(); ++y) {
    for (int x = area.left(); x <= area.right(); ++x) {
      count += image.pixel(x, y) == colour ? 1 : 0;
    }
  }
  return count;
}

}  // namespace

class MapZoomTest : public QObject {
  Q_OBJECT
 private slots:
  void wheelKeepsThePointUnderThePointer_data();
  void wheelKeepsThePointUnderThePointer();
  void dotsAreDrawnAnewAtTheZoomAndFitGivesBackThePixels();
  void panStaysWithinTheMap();
  void exportsDrawThePartShownWithTheDotSizeChosen();
  void exportsDrawTheLinesAtTheWidthChosen();
  void theExportsAskForTheStyleAndKeepIt();
};

void MapZoomTest::wheelKeepsThePointUnderThePointer_data() {
  QTest::addColumn<QList<int>>("notches");
  QTest::newRow("in") << QList<int>{1};
  QTest::newRow("in far") << QList<int>{12};
  QTest::newRow("in and a little out") << QList<int>{6, -2, 3};
}

void MapZoomTest::wheelKeepsThePointUnderThePointer() {
  QFETCH(QList<int>, notches);
  ErrorRecorder errors;
  auto form = ShownForm();
  QVERIFY(form);
  BoundaryMapWindow* map = ShowMap(*form);
  QVERIFY(map && QTest::qWaitForWindowExposed(map));
  BoundaryMapPlot* plot = map->Plot();
  const QRect r = plot->Frame().plot;
  const QPoint at(r.left() + r.width() / 3, r.top() + r.height() / 4);
  const double u = plot->Frame().UAt(at.x());
  const double s = plot->Frame().SinPhiAt(at.y());
  double zoom = 1.0;
  for (int n : notches) {
    Wheel(plot, at, n);
    zoom *= std::pow(ViewGestures::kNotchFactor, n);
    QVERIFY(std::abs(plot->Window().Width() * zoom - 1.0) < 1e-9);
    QVERIFY(std::abs(plot->Window().Height() * zoom - 2.0) < 1e-9);
    QVERIFY(std::abs(plot->Frame().UAt(at.x()) - u) < 1e-12);
    QVERIFY(std::abs(plot->Frame().SinPhiAt(at.y()) - s) < 1e-12);
  }
  // Out further than the whole map: the whole map, exactly.
  Wheel(plot, at, -40);
  QVERIFY(!plot->Zoomed());
  QVERIFY(errors.messages.isEmpty());
}

void MapZoomTest::dotsAreDrawnAnewAtTheZoomAndFitGivesBackThePixels() {
  ErrorRecorder errors;
  auto form = ShownForm();
  QVERIFY(form);
  BoundaryMapWindow* map = ShowMap(*form);
  QVERIFY(map && QTest::qWaitForWindowExposed(map));
  BoundaryMapPlot* plot = map->Plot();
  // Two dots a thousandth apart in u: one 2-pixel dot at the whole map's scale.
  const BoundaryDots::Point a{0.5f, 0.25f};
  const BoundaryDots::Point b{0.501f, 0.25f};
  plot->AddEnsembleOrbit(0, std::vector<BoundaryDots::Point>{a, b});
  const QRgb colour = BoundaryMapPlot::OrbitColour(0);
  const QImage before = plot->Picture().copy();
  const QRect r = plot->Frame().plot;
  QVERIFY(CountColour(before, colour, r) <= 6);

  // Zoomed 64 times at the first: two dots of 2 by 2 pixels, far apart, not enlarged ones.
  const QPoint at(plot->Frame().Column(a.u), plot->Frame().Row(a.sinPhi));
  Wheel(plot, at, 12);
  QCOMPARE(CountColour(plot->Picture(), colour, r), 8);
  const int columnA = plot->Frame().Column(a.u);
  const int columnB = plot->Frame().Column(b.u);
  QVERIFY(columnB - columnA > 10);
  QCOMPARE(plot->Picture().pixel(columnA, plot->Frame().Row(a.sinPhi)), colour);
  QCOMPARE(plot->Picture().pixel(columnB, plot->Frame().Row(b.sinPhi)), colour);
  // Its axes are the part shown: a tick label reads a value within it.
  QVERIFY(plot->Window().uMin < 0.5 && plot->Window().uMax > 0.5);

  // A pan, then Ctrl+0 in the map's window: the very pixels of the whole map.
  QTest::mousePress(plot, Qt::MiddleButton, {}, at);
  QTest::mouseMove(plot, at + QPoint(-30, 12));
  QTest::mouseRelease(plot, Qt::MiddleButton, {}, at + QPoint(-30, 12));
  QVERIFY(plot->Picture() != before);
  QTest::keyClick(map, Qt::Key_0, Qt::ControlModifier);
  QVERIFY(!plot->Zoomed());
  QVERIFY(plot->Picture() == before);
  QVERIFY(errors.messages.isEmpty());
}

void MapZoomTest::panStaysWithinTheMap() {
  ErrorRecorder errors;
  auto form = ShownForm();
  QVERIFY(form);
  BoundaryMapWindow* map = ShowMap(*form);
  QVERIFY(map && QTest::qWaitForWindowExposed(map));
  BoundaryMapPlot* plot = map->Plot();
  const QRect r = plot->Frame().plot;
  const QPoint centre = r.center();
  Wheel(plot, centre, 2);
  const MapWindow zoomed = plot->Window();
  // Dragged right by a tenth of the plot: the map follows by a tenth of the width shown.
  QTest::mousePress(plot, Qt::MiddleButton, {}, centre);
  QTest::mouseMove(plot, centre + QPoint(r.width() / 10, 0));
  QTest::mouseRelease(plot, Qt::MiddleButton, {}, centre + QPoint(r.width() / 10, 0));
  const double moved = zoomed.uMin - plot->Window().uMin;
  QVERIFY(std::abs(moved - (r.width() / 10) * zoomed.Width() / r.width()) < 1e-12);
  // Far past the left edge: it stops at u = 0, keeping its size.
  for (int i = 0; i < 5; ++i) {
    QTest::mousePress(plot, Qt::MiddleButton, {}, QPoint(r.left() + 2, centre.y()));
    QTest::mouseMove(plot, QPoint(r.right() - 2, centre.y()));
    QTest::mouseRelease(plot, Qt::MiddleButton, {}, QPoint(r.right() - 2, centre.y()));
  }
  QCOMPARE(plot->Window().uMin, 0.0);
  QVERIFY(std::abs(plot->Window().Width() - zoomed.Width()) < 1e-12);
  QVERIFY(errors.messages.isEmpty());
}

void MapZoomTest::exportsDrawThePartShownWithTheDotSizeChosen() {
  ErrorRecorder errors;
  auto form = ShownForm();
  QVERIFY(form);
  BoundaryMapWindow* map = ShowMap(*form);
  QVERIFY(map && QTest::qWaitForWindowExposed(map));
  BoundaryMapPlot* plot = map->Plot();
  plot->AddEnsembleOrbit(3, std::vector<BoundaryDots::Point>{{0.2f, -0.5f}, {0.7f, 0.5f}});
  const QRgb colour = BoundaryMapPlot::OrbitColour(3);
  const QSize size(600, 500);
  const QRect whole = plot->Render(size).rect();
  for (int dot : {1, 2, 5}) {
    QCOMPARE(CountColour(plot->Render(size, MapStyle{dot, 1}), colour, whole), 2 * dot * dot);
  }
  // Zoomed about the second: the first is outside the part shown and not drawn.
  const QPoint at(plot->Frame().Column(0.7f), plot->Frame().Row(0.5f));
  Wheel(plot, at, 4);
  QCOMPARE(CountColour(plot->Render(size, MapStyle{3, 1}), colour, whole), 9);
  QVERIFY(errors.messages.isEmpty());
}

void MapZoomTest::exportsDrawTheLinesAtTheWidthChosen() {
  ErrorRecorder errors;
  auto form = ShownForm();
  QVERIFY(form);
  BoundaryMapWindow* map = ShowMap(*form);
  QVERIFY(map && QTest::qWaitForWindowExposed(map));
  BoundaryMapPlot* plot = map->Plot();
  const QSize size(600, 500);
  const QRect r = MapFrame::ForSize(size, plot->fontMetrics()).plot;
  // Down a column through the frame's top edge, away from any tick: as many black rows as the
  // line is wide.
  const auto blackRows = [&](const QImage& image) {
    int rows = 0;
    for (int y = r.top() - 8; y <= r.top() + 8; ++y) {
      rows += image.pixel(r.left() + r.width() / 2 + 3, y) == qRgb(0, 0, 0) ? 1 : 0;
    }
    return rows;
  };
  QCOMPARE(blackRows(plot->Render(size)), 1);
  for (int width : {1, 3, 6}) {
    QCOMPARE(blackRows(plot->Render(size, MapStyle{2, width})), width);
  }
  // The screen's style draws what the plot shows.
  QVERIFY(plot->Render(plot->size()) == plot->Picture());
  QVERIFY(errors.messages.isEmpty());
}

void MapZoomTest::theExportsAskForTheStyleAndKeepIt() {
  ErrorRecorder errors;
  QTemporaryDir folder;
  QVERIFY(folder.isValid());
  auto form = ShownForm();
  QVERIFY(form);
  BoundaryMapWindow* map = ShowMap(*form);
  QVERIFY(map && QTest::qWaitForWindowExposed(map));
  map->Plot()->AddEnsembleOrbit(0, std::vector<BoundaryDots::Point>{{0.3f, 0.1f}});
  const QString path = folder.filePath("map.svg");
  const ModalAnswerer::Answer typePath = TypePathAndReturn(path);
  {
    // The style first, then the file.
    ModalAnswerer answerer("the dots-and-lines dialog, then the file dialog",
                           [&typePath](QWidget& window) {
                             if (window.objectName() != "MapStyleDialog") {
                               return typePath(window);
                             }
                             auto* dot = window.findChild<QSpinBox*>("MapDotSize");
                             auto* line = window.findChild<QSpinBox*>("MapLineWidth");
                             if (!dot || !line) {
                               return false;
                             }
                             dot->setValue(4);
                             line->setValue(3);
                             qobject_cast<QDialog*>(&window)->accept();
                             return true;
                           });
    map->ExportSvgWithDialog();
    QCOMPARE(answerer.Failure(), QString());
  }
  QVERIFY((map->LastStyle() == MapStyle{4, 3}));
  QFile svg(path);
  QVERIFY(svg.open(QIODevice::ReadOnly));
  const QByteArray text = svg.readAll();
  QVERIFY(text.contains("stroke-width=\"3\""));
  map->ExportSvg(folder.filePath("plain.svg"), map->Plot()->size());
  QFile plain(folder.filePath("plain.svg"));
  QVERIFY(plain.open(QIODevice::ReadOnly));
  QVERIFY(!plain.readAll().contains("stroke-width=\"3\""));

  // Printed in the style chosen, here into a PDF file.
  QPrinter printer;
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(folder.filePath("map.pdf"));
  map->Print(printer, map->LastStyle());
  QFile pdf(folder.filePath("map.pdf"));
  QVERIFY(pdf.open(QIODevice::ReadOnly));
  QVERIFY(pdf.read(5) == "%PDF-");
  QVERIFY(pdf.size() > 1000);
  QVERIFY(errors.messages.isEmpty());
}

QTEST_MAIN(MapZoomTest)
#include "map_zoom_test.moc"
