// Window > Escape Statistics..., through its menu entry, controls and buttons: offered only for a
// table with holes; the ensemble run in the window is the model's for the same seed, sample by
// sample, with the model's mean, Kac's figure and fits shown; started on the hole, the mean
// return time agrees with Kac's lemma; the CSV holds the model's times with every digit, and a
// file that cannot be written changes nothing; the plots show the points and the fits; Cancel
// leaves no worker running.
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QProgressBar>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QtTest>
#include <cmath>

#include "app/analysis/escape_run.h"
#include "app/analysis/escape_statistics_window.h"
#include "app/analysis/survival_plot.h"
#include "app/window/analysis_menu.h"
#include "runtime/round_trip_text.h"
#include "window_fixture.h"

namespace {

constexpr int kRunWait = 20000;  // milliseconds an ensemble may take before the test gives up

QAction* EscapeEntry(TForm_Tarvel& form) {
  return form.MainMenu_Tarvel->findChild<QAction*>("EscapeStatistics_Tarvel");
}

// Chooses the shipped table whose name starts so; false when there is none.
bool ChooseTable(TForm_Tarvel& form, const QString& start) {
  for (int i = 0; i < form.ComboBox_SBMKind->count(); ++i) {
    if (form.ComboBox_SBMKind->itemText(i).startsWith(start)) {
      form.ComboBox_SBMKind->setCurrentIndex(i);
      return QString::fromStdString(form.model.table->Name()).startsWith(start);
    }
  }
  return false;
}

void TypeInto(QAbstractSpinBox* box, const QString& text) {
  box->selectAll();
  QTest::keyClick(box, Qt::Key_Backspace);
  QTest::keyClicks(box, text);
  QTest::keyClick(box, Qt::Key_Tab);
}

// The window on the holed Sinai table, its controls typed in.
EscapeStatisticsWindow* OpenOnHoledSinai(TForm_Tarvel& form, const char* count, const char* seed,
                                         bool onHoles) {
  if (!ChooseTable(form, "Sinai (square side 2") || !EscapeEntry(form)->isEnabled()) {
    return nullptr;
  }
  EscapeEntry(form)->trigger();
  EscapeStatisticsWindow* window = form.Analysis().Escape();
  TypeInto(window->findChild<QSpinBox*>("EscapeCount"), count);
  TypeInto(window->findChild<QSpinBox*>("EscapeSeed"), seed);
  window->findChild<QComboBox*>("EscapeStarts")->setCurrentIndex(onHoles ? 1 : 0);
  return window;
}

QString Number(double value) {
  return QString::number(value, 'g', 6).replace('-', QChar(0x2212));
}

int PixelsOf(const QImage& image, QRgb colour) {
  int count = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      count += image.pixel(x, y) == colour ? 1 : 0;
    }
  }
  return count;
}

}  // namespace

class EscapeStatisticsWindowTest : public QObject {
  Q_OBJECT

 private slots:
  void offeredOnlyForTablesWithHoles();
  void theWindowsEnsembleIsTheModels();
  void returnsToTheHoleTakeKacsMeanTime();
  void theCsvHoldsTheModelsTimes();
  void cancelLeavesNoWorker();
  void startsOnTheWallsTyped();
};

void EscapeStatisticsWindowTest::offeredOnlyForTablesWithHoles() {
  auto form = ShownForm();
  QVERIFY(form);
  QVERIFY(!EscapeEntry(*form)->isEnabled());  // the built-in Sinai table has none
  QVERIFY(ChooseTable(*form, "Square (side 2) with a hole"));
  QVERIFY(EscapeEntry(*form)->isEnabled());
  QVERIFY(ChooseTable(*form, "Circle"));
  QVERIFY(!EscapeEntry(*form)->isEnabled());
}

void EscapeStatisticsWindowTest::theWindowsEnsembleIsTheModels() {
  auto form = ShownForm();
  QVERIFY(form);
  EscapeStatisticsWindow* window = OpenOnHoledSinai(*form, "3000", "7", false);
  QVERIFY(window);
  // More orbits than a block, so that the blocks' seams are tried.
  QVERIFY(3000 > EscapeRun::kBlock * 2);
  window->SetFitRange(5, 60);
  Click(window->RunButton());
  QTRY_VERIFY_WITH_TIMEOUT(!window->Worker().Running() && window->Ensemble(), kRunWait);

  EscapeOptions options = window->Options();
  QCOMPARE(options.count, std::int64_t{3000});
  QCOMPARE(options.seed, std::uint64_t{7});
  const EscapeEnsemble model = RunEscapeEnsemble(*form->model.table, 0, options);
  const EscapeEnsemble& shown = *window->Ensemble();
  QCOMPARE(shown.samples.size(), model.samples.size());
  for (std::size_t i = 0; i < model.samples.size(); ++i) {
    QVERIFY(shown.samples[i].time == model.samples[i].time);  // QCOMPARE's is fuzzy
    QCOMPARE(shown.samples[i].bounces, model.samples[i].bounces);
    QCOMPARE(shown.samples[i].escaped, model.samples[i].escaped);
  }
  QCOMPARE(shown.lost, model.lost);

  const Estimate mean = *MeanEscapeTime(model);
  QVERIFY2(window->Mean()->text().contains(Number(mean.value)), qPrintable(window->Mean()->text()));
  QVERIFY(window->Kac()->text().contains(Number(*KacReturnTime(*form->model.table))));
  const Fit rate = *FitExponentialRate(model, 5, 60);
  const Fit slope = *FitPowerLaw(model, 5, 60);
  QVERIFY2(window->Fits()->text().contains(Number(rate.value)) &&
               window->Fits()->text().contains(Number(slope.value)) &&
               window->Fits()->text().contains(Number(rate.error)),
           qPrintable(window->Fits()->text()));
  // Sinai's table with a hole escapes exponentially: the rate near w / (pi A), the slope steep.
  QVERIFY(std::fabs(rate.value * *KacReturnTime(*form->model.table) - 1) < 0.2);

  // The plots: the survival points on the log-log and semi-log axes, with the fits over them.
  const QImage histogram = window->Histogram()->Picture();
  const QImage logLog = window->LogLog()->Picture();
  const QImage semiLog = window->SemiLog()->Picture();
  QVERIFY(PixelsOf(histogram, SurvivalPlot::kPointColour) > 100);
  QVERIFY(PixelsOf(logLog, SurvivalPlot::kPointColour) > 20);
  QVERIFY(PixelsOf(logLog, SurvivalPlot::kSlopeColour) > 10);
  QVERIFY(PixelsOf(semiLog, SurvivalPlot::kRateColour) > 10);
  QCOMPARE(PixelsOf(semiLog, SurvivalPlot::kSlopeColour), 0);
}

void EscapeStatisticsWindowTest::returnsToTheHoleTakeKacsMeanTime() {
  auto form = ShownForm();
  QVERIFY(form);
  EscapeStatisticsWindow* window = OpenOnHoledSinai(*form, "4000", "3", true);
  QVERIFY(window);
  Click(window->RunButton());
  QTRY_VERIFY_WITH_TIMEOUT(!window->Worker().Running() && window->Ensemble(), kRunWait);
  // Nearly all come back within the longest time (the table's corridors hold a few longer).
  QVERIFY(CensoredCount(*window->Ensemble()) <= 4);
  const Estimate mean = *MeanEscapeTime(*window->Ensemble());
  const double kac = *KacReturnTime(*form->model.table);
  QVERIFY2(std::fabs(mean.value - kac) < 3 * mean.error,
           qPrintable(QString("%1 +- %2 against %3").arg(mean.value).arg(mean.error).arg(kac)));
}

void EscapeStatisticsWindowTest::theCsvHoldsTheModelsTimes() {
  auto form = ShownForm();
  QVERIFY(form);
  EscapeStatisticsWindow* window = OpenOnHoledSinai(*form, "600", "11", false);
  QVERIFY(window);
  QTemporaryDir dir;
  const QString path = dir.filePath("escape.csv");
  {
    ErrorRecorder errors;
    QVERIFY_THROWS_EXCEPTION(Exception, window->ExportCsv(path));  // nothing run yet
  }
  QVERIFY(!QFile::exists(path));
  Click(window->RunButton());
  QTRY_VERIFY_WITH_TIMEOUT(!window->Worker().Running() && window->Ensemble(), kRunWait);
  window->ExportCsv(path);

  const EscapeEnsemble model = RunEscapeEnsemble(*form->model.table, 0, window->Options());
  QFile file(path);
  QVERIFY(file.open(QIODevice::ReadOnly));
  const QList<QByteArray> lines = file.readAll().split('\n');
  QCOMPARE(lines.size(), static_cast<qsizetype>(model.samples.size() + 2));  // a header, a last \n
  QCOMPARE(lines[0], QByteArray("index,time,bounces,escaped"));
  for (std::size_t i = 0; i < model.samples.size(); ++i) {
    const QList<QByteArray> fields = lines[static_cast<qsizetype>(i + 1)].split(',');
    QCOMPARE(fields.size(), 4);
    QCOMPARE(fields[0].toULongLong(), static_cast<qulonglong>(i));
    QVERIFY(fields[1].toDouble() == model.samples[i].time);  // every digit
    QCOMPARE(fields[2].toLongLong(), static_cast<qlonglong>(model.samples[i].bounces));
    QCOMPARE(fields[3], QByteArray(model.samples[i].escaped ? "1" : "0"));
  }
  // Into a folder that is not there, nothing is written and the error names the file.
  const QString nowhere = dir.filePath("missing/escape.csv");
  try {
    window->ExportCsv(nowhere);
    QFAIL("the export into a missing folder did not fail");
  } catch (const Exception& error) {
    QVERIFY(QString::fromStdString(error.Message()).contains("escape.csv"));
  }
  QVERIFY(!QFile::exists(nowhere));
}

void EscapeStatisticsWindowTest::cancelLeavesNoWorker() {
  auto form = ShownForm();
  QVERIFY(form);
  EscapeStatisticsWindow* window = OpenOnHoledSinai(*form, "5000000", "1", false);
  QVERIFY(window);
  Click(window->RunButton());
  QVERIFY(window->Worker().Running());
  QVERIFY(!window->RunButton()->isEnabled());
  QTRY_VERIFY_WITH_TIMEOUT(window->Progress()->value() > 0, kRunWait);
  Click(window->CancelButton());
  QVERIFY(!window->Worker().Running());
  QVERIFY(window->RunButton()->isEnabled());
  QTest::qWait(50);
  QVERIFY(!window->Ensemble());
}

void EscapeStatisticsWindowTest::startsOnTheWallsTyped() {
  auto form = ShownForm();
  QVERIFY(form);
  EscapeStatisticsWindow* window = OpenOnHoledSinai(*form, "500", "5", false);
  QVERIFY(window);
  auto* walls = window->findChild<QLineEdit*>("EscapeWalls");
  // Not a list of indices: the error says so, and nothing runs.
  {
    ErrorRecorder errors;
    TypeInto(walls, "0, two");
    Click(window->RunButton());
    QCOMPARE(errors.messages.size(), 1);
    QVERIFY2(errors.messages[0].contains("\"two\""), qPrintable(errors.messages[0]));
    QVERIFY(!window->Worker().Running());
  }
  // Only from the disc (wall 6, after the six segments): the model's ensemble from those starts.
  TypeInto(walls, "6");
  Click(window->RunButton());
  QTRY_VERIFY_WITH_TIMEOUT(!window->Worker().Running() && window->Ensemble(), kRunWait);
  EscapeOptions options = window->Options();
  QCOMPARE(options.starts.walls, std::vector<std::int32_t>{6});
  const EscapeEnsemble model = RunEscapeEnsemble(*form->model.table, 0, options);
  QCOMPARE(window->Ensemble()->samples.size(), model.samples.size());
  for (std::size_t i = 0; i < model.samples.size(); ++i) {
    QVERIFY(window->Ensemble()->samples[i].time == model.samples[i].time);
  }
  // Those starts differ from the ones over every wall.
  options.starts.walls.clear();
  QVERIFY(RunEscapeEnsemble(*form->model.table, 0, options).samples[0].time !=
          model.samples[0].time);
}

QTEST_MAIN(EscapeStatisticsWindowTest)
#include "escape_statistics_window_test.moc"
