// The picture beyond the window and the state through the clipboard: an SVG read back has the
// table's walls and every chord of the orbit where the picture has them; a PNG of twice the size
// is the picture that a window of that size draws, not the picture scaled; a print goes to a PDF
// at the printer's resolution; Copy then Paste gives the state back to the bit.

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QComboBox>
#include <QLineEdit>
#include <QPainter>
#include <QPrinter>
#include <QSvgRenderer>
#include <QXmlStreamReader>
#include <QtTest>
#include <algorithm>
#include <cmath>
#include <memory>

#include "app/document/clipboard_actions.h"
#include "app/files/export.h"
#include "app/picture/frame.h"
#include "app/window/file_menu.h"
#include "model/files/state_line.h"
#include "model/tables/table_choice.h"
#include "session_fixture.h"

namespace {

// An SVG's elements, as far as the tests look at them.
struct SvgDrawing {
  int paths = 0;
  int circles = 0;
  int rects = 0;
  std::vector<std::vector<QPointF>> polylines;
  std::vector<QString> pathData;
  QSize viewBox;
};

SvgDrawing ReadSvg(const QByteArray& svg) {
  SvgDrawing d;
  QXmlStreamReader xml(svg);
  while (!xml.atEnd()) {
    if (xml.readNext() != QXmlStreamReader::StartElement) {
      continue;
    }
    const auto name = xml.name();
    if (name == QLatin1String("svg")) {
      const QStringList box = xml.attributes().value("viewBox").toString().split(' ');
      d.viewBox = box.size() == 4 ? QSize(box[2].toInt(), box[3].toInt()) : QSize();
    } else if (name == QLatin1String("path")) {
      ++d.paths;
      d.pathData.push_back(xml.attributes().value("d").toString());
    } else if (name == QLatin1String("circle")) {
      ++d.circles;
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

}  // namespace

class ExportTest : public QObject {
  Q_OBJECT

 private slots:
  void init() { QVERIFY(scratch_.isValid()); }
  void anSvgHasTheWallsAndEveryChord_data();
  void anSvgHasTheWallsAndEveryChord();
  void aPngOfTwiceTheSizeIsRedrawnNotScaled();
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

  SaveAsKind(form->Document(), *form->Image_SBM, form->Session(), Path("orbit.svg"),
             SaveKind::kSvg);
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
             QSize(480, 400));
  const QImage png(Path("twice.png"));
  QCOMPARE(png.size(), QSize(480, 400));
  QCOMPARE(png.convertToFormat(QImage::Format_RGB32), twice->Image_SBM->Picture());
  // As shown: the picture itself.
  SaveAsKind(form->Document(), *form->Image_SBM, form->Session(), Path("shown.png"),
             SaveKind::kPng);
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
