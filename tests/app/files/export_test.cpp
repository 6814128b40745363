// The picture beyond the window and the state through the clipboard: an SVG read back has the
// table's walls and every chord of the orbit where the picture has them; a PNG of twice the size
// is the picture that a window of that size draws, not the picture scaled; with the present
// particle, PNGs and SVGs have the marker where the window shows it; lines and the dot are as
// wide as asked, also when Save As asks; a print goes to a PDF at the printer's resolution; Copy
// then Paste gives the state back to the bit.

#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPrinter>
#include <QSpinBox>
#include <QSvgRenderer>
#include <QXmlStreamReader>
#include <QtTest>
#include <algorithm>
#include <cmath>
#include <memory>

#include "app/document/clipboard_actions.h"
#include "app/files/export.h"
#include "app/picture/frame.h"
#include "app/picture/particle_overlay.h"
#include "app/window/file_menu.h"
#include "modal_answerer.h"
#include "model/files/state_line.h"
#include "model/tables/table_choice.h"
#include "session_fixture.h"

namespace {

// The exports as they were before the marker: the particle where the orbit began, no marker.
const ExportOptions kWithoutMarker{.presentParticle = false};

// The paint of an SVG element, from the group round it (as QSvgGenerator writes them).
struct SvgPaint {
  QString fill;
  QString stroke;
  double strokeWidth = 0.0;
};

struct SvgCircle {
  QPointF centre;
  double r;
  SvgPaint paint;
};

// An SVG's elements, as far as the tests look at them.
struct SvgDrawing {
  int paths = 0;
  int circles = 0;
  int rects = 0;
  std::vector<std::vector<QPointF>> polylines;
  std::vector<QString> pathData;
  std::vector<SvgPaint> pathPaint;
  std::vector<SvgPaint> polylinePaint;
  std::vector<SvgCircle> circleList;
  QSize viewBox;
};

SvgDrawing ReadSvg(const QByteArray& svg) {
  SvgDrawing d;
  QXmlStreamReader xml(svg);
  std::vector<SvgPaint> groups{SvgPaint{}};
  while (!xml.atEnd()) {
    const QXmlStreamReader::TokenType token = xml.readNext();
    if (token == QXmlStreamReader::EndElement && xml.name() == QLatin1String("g")) {
      groups.pop_back();
    }
    if (token != QXmlStreamReader::StartElement) {
      continue;
    }
    const auto name = xml.name();
    const QXmlStreamAttributes a = xml.attributes();
    if (name == QLatin1String("g")) {
      SvgPaint paint = groups.back();
      if (a.hasAttribute("fill")) {
        paint.fill = a.value("fill").toString();
      }
      if (a.hasAttribute("stroke")) {
        paint.stroke = a.value("stroke").toString();
      }
      if (a.hasAttribute("stroke-width")) {
        paint.strokeWidth = a.value("stroke-width").toDouble();
      }
      groups.push_back(paint);
    } else if (name == QLatin1String("svg")) {
      const QStringList box = xml.attributes().value("viewBox").toString().split(' ');
      d.viewBox = box.size() == 4 ? QSize(box[2].toInt(), box[3].toInt()) : QSize();
    } else if (name == QLatin1String("path")) {
      ++d.paths;
      d.pathData.push_back(xml.attributes().value("d").toString());
      d.pathPaint.push_back(groups.back());
    } else if (name == QLatin1String("circle")) {
      ++d.circles;
      d.circleList.push_back({QPointF(a.value("cx").toDouble(), a.value("cy").toDouble()),
                              a.value("r").toDouble(), groups.back()});
    } else if (name == QLatin1String("rect")) {
      ++d.rects;
    } else if (name == QLatin1String("polyline")) {
      std::vector<QPointF> points;
      for (const QString& pair :
           xml.attributes().value("points").toString().split(' ', Qt::SkipEmptyParts)) {
        const QStringList xy = pair.split(',');
        points.emplace_back(xy[0].toDouble(), xy[1].toDouble());
      }
      d.polylines.push_back(points);
      d.polylinePaint.push_back(groups.back());
    }
  }
  if (xml.hasError()) {
    d.viewBox = QSize(-1, -1);
  }
  return d;
}

bool Near(QPointF a, QPointF b) {
  // The generator writes six significant digits.
  return std::abs(a.x() - b.x()) < 0.01 && std::abs(a.y() - b.y()) < 0.01;
}

// The points of a path's data ("M x,y L x,y ...").
std::vector<QPointF> PathPoints(const QString& data) {
  std::vector<QPointF> points;
  static const QRegularExpression pair(R"((-?[\d.e+-]+),(-?[\d.e+-]+))");
  for (const QRegularExpressionMatch& m : pair.globalMatch(data)) {
    points.emplace_back(m.captured(1).toDouble(), m.captured(2).toDouble());
  }
  return points;
}

// The marker's red, also where its edges are blended into white or black.
bool IsMarkerRed(QRgb p) {
  return qRed(p) > 150 && qGreen(p) < 110 && qBlue(p) < 110;
}

int RedWithin(const QImage& image, QPointF centre, double radius) {
  int count = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const bool near = QLineF(centre, QPointF(x + 0.5, y + 0.5)).length() <= radius;
      count += near && IsMarkerRed(image.pixel(x, y)) ? 1 : 0;
    }
  }
  return count;
}

int CountRed(const QImage& image) {
  return RedWithin(image, QPointF(0, 0), 1e9);
}

QPointF ScreenOf(const TForm_Tarvel& form, const ParticleState& s) {
  const Vector2 p = MappedPoint(s.x, s.y, form.view);
  return {p.x, p.y};
}

// The runs of dark pixels down column x from y0 to y1, by their lengths.
std::vector<int> DarkRunsDown(const QImage& image, int x, int y0, int y1) {
  std::vector<int> runs;
  int run = 0;
  for (int y = y0; y <= y1; ++y) {
    if (qGray(image.pixel(x, y)) < 128) {
      ++run;
    } else if (run > 0) {
      runs.push_back(run);
      run = 0;
    }
  }
  if (run > 0) {
    runs.push_back(run);
  }
  return runs;
}

// Bounce 500 of an orbit whose history begins at bounce 300: a session saved there to `path` and
// opened again.
void StepToBounce500(TForm_Tarvel& form, const QString& path) {
  Enter(form.Edit_SBMPosx, "0.1");
  StepTimes(form, 300);
  form.Session().SaveSessionTo(path);
  form.Session().OpenFile(path);
  StepTimes(form, 200);
}

}  // namespace

class ExportTest : public QObject {
  Q_OBJECT

 private slots:
  void anSvgDrawsTheHolesInRed();
  void aTableOfAFileIsExportedInTheWindowsView();
  void aLorentzGasIsExportedAsTheWindowDrawsIt();
  void init() { QVERIFY(scratch_.isValid()); }
  void anSvgHasTheWallsAndEveryChord_data();
  void anSvgHasTheWallsAndEveryChord();
  void aPngOfTwiceTheSizeIsRedrawnNotScaled();
  void aPngHasTheMarkerWhereTheWindowShowsIt_data();
  void aPngHasTheMarkerWhereTheWindowShowsIt();
  void anSvgHasTheMarkerAsCirclesAndAPath_data();
  void anSvgHasTheMarkerAsCirclesAndAPath();
  void linesAndTheDotAreAsWideAsAsked_data();
  void linesAndTheDotAreAsWideAsAsked();
  void optionsOutOfRangeAreRefused();
  void saveAsAsksTheSizeAndTheDrawingInOneDialog_data();
  void saveAsAsksTheSizeAndTheDrawingInOneDialog();
  void aPrintIsThePictureAtThePrintersResolution();
  void copyThenPasteGivesTheStateBack();
  void aPasteThatIsNoStateChangesNothing_data();
  void aPasteThatIsNoStateChangesNothing();

 private:
  QString Path(const QString& name) const { return scratch_.filePath(name); }
  QTemporaryDir scratch_;
};

void ExportTest::anSvgHasTheWallsAndEveryChord_data() {
  QTest::addColumn<int>("table");
  QTest::addColumn<int>("bounces");
  QTest::newRow("Sinai, no chords") << 0 << 0;
  QTest::newRow("Stadium, one polyline") << 1 << 7;
  QTest::newRow("NoHoles, three polylines") << 6 << 2345;
}

void ExportTest::anSvgHasTheWallsAndEveryChord() {
  QFETCH(int, table);
  QFETCH(int, bounces);
  ErrorRecorder errors;
  auto form = ShownForm(QSize(428, 400));
  QVERIFY(form);
  form->ComboBox_SBMKind->setCurrentIndex(table);
  Enter(form->Edit_SBMPosx, "0.1");
  StepTimes(*form, 40);
  Enter(form->Edit_SBMVely, "0.3");  // the orbit drawn begins here
  StepTimes(*form, bounces);

  SaveAsKind(form->Document(), *form->Image_SBM, form->Session(), Path("orbit.svg"), SaveKind::kSvg,
             std::nullopt, kWithoutMarker);
  const QByteArray svg = ReadBytes(Path("orbit.svg"));
  const SvgDrawing d = ReadSvg(svg);
  QCOMPARE(d.viewBox, QSize(428, 400));
  QCOMPARE(d.rects, 1);                          // the white ground
  QCOMPARE(d.circles, 1);                        // the particle
  QCOMPARE(d.paths, form->model.wallCount + 1);  // the walls and the velocity's handle
  // The first wall of NoHoles is a segment: a path from end to end, where the view maps them.
  if (table == 6) {
    const Vector2 p = MappedPoint(0.8, -0.6, form->view);
    const Vector2 q = MappedPoint(0.8, 0.6, form->view);
    QCOMPARE(d.pathData[0], QString("M%1,%2 L%3,%4").arg(p.x).arg(p.y).arg(q.x).arg(q.y));
  }

  const int expectedLines = (bounces + kChordsPerPolyline - 1) / kChordsPerPolyline;
  QCOMPARE(int(d.polylines.size()), expectedLines);
  int chords = 0;
  std::vector<QPointF> points;
  for (const auto& line : d.polylines) {
    QVERIFY(line.size() >= 2 && int(line.size()) <= kChordsPerPolyline + 1);
    chords += int(line.size()) - 1;
    // Each polyline begins where the one before ended.
    if (!points.empty()) {
      QVERIFY(Near(line.front(), points.back()));
      points.pop_back();
    }
    points.insert(points.end(), line.begin(), line.end());
  }
  QCOMPARE(chords, bounces);
  // Every point is a state of the orbit where the view maps it, from the state typed on.
  const Simulation& simulation = form->Document().Orbit();
  const std::size_t begin = simulation.OrbitBegin();
  for (std::size_t k = 0; k < points.size(); ++k) {
    const ParticleState s =
        k == 0 ? simulation.OrbitStart() : simulation.HistoryAt(begin + k - 1).after;
    const Vector2 expected = MappedPoint(s.x, s.y, form->view);
    QVERIFY2(Near(points[k], QPointF(expected.x, expected.y)), qPrintable(QString::number(k)));
  }
  // A drawing that Qt's own renderer takes, dark wherever the picture is black (lines there are
  // antialiased and up to a pixel off the picture's truncated ones).
  QSvgRenderer renderer(svg);
  QVERIFY(renderer.isValid());
  QImage rendered(QSize(428, 400), QImage::Format_RGB32);
  rendered.fill(Qt::white);
  QPainter painter(&rendered);
  renderer.render(&painter);
  painter.end();
  const QImage& picture = form->Image_SBM->Picture();
  int black = 0;
  int missed = 0;
  for (int y = 1; y + 1 < picture.height(); ++y) {
    for (int x = 1; x + 1 < picture.width(); ++x) {
      if (!IsBlack(picture, x, y)) {
        continue;
      }
      ++black;
      int darkest = 255;
      for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
          darkest = std::min(darkest, qGray(rendered.pixel(x + dx, y + dy)));
        }
      }
      missed += darkest > 160 ? 1 : 0;
    }
  }
  QVERIFY(black > 500);
  QVERIFY2(missed * 100 <= black, qPrintable(QString("%1 of %2").arg(missed).arg(black)));
  QCOMPARE(errors.messages, QStringList());
}

void ExportTest::anSvgDrawsTheHolesInRed() {
  ErrorRecorder errors;
  auto form = ShownForm(QSize(240, 200));
  QVERIFY(form);
  constexpr int kSquareHole = 12;  // its wall 2 is a hole
  form->ComboBox_SBMKind->setCurrentIndex(kSquareHole);
  SaveAsKind(form->Document(), *form->Image_SBM, form->Session(), Path("hole.svg"), SaveKind::kSvg,
             std::nullopt, kWithoutMarker);
  const SvgDrawing d = ReadSvg(ReadBytes(Path("hole.svg")));
  const std::size_t walls = static_cast<std::size_t>(form->model.wallCount);
  // Every wall, then the hole again over its wall in red, as the picture shows it.
  QCOMPARE(d.pathPaint.size(), walls + 1 + 1);  // and the particle's handle
  int red = 0;
  for (std::size_t k = 0; k < walls + 1; ++k) {
    red += d.pathPaint[k].stroke.compare("#ff0000", Qt::CaseInsensitive) == 0 ? 1 : 0;
  }
  QCOMPARE(red, 1);
  QCOMPARE(d.pathPaint[walls].stroke.toLower(), QString("#ff0000"));
  QCOMPARE(errors.messages, QStringList());
}

void ExportTest::aTableOfAFileIsExportedInTheWindowsView() {
  ErrorRecorder errors;
  auto form = ShownForm(QSize(240, 200));
  QVERIFY(form);
  // A rectangle far from the built-in tables' square, which the window fits to its bounds.
  QVERIFY(WriteText(Path("wide.json"), R"({"format": "tarvel-table", "version": 1,
    "name": "Wide", "walls": [
    {"kind": "segment", "side": 1, "from": [0, 0], "to": [10, 0]},
    {"kind": "segment", "side": 1, "from": [10, 0], "to": [10, 4]},
    {"kind": "segment", "side": 1, "from": [10, 4], "to": [0, 4]},
    {"kind": "segment", "side": 1, "from": [0, 4], "to": [0, 0]}]})"));
  form->OpenTableFile(Path("wide.json"));
  Enter(form->Edit_SBMPosx, "3");
  Enter(form->Edit_SBMPosy, "2");
  StepTimes(*form, 20);
  // Redrawn at the size shown, it is the picture as shown.
  form->Document().GoTo(20);
  SaveAsKind(form->Document(), *form->Image_SBM, form->Session(), Path("wide.png"), SaveKind::kPng,
             form->Image_SBM->size(), kWithoutMarker);
  QCOMPARE(QImage(Path("wide.png")).convertToFormat(QImage::Format_RGB32),
           form->Image_SBM->Picture());
  QCOMPARE(errors.messages, QStringList());
}

// Periodic walls dashed and chords that end on the wall they cross: the redraw of the PNG draws
// what the ticks drew, and the SVG's chords never run across the cell.
void ExportTest::aLorentzGasIsExportedAsTheWindowDrawsIt() {
  ErrorRecorder errors;
  auto form = ShownForm(QSize(240, 200));
  QVERIFY(form);
  form->ComboBox_SBMKind->setCurrentIndex(
      static_cast<int>(*FindTableChoice("lorentz-square-infinite")));
  Enter(form->Edit_SBMPosx, "0.45");
  Enter(form->Edit_SBMPosy, "-0.45");
  StepTimes(*form, 40);
  QVERIFY(form->Document().Orbit().Cell() != (LatticeCell{0, 0}));
  SaveAsKind(form->Document(), *form->Image_SBM, form->Session(), Path("lorentz.png"),
             SaveKind::kPng, form->Image_SBM->size(), kWithoutMarker);
  QCOMPARE(QImage(Path("lorentz.png")).convertToFormat(QImage::Format_RGB32),
           form->Image_SBM->Picture());
  // The SVG's polylines: from the orbit's start through each chord's end, a new one from the
  // partner after each crossing.
  SaveAsKind(form->Document(), *form->Image_SBM, form->Session(), Path("lorentz.svg"),
             SaveKind::kSvg, std::nullopt, kWithoutMarker);
  const SvgDrawing d = ReadSvg(ReadBytes(Path("lorentz.svg")));
  const Simulation& simulation = form->Document().Orbit();
  const Table& table = *form->model.table;
  const auto at = [&](const ParticleState& s) {
    const Vector2 p = MappedPoint(s.x, s.y, form->view);
    return QPointF(p.x, p.y);
  };
  std::vector<std::vector<QPointF>> expected{{at(simulation.OrbitStart())}};
  for (std::size_t k = simulation.OrbitBegin(); k < simulation.HistorySize(); ++k) {
    const HistoryBounce step = simulation.HistoryAt(k);
    expected.back().push_back(at(ChordEnd(&table, step.wall, step.after)));
    if (table.IsPeriodic(step.wall)) {
      expected.push_back({at(step.after)});
    }
  }
  if (expected.back().size() == 1) {
    expected.pop_back();  // the last step was a crossing: nothing drawn from the partner yet
  }
  QVERIFY(expected.size() > 5);
  QCOMPARE(d.polylines.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    QCOMPARE(d.polylines[i].size(), expected[i].size());
    for (std::size_t k = 0; k < expected[i].size(); ++k) {
      QVERIFY2(Near(d.polylines[i][k], expected[i][k]), qPrintable(QString("%1 %2").arg(i).arg(k)));
    }
  }
  QCOMPARE(errors.messages, QStringList());
}

void ExportTest::aPngOfTwiceTheSizeIsRedrawnNotScaled() {
  ErrorRecorder errors;
  auto form = ShownForm(QSize(240, 200));
  auto twice = ShownForm(QSize(480, 400));
  QVERIFY(form && twice);
  QCOMPARE(twice->Image_SBM->Picture().size(), QSize(480, 400));
  for (auto* window : {form.get(), twice.get()}) {
    window->ComboBox_SBMKind->setCurrentIndex(2);
    Enter(window->Edit_SBMRadius, "0.04");
    QTest::mouseClick(window->Button_SBMReset, Qt::LeftButton);
    StepTimes(*window, 77);
  }
  SaveAsKind(form->Document(), *form->Image_SBM, form->Session(), Path("twice.png"), SaveKind::kPng,
             QSize(480, 400), kWithoutMarker);
  const QImage png(Path("twice.png"));
  QCOMPARE(png.size(), QSize(480, 400));
  QCOMPARE(png.convertToFormat(QImage::Format_RGB32), twice->Image_SBM->Picture());
  // As shown: the picture itself.
  SaveAsKind(form->Document(), *form->Image_SBM, form->Session(), Path("shown.png"), SaveKind::kPng,
             std::nullopt, kWithoutMarker);
  QCOMPARE(QImage(Path("shown.png")).convertToFormat(QImage::Format_RGB32),
           form->Image_SBM->Picture());
  // Beyond the largest side: refused, nothing written.
  RunGuarded([&] {
    ExportPng(form->Document(), *form->Image_SBM, Path("huge.png"), QSize(kMaxExportSide + 1, 10));
  });
  QCOMPARE(errors.messages, QStringList{QString("A picture of %1 x 10 pixels cannot be made: each "
                                                "side must be from 1 to %2 pixels.")
                                            .arg(kMaxExportSide + 1)
                                            .arg(kMaxExportSide)});
  QVERIFY(!QFile::exists(Path("huge.png")));
  QCOMPARE(ParseSize(" 640 x480 "), std::optional<QSize>(QSize(640, 480)));
  QCOMPARE(ParseSize("640"), std::optional<QSize>());
}

void ExportTest::aPngHasTheMarkerWhereTheWindowShowsIt_data() {
  QTest::addColumn<bool>("redrawn");
  QTest::addColumn<double>("lineWidth");
  QTest::addColumn<bool>("present");
  QTest::newRow("redrawn, with the marker") << true << 1.0 << true;
  QTest::newRow("redrawn, without") << true << 1.0 << false;
  QTest::newRow("as shown, with the marker") << false << 1.0 << true;
  QTest::newRow("as shown, lines 2 wide, with the marker") << false << 2.0 << true;
  QTest::newRow("as shown, lines 2 wide, without") << false << 2.0 << false;
}

void ExportTest::aPngHasTheMarkerWhereTheWindowShowsIt() {
  QFETCH(bool, redrawn);
  QFETCH(double, lineWidth);
  QFETCH(bool, present);
  ErrorRecorder errors;
  auto form = ShownForm(QSize(428, 400));
  QVERIFY(form);
  StepToBounce500(*form, Path("at300.tarvel"));
  const Simulation& simulation = form->Document().Orbit();
  QCOMPARE(simulation.Count(), 500);
  QCOMPARE(simulation.BackSteps(), 200);
  QCOMPARE(simulation.OrbitBegin(), 0u);
  const QPointF now = ScreenOf(*form, form->model.current);
  const QPointF start = ScreenOf(*form, simulation.OrbitStart());
  QCOMPARE(form->Marker().Centre(), now);
  QVERIFY(QLineF(now, start).length() > 40);

  const ExportOptions options{.presentParticle = present, .lineWidth = lineWidth};
  SaveAsKind(form->Document(), *form->Image_SBM, form->Session(), Path("marked.png"),
             SaveKind::kPng, redrawn ? std::optional(QSize(428, 400)) : std::nullopt, options);
  const QImage png = QImage(Path("marked.png")).convertToFormat(QImage::Format_RGB32);
  QCOMPARE(png.size(), QSize(428, 400));
  const ParticleOverlay& marker = form->Marker();
  const double ring = ParticleOverlay::kPointRing + 2.0;
  const double whole = ring + ParticleOverlay::kShaft + ParticleOverlay::kArrowLength + 2.0;
  if (present) {
    // The ring and the dot round the particle now, the arrowhead ahead of it, and no other red.
    QVERIFY2(RedWithin(png, now, ring) > 60,
             qPrintable(QString::number(RedWithin(png, now, ring))));
    QVERIFY(RedWithin(png, marker.ArrowTip() - marker.Direction() * 4.0, 2.5) > 5);
    QCOMPARE(RedWithin(png, start, ring), 0);
    QCOMPARE(CountRed(png), RedWithin(png, now, whole));
  } else {
    QCOMPARE(CountRed(png), 0);
  }
  if (present && !redrawn && lineWidth == 1.0) {
    // As shown: the window's own pixels, the marker painted as the window paints it.
    QCOMPARE(png, form->Image_SBM->grab().toImage().convertToFormat(QImage::Format_RGB32));
  }
  QCOMPARE(errors.messages, QStringList());
}

void ExportTest::anSvgHasTheMarkerAsCirclesAndAPath_data() {
  QTest::addColumn<QString>("radius");
  QTest::newRow("a point") << "0";
  QTest::newRow("a disc") << "0.05";
}

void ExportTest::anSvgHasTheMarkerAsCirclesAndAPath() {
  QFETCH(QString, radius);
  ErrorRecorder errors;
  auto form = ShownForm(QSize(428, 400));
  QVERIFY(form);
  Enter(form->Edit_SBMRadius, radius);
  StepToBounce500(*form, Path("at300.tarvel"));
  const Simulation& simulation = form->Document().Orbit();
  const QPointF now = ScreenOf(*form, form->model.current);
  const QPointF start = ScreenOf(*form, simulation.OrbitStart());
  QVERIFY(QLineF(now, start).length() > 40);

  SaveAsKind(form->Document(), *form->Image_SBM, form->Session(), Path("marked.svg"),
             SaveKind::kSvg);
  const SvgDrawing d = ReadSvg(ReadBytes(Path("marked.svg")));
  QCOMPARE(d.viewBox, QSize(428, 400));
  const QString red = ParticleOverlay::Colour().name();
  std::vector<SvgCircle> rings, dots, particles;
  for (const SvgCircle& c : d.circleList) {
    QVERIFY(!Near(c.centre, start));
    if (c.paint.stroke == red && c.paint.fill == "none") {
      rings.push_back(c);
    } else if (c.paint.fill == red) {
      dots.push_back(c);
    } else if (c.paint.fill == "#000000") {
      particles.push_back(c);
    }
  }
  QCOMPARE(int(d.circleList.size()), 3);
  QCOMPARE(int(rings.size()), 1);
  QVERIFY(Near(rings[0].centre, now));
  QVERIFY(std::abs(rings[0].r - form->Marker().RingRadius()) < 0.01);
  QCOMPARE(rings[0].paint.strokeWidth, 2.0);
  QCOMPARE(int(dots.size()), 1);
  QVERIFY(Near(dots[0].centre, now));
  QCOMPARE(dots[0].r, ParticleOverlay::kDotRadius);
  // The particle itself is where it is now, of its size on the screen.
  QCOMPARE(int(particles.size()), 1);
  QVERIFY(Near(particles[0].centre, now));
  const double r = radius == "0" ? 2.0 : MappedVector(0.05, 0.05, form->view).x;
  QVERIFY(std::abs(particles[0].r - r) < 0.01);
  // One filled path in red, the arrow, reaching to the tip.
  int arrows = 0;
  for (std::size_t i = 0; i < d.pathData.size(); ++i) {
    if (d.pathPaint[i].fill != red) {
      continue;
    }
    ++arrows;
    const std::vector<QPointF> points = PathPoints(d.pathData[i]);
    QVERIFY(std::any_of(points.begin(), points.end(),
                        [&](QPointF p) { return Near(p, form->Marker().ArrowTip()); }));
  }
  QCOMPARE(arrows, 1);
  QCOMPARE(d.paths, form->model.wallCount + 2);  // the walls, the handle and the arrow
  // The chords still begin where the orbit began.
  QCOMPARE(int(d.polylines.size()), 1);
  QVERIFY(Near(d.polylines[0].front(), start));
  QCOMPARE(int(d.polylines[0].size()), 201);
  QCOMPARE(errors.messages, QStringList());
}

void ExportTest::linesAndTheDotAreAsWideAsAsked_data() {
  QTest::addColumn<double>("lineWidth");
  QTest::addColumn<double>("dotSize");
  QTest::newRow("the screen's") << 1.0 << 4.0;
  QTest::newRow("lines 2") << 2.0 << 4.0;
  QTest::newRow("lines 3") << 3.0 << 4.0;
  QTest::newRow("lines 8") << 8.0 << 4.0;
  QTest::newRow("a dot of 12") << 1.0 << 12.0;
  QTest::newRow("lines 3, a dot of 9") << 3.0 << 9.0;
}

void ExportTest::linesAndTheDotAreAsWideAsAsked() {
  QFETCH(double, lineWidth);
  QFETCH(double, dotSize);
  ErrorRecorder errors;
  auto form = ShownForm(QSize(428, 400));
  QVERIFY(form);
  // Across the square of Sinai above its obstacle: one horizontal chord, there and back.
  Enter(form->Edit_SBMPosx, "0");
  Enter(form->Edit_SBMPosy, "0.5");
  Enter(form->Edit_SBMVelx, "1");
  Enter(form->Edit_SBMVely, "0");
  StepTimes(*form, 4);
  // Without the marker, so that the dot is seen where the orbit began.
  const ExportOptions options{.presentParticle = false, .lineWidth = lineWidth, .dotSize = dotSize};
  SaveAsKind(form->Document(), *form->Image_SBM, form->Session(), Path("wide.png"), SaveKind::kPng,
             QSize(428, 400), options);
  const QImage png = QImage(Path("wide.png")).convertToFormat(QImage::Format_RGB32);
  const auto screen = [&](double x, double y) {
    return ScreenOf(*form, ParticleState{x, y, 0, 0}).toPoint();
  };
  const int top = screen(0, 0.72).y();
  const int bottom = screen(0, 0.3).y();
  const std::vector<int> chord = DarkRunsDown(png, screen(0.5, 0).x(), top, bottom);
  QCOMPARE(int(chord.size()), 1);
  QVERIFY2(chord[0] >= lineWidth && chord[0] <= lineWidth + 1,
           qPrintable(QString::number(chord[0])));
  // The chord runs through the dot's middle: the wider of the two.
  const std::vector<int> dot = DarkRunsDown(png, screen(0, 0).x(), top, bottom);
  const double across = std::max(dotSize, lineWidth);
  QCOMPARE(int(dot.size()), 1);
  QVERIFY2(dot[0] >= across && dot[0] <= across + 1, qPrintable(QString::number(dot[0])));

  // The SVG says the same in its own terms.
  SaveAsKind(form->Document(), *form->Image_SBM, form->Session(), Path("wide.svg"), SaveKind::kSvg,
             std::nullopt, options);
  const SvgDrawing d = ReadSvg(ReadBytes(Path("wide.svg")));
  QCOMPARE(int(d.polylinePaint.size()), 1);
  QCOMPARE(d.polylinePaint[0].strokeWidth, lineWidth);
  QCOMPARE(int(d.circleList.size()), 1);
  QCOMPARE(d.circleList[0].r, dotSize / 2);
  QCOMPARE(errors.messages, QStringList());
}

void ExportTest::optionsOutOfRangeAreRefused() {
  ErrorRecorder errors;
  auto form = ShownForm(QSize(200, 200));
  QVERIFY(form);
  RunGuarded([&] {
    ExportPng(form->Document(), *form->Image_SBM, Path("refused.png"), std::nullopt,
              ExportOptions{.lineWidth = 9});
  });
  RunGuarded([&] {
    ExportSvg(form->Document(), *form->Image_SBM, Path("refused.svg"),
              ExportOptions{.dotSize = 0.5});
  });
  QCOMPARE(
      errors.messages,
      (QStringList{"Lines 9 pixels wide cannot be drawn: the width must be from 1 to 8 pixels.",
                   "A dot 0.5 pixels across cannot be drawn: its size must be from 1 to 32 "
                   "pixels."}));
  QVERIFY(!QFile::exists(Path("refused.png")));
  QVERIFY(!QFile::exists(Path("refused.svg")));
}

void ExportTest::saveAsAsksTheSizeAndTheDrawingInOneDialog_data() {
  QTest::addColumn<QString>("file");
  QTest::addColumn<QString>("size");  // typed over what the dialog offers; empty for as shown
  QTest::addColumn<bool>("present");
  QTest::addColumn<QString>("lineWidth");  // typed over 1
  QTest::addColumn<bool>("cancel");
  QTest::newRow("PNG at a size, with the marker") << "a.png"
                                                  << "200 x 150" << true << "" << false;
  QTest::newRow("PNG as shown, without") << "b.png"
                                         << "" << false << "" << false;
  QTest::newRow("PNG as shown, lines 3") << "c.png"
                                         << "" << true << "3" << false;
  QTest::newRow("SVG, lines 3, without") << "d.svg"
                                         << "" << false << "3" << false;
  QTest::newRow("SVG, with the marker") << "e.svg"
                                        << "" << true << "" << false;
  QTest::newRow("PNG, cancelled") << "f.png"
                                  << "" << true << "" << true;
}

void ExportTest::saveAsAsksTheSizeAndTheDrawingInOneDialog() {
  QFETCH(QString, file);
  QFETCH(QString, size);
  QFETCH(bool, present);
  QFETCH(QString, lineWidth);
  QFETCH(bool, cancel);
  ErrorRecorder errors;
  auto form = ShownForm(QSize(300, 240));
  QVERIFY(form);
  StepToBounce500(*form, Path("at300.tarvel"));
  const bool png = file.endsWith(".png");
  const QString path = Path(file);
  QStringList asked;
  QStringList problems;
  const ModalAnswerer answerer(
      "the file dialog of Save As, then the picture's", [&](QWidget& window) {
        if (auto* files = qobject_cast<QFileDialog*>(&window)) {
          files->selectNameFilter(png ? "PNG images (*.png)" : "SVG drawings (*.svg)");
          return TypePathAndReturn(path)(window);
        }
        auto* box = window.findChild<QCheckBox*>("presentParticle");
        auto* width = window.findChild<QSpinBox*>("lineWidth");
        auto* dot = window.findChild<QSpinBox*>("dotSize");
        auto* sizeEdit = window.findChild<QLineEdit*>("size");
        if (!box || !width || !dot || !window.isVisible()) {
          return false;
        }
        asked << window.windowTitle();
        // Each field has a key: the box its own, the others their labels'.
        if (!box->text().contains('&') || !box->isChecked()) {
          problems << "the box";
        }
        for (QWidget* field : {static_cast<QWidget*>(width), static_cast<QWidget*>(dot),
                               static_cast<QWidget*>(sizeEdit)}) {
          if (!field) {
            continue;
          }
          const auto labels = window.findChildren<QLabel*>();
          if (std::none_of(labels.begin(), labels.end(), [&](QLabel* l) {
                return l->buddy() == field && l->text().contains('&');
              })) {
            problems << field->objectName() + " has no key";
          }
        }
        if ((sizeEdit != nullptr) != png) {
          problems << "the size";
        }
        if (cancel) {
          QTest::keyClick(&window, Qt::Key_Escape);
          return true;
        }
        if (!size.isEmpty()) {
          sizeEdit->selectAll();
          QTest::keyClicks(sizeEdit, size);
        }
        if (!present) {
          QTest::keyClick(box, Qt::Key_Space);
        }
        if (!lineWidth.isEmpty()) {
          width->selectAll();
          QTest::keyClicks(width, lineWidth);
        }
        QTest::keyClick(width, Qt::Key_Return);
        return true;
      });
  MenuEntry(*form, "SaveAs_Tarvel")->trigger();
  QCOMPARE(answerer.Failure(), QString());
  QCOMPARE(problems, QStringList());
  QCOMPARE(asked, QStringList{png ? "PNG Image" : "SVG Drawing"});
  QCOMPARE(errors.messages, QStringList());
  if (cancel) {
    QVERIFY(!QFile::exists(path));
    return;
  }
  const QPointF now = ScreenOf(*form, form->model.current);
  if (png) {
    const QImage image = QImage(path).convertToFormat(QImage::Format_RGB32);
    QCOMPARE(image.size(), size.isEmpty() ? QSize(300, 240) : QSize(200, 150));
    QCOMPARE(CountRed(image) > 0, present);
    if (size.isEmpty() && lineWidth.isEmpty() && !present) {
      QCOMPARE(image, form->Image_SBM->Picture());
    }
    if (present && size.isEmpty()) {
      QVERIFY(RedWithin(image, now, ParticleOverlay::kPointRing + 2) > 40);
    }
    if (!lineWidth.isEmpty()) {
      // Wider than the window's: more ink.
      QVERIFY(CountBlack(image) > 2 * CountBlack(form->Image_SBM->Picture()));
    }
  } else {
    const SvgDrawing d = ReadSvg(ReadBytes(path));
    QVERIFY(!d.polylinePaint.empty());
    QCOMPARE(d.polylinePaint[0].strokeWidth, lineWidth.isEmpty() ? 1.0 : lineWidth.toDouble());
    const QString red = ParticleOverlay::Colour().name();
    const bool ring = std::any_of(
        d.circleList.begin(), d.circleList.end(),
        [&](const SvgCircle& c) { return c.paint.stroke == red && Near(c.centre, now); });
    QCOMPARE(ring, present);
  }
}

void ExportTest::aPrintIsThePictureAtThePrintersResolution() {
  ErrorRecorder errors;
  auto form = ShownForm(QSize(300, 200));
  QVERIFY(form);
  StepTimes(*form, 25);
  QPrinter printer(QPrinter::HighResolution);
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(Path("picture.pdf"));
  printer.setResolution(150);
  const QSize page = printer.pageLayout().paintRectPixels(150).size();
  const QSize expected = QSize(300, 200).scaled(page, Qt::KeepAspectRatio);
  PrintPicture(form->Document(), *form->Image_SBM, printer);
  const QByteArray pdf = ReadBytes(Path("picture.pdf"));
  QVERIFY(pdf.startsWith("%PDF"));
  // The picture as one image of the printer's pixels, not the window's.
  QVERIFY2(pdf.contains(QString("/Width %1").arg(expected.width()).toLatin1()),
           qPrintable(QString("%1 x %2").arg(expected.width()).arg(expected.height())));
  QVERIFY(pdf.contains(QString("/Height %1").arg(expected.height()).toLatin1()));
  QVERIFY(expected.width() > 2 * 300);
  QCOMPARE(errors.messages, QStringList());
}

void ExportTest::copyThenPasteGivesTheStateBack() {
  ErrorRecorder errors;
  auto form = ShownForm();
  QVERIFY(form);
  form->ComboBox_SBMKind->setCurrentIndex(5);
  Enter(form->Edit_SBMRadius, "0.03");
  StepTimes(*form, 33);  // a state with every digit in use
  const ParticleState copied = form->model.current;
  MenuEntry(*form, "Copy_Tarvel")->trigger();
  const QString line = QApplication::clipboard()->text();
  QCOMPARE(line, QString::fromStdString(FormatStateLine("Petaloid", 0.03, copied)));
  QCOMPARE(QApplication::clipboard()->image(), form->Image_SBM->Picture());

  // Elsewhere, then pasted back: the table, the radius and the state, to the bit.
  form->ComboBox_SBMKind->setCurrentIndex(1);
  Enter(form->Edit_SBMRadius, "0");
  Enter(form->Edit_SBMPosx, "-0.2");
  QApplication::clipboard()->setText(line);
  MenuEntry(*form, "Paste_Tarvel")->trigger();
  QCOMPARE(form->ComboBox_SBMKind->currentIndex(), 5);
  QVERIFY(SameBits(form->model.radius, 0.03));
  QCOMPARE(form->Edit_SBMRadius->text(), QString("0.03"));
  QVERIFY(SameBits(form->model.current, copied));
  QVERIFY(SameBits(form->model.initial, copied));  // stopped: as typing would
  QCOMPARE(form->Edit_SBMVely->text(), Shown(copied.vy));
  QVERIFY(IsFreshRedraw(*form));
  // The same table and radius begin no new orbit of their own: the paste is one step.
  StepTimes(*form, 2);
  QApplication::clipboard()->setText(line);
  MenuEntry(*form, "Paste_Tarvel")->trigger();
  MenuEntry(*form, "Undo_Tarvel")->trigger();
  QCOMPARE(form->Document().Orbit().Count(), 2);
  // Four numbers set the state alone.
  QApplication::clipboard()->setText("0.5, 0.25, -0.125, 0.0625\n");
  MenuEntry(*form, "Paste_Tarvel")->trigger();
  QVERIFY(SameBits(form->model.current, ParticleState{0.5, 0.25, -0.125, 0.0625}));
  QCOMPARE(form->model.radius, 0.03);
  QCOMPARE(errors.messages, QStringList());
}

void ExportTest::aPasteThatIsNoStateChangesNothing_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<QString>("message");
  QTest::newRow("words") << "hello"
                         << "not a state: expected TABLE,RADIUS,X,Y,VX,VY or X,Y,VX,VY, "
                            "found 1 field";
  QTest::newRow("a bad number") << "Sinai,0,1,2,3,4e"
                                << "not a state: field 6 '4e' is not a "
                                   "decimal number";
  QTest::newRow("an unknown table")
      << "Billiard,0,0.5,0.5,0.1,0.05"
      << QString::fromStdString("no table is named \"Billiard\": the tables are " +
                                KnownTableNames() + ", and those opened from files");
}

void ExportTest::aPasteThatIsNoStateChangesNothing() {
  QFETCH(QString, text);
  QFETCH(QString, message);
  ErrorRecorder errors;
  auto form = ShownForm();
  QVERIFY(form);
  form->ComboBox_SBMKind->setCurrentIndex(3);
  StepTimes(*form, 12);
  const SessionView before = SessionViewOf(*form);
  QApplication::clipboard()->setText(text);
  MenuEntry(*form, "Paste_Tarvel")->trigger();
  QCOMPARE(errors.messages, QStringList{message});
  QCOMPARE(FirstDifference(SessionViewOf(*form), before), QString());
}

QTEST_MAIN(ExportTest)
#include "export_test.moc"
