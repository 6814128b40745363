// A monkey test of the window: a long, reproducible sequence of random user actions (clicks,
// typing, table changes, drags, resizes, waiting for ticks), with the window's invariants
// checked after every one of them.

#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QtTest>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "form_fixture.h"
#include "model/table_catalogue.h"
#include "runtime/exceptions.h"
#include "runtime/numbers.h"

namespace {

constexpr std::uint32_t kSeed = 20250808u;
constexpr int kActions = 20000;
// How many of the last actions a failure report lists.
constexpr std::size_t kTraceLength = 40;

const QString kActive = QStringLiteral("Active");
const QString kDisable = QStringLiteral("Disable");

// The wait edit's own message for a negative wait, "%1" being the text typed.
const char* const kNegativeWait = "'%1' is not a wait: enter 0 or more milliseconds";

const QStringList& MathMessages() {
  static const QStringList texts = {QString::fromUtf8(messages::kZeroDivide),
                                    QString::fromUtf8(messages::kInvalidOp),
                                    QString::fromUtf8(messages::kOverflow)};
  return texts;
}

// Characters a user may type into a number field, on purpose or by accident.
constexpr char kAlphabet[] = "0123456789+-.,eExX$ abcdfnzAFIN";

// Texts that sit on the boundaries of the two grammars and of the double range.
const char* const kTokens[] = {
    "1e308",
    "1e400",
    "1.7976931348623157e308",
    "-1.7976931348623157e308",
    "1.8e308",
    "1e4932",
    "1e5000",
    "-1e400",
    "1e300",
    "-1e300",
    "1e-300",
    "1e-400",
    "4.9e-324",
    "2.2e-308",
    "$7FFFFFFF",
    "$80000000",
    "$FFFFFFFF",
    "0x14",
    "0X7fffffff",
    "x64",
    "X0",
    "-$1",
    "+0x10",
    "2147483647",
    "2147483648",
    "-2147483648",
    "-2147483649",
    "99999999999999999999",
    "0",
    "-0",
    ".",
    "-",
    "+",
    "e",
    "1e",
    "1e+",
    ".5e-3",
    " 12 ",
    "  7",
    "1,5",
    "nan",
    "inf",
    "INF",
    "NAN",
    "0.5",
    "1E5",
    "",
    "   ",
    "0.1.2",
    "--1",
    "1e-",
    "12abc",
};

// Where a message in the error display came from.
enum class Source { Action, Frame };

struct Expected {
  bool running = false;
  QString caption = kActive;
};

// The first non-finite value among the model's and the view's, described, or an empty text.
QString NonFinite(const TForm_Tarvel& form) {
  const BilliardModel& m = form.model;
  const ViewTransform& v = form.view;
  const struct {
    const char* name;
    double value;
  } values[] = {
      {"radius", m.radius},
      {"initial.x", m.initial.x},
      {"initial.y", m.initial.y},
      {"initial.vx", m.initial.vx},
      {"initial.vy", m.initial.vy},
      {"current.x", m.current.x},
      {"current.y", m.current.y},
      {"current.vx", m.current.vx},
      {"current.vy", m.current.vy},
      {"next.x", m.next.x},
      {"next.y", m.next.y},
      {"next.vx", m.next.vx},
      {"next.vy", m.next.vy},
      {"screenPosition.x", m.screenPosition.x},
      {"screenPosition.y", m.screenPosition.y},
      {"screenHandle.x", m.screenHandle.x},
      {"screenHandle.y", m.screenHandle.y},
      {"view.xx", v.xx},
      {"view.xy", v.xy},
      {"view.xt", v.xt},
      {"view.yx", v.yx},
      {"view.yy", v.yy},
      {"view.yt", v.yt},
      {"view.screenRect[0].x", v.screenRect[0].x},
      {"view.screenRect[0].y", v.screenRect[0].y},
      {"view.screenRect[1].x", v.screenRect[1].x},
      {"view.screenRect[1].y", v.screenRect[1].y},
      {"view.worldRect[0].x", v.worldRect[0].x},
      {"view.worldRect[0].y", v.worldRect[0].y},
      {"view.worldRect[1].x", v.worldRect[1].x},
      {"view.worldRect[1].y", v.worldRect[1].y},
  };
  for (const auto& [name, value] : values) {
    if (!std::isfinite(value)) {
      return QString("%1 is %2").arg(name).arg(value);
    }
  }
  return {};
}

// The outcome of reading a text as an edit does: the value, or the message of the error.
struct Parsed {
  std::optional<double> value;
  QString message;
};

template <typename F>
Parsed ParseAs(F parse, const QString& text) {
  try {
    return {static_cast<double>(parse(text.toStdString())), {}};
  } catch (const std::exception& error) {
    return {std::nullopt, QString::fromUtf8(error.what())};
  }
}

// Watches every frame that the event loop starts on its own, a timer tick or a resize of the
// drawing panel, which can come in the middle of any action that processes events. An error in
// such a frame stops a running animation; a frame without one leaves the timer as it was.
class FrameWatch : public QObject {
 public:
  FrameWatch(TForm_Tarvel& form, ErrorRecorder& errors, Expected& expected,
             std::vector<Source>& sources, QStringList& violations)
      : form_(form),
        errors_(errors),
        expected_(expected),
        sources_(sources),
        violations_(violations) {
    form.Timer_SBM->installEventFilter(this);
    form.Panel_SBMAnim->installEventFilter(this);
    // Connected after the window's own handlers, so these run when the frame is over.
    connect(form.Timer_SBM, &QTimer::timeout, this, [this] { FrameEnded("tick"); });
    connect(form.Panel_SBMAnim, &TPanel::Resized, this, [this] { FrameEnded("panel resize"); });
  }

  int ticks = 0;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == form_.Timer_SBM && event->type() == QEvent::Timer) {
      ++ticks;
      if (!expected_.running) {
        violations_ << "a timer tick arrived while the animation should be stopped";
      }
      before_ = errors_.messages.size();
    } else if (watched == form_.Panel_SBMAnim && event->type() == QEvent::Resize) {
      before_ = errors_.messages.size();
    }
    return false;
  }

 private:
  void FrameEnded(const char* what) {
    const qsizetype after = errors_.messages.size();
    sources_.resize(after, Source::Action);
    for (qsizetype i = before_; i < after; ++i) {
      sources_[i] = Source::Frame;
      if (!MathMessages().contains(errors_.messages[i])) {
        violations_ << QString("%1: unexpected message \"%2\"").arg(what, errors_.messages[i]);
      }
    }
    if (after > before_) {
      expected_.running = false;
    } else if (form_.Timer_SBM->isActive() != expected_.running) {
      violations_ << QString("%1 without an error changed the timer to %2")
                         .arg(what)
                         .arg(form_.Timer_SBM->isActive() ? "running" : "stopped");
    }
    if (const QString bad = NonFinite(form_); !bad.isEmpty()) {
      violations_ << QString("after a %1: %2").arg(what, bad);
    }
    before_ = after;
  }

  TForm_Tarvel& form_;
  ErrorRecorder& errors_;
  Expected& expected_;
  std::vector<Source>& sources_;
  QStringList& violations_;
  qsizetype before_ = 0;
};

// The seed of the run; another one can be given for investigating, through TARVEL_MONKEY_SEED.
std::uint32_t Seed() {
  bool given = false;
  const uint seed = qEnvironmentVariable("TARVEL_MONKEY_SEED").toUInt(&given);
  return given ? seed : kSeed;
}

class Monkey {
 public:
  Monkey(TForm_Tarvel& form, ErrorRecorder& errors)
      : form_(form),
        errors_(errors),
        image_(form.Image_SBM),
        watch_(form, errors, expected_, sources_, violations_) {
    // The window redraws on every change signal of the combo box; an editable one signals an
    // empty choice also when nothing was chosen before.
    QObject::connect(form.ComboBox_SBMKind, &QComboBox::currentIndexChanged, &watch_,
                     [this] { ++tableSignals_; });
  }

  // Runs the actions; an empty text when every check held, else what failed and the actions
  // that led there.
  QString Run(int actions) {
    // For investigating: every action that takes longer than this many milliseconds is printed.
    const int slow = qEnvironmentVariableIsSet("TARVEL_MONKEY_SLOW")
                         ? qEnvironmentVariableIntValue("TARVEL_MONKEY_SLOW")
                         : -1;
    QElapsedTimer clock;
    for (action_ = 0; action_ < actions; ++action_) {
      actionStart_ = errors_.messages.size();
      frameKind_ = false;
      allowed_ = MathMessages();
      clock.start();
      DoOneAction();
      if (slow >= 0 && clock.elapsed() >= slow && !trace_.empty()) {
        qInfo("%lld ms: %s", clock.elapsed(), qPrintable(trace_.back()));
      }
      Check();
      if (!violations_.isEmpty()) {
        return Report();
      }
    }
    return {};
  }

  int Ticks() const { return watch_.ticks; }
  // Actions begun with an empty picture, where the view is degenerate.
  int Degenerate() const { return degenerate_; }
  int Messages() const { return static_cast<int>(errors_.messages.size()); }

 private:
  // Random numbers that do not depend on the standard library's distributions, so that the same
  // seed makes the same choices everywhere. How many ticks come while the monkey waits depends on
  // the machine's speed, and with them where the particle is when a later drag picks near it.
  std::uint32_t Below(std::uint32_t n) { return rng_() % n; }
  bool Chance(int percent) { return Below(100) < static_cast<std::uint32_t>(percent); }
  double Uniform(double low, double high) { return low + (high - low) * (rng_() / 4294967296.0); }
  int Between(int low, int high) { return low + static_cast<int>(Below(high - low + 1)); }

  void Log(const QString& text) {
    trace_.push_back(QString("#%1 %2").arg(action_).arg(text));
    if (trace_.size() > kTraceLength) {
      trace_.pop_front();
    }
  }

  void Fail(const QString& text) { violations_ << text; }

  void DoOneAction() {
    // A user soon makes a collapsed picture large again; until then every drag fails.
    if (image_->Picture().isNull()) {
      ++degenerate_;
      if (Chance(10)) {
        ResizeWindow();
        return;
      }
    }
    const std::uint32_t pick = Below(1000);
    if (pick < 80) {
      ClickAnim(Chance(85));
    } else if (pick < 150) {
      ClickStep(Chance(85));
    } else if (pick < 190) {
      ClickReset();
    } else if (pick < 530) {
      TypeIntoEdit();
    } else if (pick < 600) {
      ChangeTable();
    } else if (pick < 900) {
      Drag();
    } else if (pick < 920) {
      ResizeWindow();
    } else if (pick < 925) {
      CollapsePanel();
    } else {
      ProcessEvents();
    }
  }

  // --- Buttons.

  void Press(QPushButton* button, bool withMouse) {
    if (withMouse) {
      QTest::mouseClick(button, Qt::LeftButton);
    } else {
      QTest::keyClick(button, Qt::Key_Space);
    }
  }

  void ClickAnim(bool withMouse) {
    Log(QString("Anim (%1)").arg(withMouse ? "mouse" : "space"));
    // The click toggles the timer and names what the next click does.
    expected_.running = !expected_.running;
    expected_.caption = expected_.running ? kDisable : kActive;
    const bool stopping = !expected_.running;
    Press(form_.Button_SBMAnim, withMouse);
    if (stopping) {
      // The edits show where the particle stopped.
      const ParticleState& c = form_.model.current;
      const QStringList shown = {Shown(c.x), Shown(c.y), Shown(c.vx), Shown(c.vy)};
      const QStringList edits = {form_.Edit_SBMPosx->text(), form_.Edit_SBMPosy->text(),
                                 form_.Edit_SBMVelx->text(), form_.Edit_SBMVely->text()};
      if (shown != edits) {
        Fail(QString("after stopping, the edits show %1 instead of %2")
                 .arg(edits.join(' '), shown.join(' ')));
      }
    }
  }

  void ClickStep(bool withMouse) {
    Log(QString("Step (%1)").arg(withMouse ? "mouse" : "space"));
    // Step ends stopped and leaves the caption as it was.
    expected_.running = false;
    Press(form_.Button_SBMStep, withMouse);
  }

  void ClickReset() {
    Log("Reset");
    frameKind_ = true;
    Press(form_.Button_SBMReset, Chance(85));
    const ParticleState& c = form_.model.current;
    const ParticleState& i = form_.model.initial;
    if (c.x != i.x || c.y != i.y || c.vx != i.vx || c.vy != i.vy) {
      Fail("after Reset, current differs from initial");
    }
  }

  // --- Edits.

  static QString Shown(double value) {
    return QString::fromStdString(numbers::FormatEditReal(value));
  }

  QString Token() { return kTokens[Below(std::size(kTokens))]; }

  QString Garbage() {
    QString text;
    const int length = Between(1, 12);
    for (int i = 0; i < length; ++i) {
      text += QChar(kAlphabet[Below(sizeof kAlphabet - 1)]);
    }
    return text;
  }

  QString Oddity() {
    switch (Below(4)) {
      case 0:
      case 1:
        return Token();
      case 2:
        return Garbage();
      default:
        return Token() + Garbage();
    }
  }

  // A real of any magnitude that a double holds, written as the edits write numbers.
  QString AnyMagnitude() {
    const double mantissa = Uniform(1.0, 10.0) * (Chance(50) ? -1.0 : 1.0);
    return Shown(mantissa * std::pow(10.0, Between(-320, 307)));
  }

  QString RealText(int edit) {
    const std::uint32_t pick = Below(100);
    if (edit == 0) {  // radius
      if (pick < 55)
        return Shown(Uniform(0.0, 0.3));
      if (pick < 65)
        return "0";
      if (pick < 70)
        return Shown(Uniform(-0.3, 0.0));
      if (pick < 75)
        return AnyMagnitude();
      return Oddity();
    }
    if (edit <= 2) {  // position
      if (pick < 60)
        return Shown(Uniform(-1.0, 1.0));
      if (pick < 65)
        return Shown(Uniform(-1000.0, 1000.0));
      if (pick < 72)
        return AnyMagnitude();
      return Oddity();
    }
    // velocity
    if (pick < 55)
      return Shown(Uniform(-1.0, 1.0));
    if (pick < 60)
      return "0";
    if (pick < 70)
      return AnyMagnitude();
    return Oddity();
  }

  QString WaitText() {
    const std::uint32_t pick = Below(100);
    // Short waits are favoured, so that ticks come while the monkey waits.
    const int wait = Chance(50) ? Between(0, 3) : Between(0, 100);
    if (pick < 60)
      return QString::number(wait);
    if (pick < 65)
      return "  " + QString::number(wait);
    if (pick < 70)
      return "$" + QString::number(wait, 16);
    if (pick < 73)
      return "0x" + QString::number(wait, 16).toUpper();
    if (pick < 77)
      return "-" + QString::number(Between(1, 100));
    return Oddity();
  }

  void Clear(QLineEdit* edit) {
    if (Chance(80)) {
      QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
      QTest::keyClick(edit, Qt::Key_Backspace);
    } else {
      QTest::keyClick(edit, Qt::Key_End);
      for (int n = edit->text().size(); n > 0; --n) {
        QTest::keyClick(edit, Qt::Key_Backspace);
      }
    }
  }

  void TypeIntoEdit() {
    QLineEdit* const edits[] = {form_.Edit_SBMRadius, form_.Edit_SBMPosx, form_.Edit_SBMPosy,
                                form_.Edit_SBMVelx,   form_.Edit_SBMVely, form_.Edit_SBMWait};
    const int which = static_cast<int>(Below(std::size(edits)));
    QLineEdit* edit = edits[which];
    const bool wait = edit == form_.Edit_SBMWait;
    const QString typed = wait ? WaitText() : RealText(which);
    const bool clear = Chance(80);
    const bool enter = Chance(92);

    edit->setFocus();
    if (clear) {
      Clear(edit);
    } else {
      QTest::keyClick(edit, Qt::Key_End);
    }
    QTest::keyClicks(edit, typed);
    const QString text = edit->text();
    Log(QString("%1: %2\"%3\"%4 -> \"%5\"")
            .arg(edit->objectName(), clear ? "clear, " : "", typed, enter ? " Return" : "", text));
    if (!enter) {
      return;
    }
    if (wait) {
      EnterWait(text);
    } else {
      EnterReal(edit, which, text);
    }
  }

  void EnterReal(QLineEdit* edit, int which, const QString& text) {
    const Parsed parsed = ParseAs(numbers::ParseEditReal, text);
    BilliardModel& m = form_.model;
    double* const fields[] = {&m.radius, &m.current.x, &m.current.y, &m.current.vx, &m.current.vy};
    double* const initials[] = {nullptr, &m.initial.x, &m.initial.y, &m.initial.vx, &m.initial.vy};
    const double before = *fields[which];
    const bool running = expected_.running;
    const bool initialFollows = which > 0 && !running;
    QTest::keyClick(edit, Qt::Key_Return);
    if (!parsed.value) {
      // Rejected text: its one message and nothing stored, no redraw.
      allowed_ = {parsed.message};
      expectedMessages_ = 1;
      if (!Same(*fields[which], before)) {
        Fail(QString("rejected \"%1\" changed the model").arg(text));
      }
      return;
    }
    frameKind_ = true;
    if (!Same(*fields[which], *parsed.value) ||
        (initialFollows && !Same(*initials[which], *parsed.value))) {
      Fail(QString("\"%1\" was not stored as %2").arg(text).arg(*parsed.value, 0, 'g', 17));
    }
  }

  void EnterWait(const QString& text) {
    const Parsed parsed = ParseAs(numbers::ParseInt, text);
    const int before = form_.Timer_SBM->interval();
    QTest::keyClick(form_.Edit_SBMWait, Qt::Key_Return);
    if (parsed.value && *parsed.value >= 0) {
      allowed_.clear();
      if (form_.Timer_SBM->interval() != static_cast<int>(*parsed.value)) {
        Fail(
            QString("wait \"%1\" gave the interval %2").arg(text).arg(form_.Timer_SBM->interval()));
      }
      return;
    }
    allowed_ = {parsed.value ? QString(kNegativeWait).arg(text) : parsed.message};
    expectedMessages_ = 1;
    if (form_.Timer_SBM->interval() != before) {
      Fail(QString("rejected wait \"%1\" changed the interval").arg(text));
    }
  }

  static bool Same(double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); }

  // --- Table choice.

  void ChangeTable() {
    QComboBox* combo = form_.ComboBox_SBMKind;
    const int signalsBefore = tableSignals_;
    const std::uint32_t pick = Below(10);
    if (pick < 6) {
      const Qt::Key keys[] = {Qt::Key_Up, Qt::Key_Down, Qt::Key_PageUp, Qt::Key_PageDown};
      const Qt::Key key = keys[Below(std::size(keys))];
      Log(QString("table: key %1").arg(QKeySequence(key).toString()));
      QTest::keyClick(combo, key);
    } else {
      // As a choice from the list; -1 is the empty choice that an editable combo box allows.
      const int index = pick < 9 ? static_cast<int>(Below(kTableCount)) : -1;
      Log(QString("table: choose %1").arg(index));
      combo->setCurrentIndex(index);
    }
    frameKind_ = tableSignals_ != signalsBefore;
    const int entry = std::clamp(combo->currentIndex(), 0, kTableCount - 1);
    if (form_.model.walls != TableCatalogue[entry].walls ||
        form_.model.wallCount != TableCatalogue[entry].wallCount) {
      Fail(QString("combo box on %1, model not on table %2").arg(combo->currentIndex()).arg(entry));
    }
  }

  // --- Mouse.

  QPoint Near(const Vector2& p, int reach) {
    auto clampInt = [](double v) { return static_cast<int>(std::clamp(v, -1e9, 1e9)); };
    return QPoint(clampInt(p.x) + Between(-reach, reach), clampInt(p.y) + Between(-reach, reach));
  }

  // Anywhere: on the picture, around it, or very far away.
  QPoint Anywhere() {
    const int w = std::max(1, image_->width());
    const int h = std::max(1, image_->height());
    switch (Below(10)) {
      case 0:
        return QPoint(Between(-1000000000, 1000000000), Between(-1000000000, 1000000000));
      case 1:
      case 2:
        return QPoint(Between(-2 * w, 3 * w), Between(-2 * h, 3 * h));
      default:
        return QPoint(Between(0, w - 1), Between(0, h - 1));
    }
  }

  QPoint DragStart() {
    switch (Below(10)) {
      case 0:
      case 1:
      case 2:
      case 3:
        return Near(form_.model.screenPosition, 30);
      case 4:
      case 5:
      case 6:
        return Near(form_.model.screenHandle, 30);
      default:
        return Anywhere();
    }
  }

  Qt::MouseButton AnyButton() {
    const Qt::MouseButton buttons[] = {Qt::LeftButton,   Qt::LeftButton, Qt::LeftButton,
                                       Qt::LeftButton,   Qt::LeftButton, Qt::RightButton,
                                       Qt::MiddleButton, Qt::BackButton};
    return buttons[Below(std::size(buttons))];
  }

  static QString ButtonName(Qt::MouseButton button) {
    switch (button) {
      case Qt::LeftButton:
        return "left";
      case Qt::RightButton:
        return "right";
      case Qt::MiddleButton:
        return "middle";
      default:
        return "back";
    }
  }

  static QString Point(QPoint p) { return QString("(%1, %2)").arg(p.x()).arg(p.y()); }

  // Hovering with no button down goes through the platform's cursor, so it stays within a
  // range that the platform's own arithmetic handles.
  QPoint HoverPoint() {
    const int w = std::max(1, image_->width());
    const int h = std::max(1, image_->height());
    return QPoint(Between(-w, 2 * w), Between(-h, 2 * h));
  }

  void Drag() {
    QString trace;
    if (Chance(20)) {
      const QPoint hover = HoverPoint();
      trace += "hover " + Point(hover) + ", ";
      QTest::mouseMove(image_, hover);
    }
    const Qt::MouseButton button = AnyButton();
    const QPoint start = DragStart();
    const bool doubleClick = Chance(5);
    trace += QString("%1 %2 at %3")
                 .arg(doubleClick ? "double click" : "press", ButtonName(button), Point(start));
    if (doubleClick) {
      // The second press of a double click arrives as a double-click event and stays down.
      QTest::mouseClick(image_, button, {}, start);
      QTest::mouseDClick(image_, button, {}, start);
    } else {
      QTest::mousePress(image_, button, {}, start);
    }
    QPoint last = start;
    const int moves = Between(0, 6);
    for (int i = 0; i < moves; ++i) {
      const std::uint32_t pick = Below(100);
      if (pick < 8) {
        // Another button pressed and let go during the drag ends it.
        Qt::MouseButton other = AnyButton();
        if (other != button) {
          trace += ", other " + ButtonName(other);
          QTest::mousePress(image_, other, {}, last);
          QTest::mouseRelease(image_, other, {}, last);
        }
      } else if (pick < 12) {
        // The keyboard can start or stop the animation while the mouse holds the particle.
        trace += ", Anim (space)";
        expected_.running = !expected_.running;
        expected_.caption = expected_.running ? kDisable : kActive;
        QTest::keyClick(form_.Button_SBMAnim, Qt::Key_Space);
      } else if (pick < 16) {
        trace += ", wait";
        QTest::qWait(1);
      } else {
        last = pick < 30 ? Anywhere() : Near(ToVector(last), 80);
        trace += ", move " + Point(last);
        QTest::mouseMove(image_, last);
      }
    }
    const QPoint end = Chance(70) ? last : Anywhere();
    trace += ", release " + Point(end);
    QTest::mouseRelease(image_, button, {}, end);
    Log(trace);
    if (form_.model.dragTarget != DragNothing) {
      Fail("a drag is still marked active after every button was released");
    }
  }

  static Vector2 ToVector(QPoint p) { return Vector2{double(p.x()), double(p.y())}; }

  // --- Sizes and time.

  void ResizeWindow() {
    QSize size;
    const std::uint32_t pick = Below(100);
    if (pick < 3) {
      size = QSize(Between(2000, 4000), Between(1500, 3000));
    } else if (pick < 15) {
      size = QSize(Between(0, 300), Between(0, 300));
    } else {
      size = QSize(Between(200, 1200), Between(100, 900));
    }
    Log("resize window " + QString("%1 x %2").arg(size.width()).arg(size.height()));
    form_.resize(size);
    QCoreApplication::processEvents();
  }

  void CollapsePanel() {
    const QSize now = form_.Panel_SBMAnim->size();
    const QSize size = Chance(40)   ? QSize(0, now.height())
                       : Chance(60) ? QSize(now.width(), 0)
                                    : QSize(0, 0);
    Log(QString("resize panel %1 x %2").arg(size.width()).arg(size.height()));
    form_.Panel_SBMAnim->resize(size);
  }

  void ProcessEvents() {
    const int ms = Between(0, 3);
    Log(QString("process events %1 ms").arg(ms));
    if (ms == 0) {
      QCoreApplication::processEvents();
    } else {
      QTest::qWait(ms);
    }
  }

  // --- Checks after every action.

  void Check() {
    // Messages raised by the action itself, not by a frame that the event loop started.
    const qsizetype end = errors_.messages.size();
    sources_.resize(end, Source::Action);
    int own = 0;
    for (qsizetype i = actionStart_; i < end; ++i) {
      if (sources_[i] != Source::Action) {
        continue;
      }
      ++own;
      if (!allowed_.contains(errors_.messages[i])) {
        Fail(QString("unexpected message \"%1\" (allowed: %2)")
                 .arg(errors_.messages[i], allowed_.join(" | ")));
      }
    }
    if (expectedMessages_ > 0 && own != expectedMessages_) {
      Fail(QString("%1 messages where %2 was due").arg(own).arg(expectedMessages_));
    }
    expectedMessages_ = 0;
    // An error in a frame that the action ran stops a running animation.
    if (frameKind_ && own > 0) {
      expected_.running = false;
    }

    if (form_.Timer_SBM->isActive() != expected_.running) {
      Fail(QString("the timer is %1 where it should be %2")
               .arg(form_.Timer_SBM->isActive() ? "running" : "stopped",
                    expected_.running ? "running" : "stopped"));
    }
    if (form_.Button_SBMAnim->text() != expected_.caption) {
      Fail(QString("the Anim caption is \"%1\" where it should be \"%2\"")
               .arg(form_.Button_SBMAnim->text(), expected_.caption));
    }
    if (const QString bad = NonFinite(form_); !bad.isEmpty()) {
      Fail(bad);
    }
    const QImage& picture = image_->Picture();
    if (!picture.isNull()) {
      const QSize due = image_->size() * image_->devicePixelRatioF();
      if (picture.size() != due) {
        Fail(QString("the picture is %1 x %2 for an image of %3 x %4")
                 .arg(picture.width())
                 .arg(picture.height())
                 .arg(due.width())
                 .arg(due.height()));
      }
    }
  }

  // The actions that led to the failure go to the log line by line, since a failure message is
  // cut short; the failure itself says what went wrong.
  QString Report() const {
    qWarning("last actions before the failure:");
    for (const QString& line : trace_) {
      qWarning("  %s", qPrintable(line));
    }
    return QString("after action %1 of seed %2: %3")
        .arg(action_)
        .arg(seed_)
        .arg(violations_.join("; "));
  }

  TForm_Tarvel& form_;
  ErrorRecorder& errors_;
  TImage* image_;
  std::uint32_t seed_ = Seed();
  std::mt19937 rng_{seed_};
  Expected expected_;
  std::vector<Source> sources_;
  QStringList violations_;
  FrameWatch watch_;
  std::deque<QString> trace_;
  int action_ = 0;
  qsizetype actionStart_ = 0;
  bool frameKind_ = false;
  QStringList allowed_;
  int expectedMessages_ = 0;
  int degenerate_ = 0;
  int tableSignals_ = 0;
};

}  // namespace

class MonkeyTest : public QObject {
  Q_OBJECT

 private slots:
  void aVeryLongHandleIsDrawnAtOnce();
  void randomActionsKeepEveryInvariant();
};

// Found by the monkey: a velocity so large that the handle lies millions of pixels away made the
// redraw build its repaint band piece by piece along the whole line, which took minutes.
void MonkeyTest::aVeryLongHandleIsDrawnAtOnce() {
  ErrorRecorder errors;
  auto form = ShownForm();
  QVERIFY(form);
  // A shallow diagonal handle: the band along it is a staircase of boxes that do not merge.
  for (QLineEdit* edit : {form->Edit_SBMVelx, form->Edit_SBMVely}) {
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(edit, edit == form->Edit_SBMVelx ? "23215307.8509544" : "4573607.67302147");
    QTest::keyClick(edit, Qt::Key_Return);
  }
  QCOMPARE(form->model.current.vx, 23215307.8509544);
  QCOMPARE(form->model.current.vy, 4573607.67302147);
  QVERIFY(errors.messages.isEmpty());
  QVERIFY(std::isfinite(form->model.screenHandle.x));
}

void MonkeyTest::randomActionsKeepEveryInvariant() {
  ErrorRecorder errors;
  auto form = ShownForm();
  QVERIFY(form);
  QVERIFY(!form->Timer_SBM->isActive());
  QCOMPARE(form->Button_SBMAnim->text(), kActive);

  QElapsedTimer clock;
  clock.start();
  Monkey monkey(*form, errors);
  const int actions = qEnvironmentVariableIsSet("TARVEL_MONKEY_ACTIONS")
                          ? qEnvironmentVariableIntValue("TARVEL_MONKEY_ACTIONS")
                          : kActions;
  const QString failure = monkey.Run(actions);
  qInfo("%d actions in %lld ms: %d timer ticks, %d messages, %d actions on an empty picture",
        actions, clock.elapsed(), monkey.Ticks(), monkey.Messages(), monkey.Degenerate());
  QVERIFY2(failure.isEmpty(), qPrintable(failure));
}

QTEST_MAIN(MonkeyTest)
#include "monkey_test.moc"
