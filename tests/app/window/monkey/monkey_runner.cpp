/*
 * Drives the real window through one action after another and compares it with the oracle's
 * prediction. Apply opens the action in the oracle, lets Applier work the widgets through QTest,
 * and then has Check judge the messages and the visible state. Meanwhile FrameWatch brackets the
 * timer and resize frames that the event loop runs and marks their messages in fromFrame_, so that
 * Check counts just the action's own. A click or a Return is told to the oracle before the widget
 * gets it, while the outcome of a table change or a lost particle is reported afterwards. After
 * the first violation Apply refuses further actions.
 */
#include "monkey_runner.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <cmath>
#include <optional>
#include <string_view>

#include "app/window/hole_readout.h"
#include "model/tables/table_catalogue.h"
#include "window_fixture.h"

namespace monkey {

namespace {

// How many of the last actions a failure report lists.
constexpr std::size_t kRecentLength = 40;

// The first value among the model's and the view's that is not finite, described, or an empty
// text.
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
    // This is false for NaN and for both infinities, so one test catches overflows and invalid
    // results alike.
    if (!std::isfinite(value)) {
      return QString("%1 is %2").arg(name).arg(value);
    }
  }
  return {};
}

// Exact equality without a tolerance, except that two NaNs count as equal; with == alone, a field
// that held NaN and was left untouched would look changed.
bool Same(double a, double b) {
  return a == b || (std::isnan(a) && std::isnan(b));
}

void PressButton(QPushButton* button, Press press) {
  if (press == Press::Mouse) {
    QTest::mouseClick(button, Qt::LeftButton);
  } else {
    QTest::keyClick(button, Qt::Key_Space);
  }
}

}  // namespace

// The values are copies, so a scene goes stale with the next action or tick and has to be taken
// again before each choice. A null picture is what counts as collapsed.
Scene SceneOf(const TForm_Tarvel& form) {
  const BilliardModel& m = form.model;
  return {form.Image_SBM->Picture().isNull(), QPointF(m.screenPosition.x, m.screenPosition.y),
          QPointF(m.screenHandle.x, m.screenHandle.y), form.Image_SBM->size(),
          form.Panel_SBMAnim->size()};
}

// Watches every frame that the event loop starts on its own, a timer tick or a resize of the
// drawing panel, which can come in the middle of any action that processes events. An error in
// such a frame stops a running animation; a frame without one leaves the timer as it was.
class Runner::FrameWatch : public QObject {
 public:
  // Takes form_ out of the runner, so the runner must have set that member before it creates the
  // watch.
  explicit FrameWatch(Runner& runner) : runner_(runner), form_(runner.form_) {
    // A filter sees an event before the watched object handles it, which is the moment to note the
    // message count. The signals connected below then close the frame.
    form_.Timer_SBM->installEventFilter(this);
    form_.Panel_SBMAnim->installEventFilter(this);
    // Connected after the window's own handlers, so these run when the frame is over.
    connect(form_.Timer_SBM, &QTimer::timeout, this, [this] { FrameEnded("tick"); });
    connect(form_.Panel_SBMAnim, &TPanel::Resized, this, [this] { FrameEnded("panel resize"); });
  }

  int ticks = 0;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == form_.Timer_SBM && event->type() == QEvent::Timer) {
      ++ticks;
      // The oracle is asked before the window handles the tick, so a timer left running after a
      // stop is caught even if this tick would end it.
      if (!runner_.oracle_.State().running) {
        runner_.Fail("a timer tick arrived while the animation should be stopped");
      }
      before_ = runner_.errors_.messages.size();
    } else if (watched == form_.Panel_SBMAnim && event->type() == QEvent::Resize) {
      before_ = runner_.errors_.messages.size();
    }
    // False passes the event on; true would swallow it, and the window would neither tick nor
    // resize.
    return false;
  }

 private:
  // Closes a frame: every message from before_ up to the present count belongs to it. With before_
  // at 5 and 7 messages now, entries 5 and 6 are marked as the frame's.
  void FrameEnded(const char* what) {
    const QStringList& messages = runner_.errors_.messages;
    const qsizetype after = messages.size();
    // Entries added here start as false, so messages that the action raised before this frame stay
    // its own.
    runner_.fromFrame_.resize(after, false);
    for (qsizetype i = before_; i < after; ++i) {
      runner_.fromFrame_[i] = true;
      if (!MathMessages().contains(messages[i])) {
        runner_.Fail(QString("%1: unexpected message \"%2\"").arg(what, messages[i]));
      }
    }
    // After an error the prediction is set to stopped and the timer is not compared here; Check
    // does that at the end of the action.
    if (after > before_) {
      runner_.oracle_.FrameFailed();
    } else {
      // A tick that finds the particle gone stops the animation.
      if (what == std::string_view("tick") && form_.Document().Orbit().Exit()) {
        // The oracle is told first, so the comparison below demands that the window has stopped
        // its timer by itself.
        runner_.oracle_.ParticleLeft();
      }
      if (form_.Timer_SBM->isActive() != runner_.oracle_.State().running) {
        runner_.Fail(QString("%1 without an error changed the timer to %2")
                         .arg(what)
                         .arg(form_.Timer_SBM->isActive() ? "running" : "stopped"));
      }
    }
    if (const QString bad = NonFinite(form_); !bad.isEmpty()) {
      runner_.Fail(QString("after a %1: %2").arg(what, bad));
    }
    // Moves the start past the messages already handled, so a later signal cannot claim them
    // again.
    before_ = after;
  }

  Runner& runner_;
  TForm_Tarvel& form_;
  // Index in the recorder's list of the first message that the current frame may raise.
  qsizetype before_ = 0;
};

// Does one action to the window as a user would, telling the oracle each step as it reaches the
// window, and checks what only that kind of action shows. Returns a comment for the trace: what
// the window showed that the action line does not say.
struct Runner::Applier {
  Runner& runner;
  TForm_Tarvel& form;
  Oracle& oracle;

  QString operator()(const ClickAnim& a) {
    // Read before the press, as are the oracle's state and its answer below: the click changes the
    // very things that decide what it should do.
    const std::optional<HoleExit> gone = form.Document().Orbit().Exit();
    const bool starting = !oracle.State().running;
    const bool stopping = oracle.ClickAnim(gone.has_value());
    PressButton(form.Button_SBMAnim, a.press);
    if (gone && starting && form.Label_SBMHole->text() != HoleReadout::GoneTextOf(*gone)) {
      runner.Fail(QString("Active after the particle left says \"%1\" below the readout")
                      .arg(form.Label_SBMHole->text()));
    }
    if (stopping) {
      // The edits show where the particle stopped.
      const ParticleState& c = form.model.current;
      const QStringList shown = {Shown(c.x), Shown(c.y), Shown(c.vx), Shown(c.vy)};
      // Places 1 to 4 are the position and velocity edits; the radius at 0 and the wait at 5 are
      // left out. The comparison is between texts, as the edits show rounded numbers.
      const QStringList edits = EditTexts(form).mid(1, 4);
      if (shown != edits) {
        runner.Fail(QString("after stopping, the edits show %1 instead of %2")
                        .arg(edits.join(' '), shown.join(' ')));
      }
    }
    return {};
  }

  QString operator()(const ClickStep& a) {
    oracle.ClickStep();
    PressButton(form.Button_SBMStep, a.press);
    // Known only after the step has run. The prediction is already stopped by ClickStep and stays
    // so.
    if (form.Document().Orbit().Exit()) {
      oracle.ParticleLeft();
      return "left the table";
    }
    return {};
  }

  QString operator()(const ClickReset& a) {
    // Marks the action as one with a redraw of its own, so that EndAction predicts a stop if that
    // redraw raises a message.
    oracle.ClickReset();
    PressButton(form.Button_SBMReset, a.press);
    if (!(form.model.current == form.model.initial)) {
      runner.Fail("after Reset, current differs from initial");
    }
    return {};
  }

  QString operator()(const TypeText& a) {
    QLineEdit* edit = Edits(form)[a.edit];
    edit->setFocus();
    switch (a.clearing) {
      case Clearing::Keep:
        QTest::keyClick(edit, Qt::Key_End);
        break;
      case Clearing::SelectAll:
        QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(edit, Qt::Key_Backspace);
        break;
      case Clearing::Backspaces:
        QTest::keyClick(edit, Qt::Key_End);
        // The length is taken once, before anything is deleted. Counting up to the current size
        // would meet the shrinking text halfway: of 4 characters, 2 would remain.
        for (qsizetype n = edit->text().size(); n > 0; --n) {
          QTest::keyClick(edit, Qt::Key_Backspace);
        }
        break;
    }
    QTest::keyClicks(edit, a.text);
    // What Return submits is the whole content of the edit, not a.text: with Keep, an old "0.1"
    // and a typed "5" give "0.15". It is read before Return, whose handler may rewrite the edit.
    const QString text = edit->text();
    // Without Return the oracle hears nothing, so Check expects the radius and the interval to be
    // unchanged.
    if (a.enter) {
      if (a.edit == kWaitEdit) {
        EnterWait(text);
      } else {
        EnterReal(edit, a.edit, text);
      }
    }
    return QString("shows \"%1\"").arg(text);
  }

  // Enters a number in one of the edits 0 to 4 and checks the model field at the same place. A
  // rejected text must leave the field alone; its one due message is counted later in Check.
  void EnterReal(QLineEdit* edit, int which, const QString& text) {
    BilliardModel& m = form.model;
    double* const fields[] = {&m.radius, &m.current.x, &m.current.y, &m.current.vx, &m.current.vy};
    // The radius has no initial counterpart. The null is never dereferenced, because the oracle
    // sets initialFollows only for places above 0.
    double* const initials[] = {nullptr, &m.initial.x, &m.initial.y, &m.initial.vx, &m.initial.vy};
    const double before = *fields[which];
    const Entry entry = oracle.Return(which, text);
    QTest::keyClick(edit, Qt::Key_Return);
    if (!entry.value) {
      if (!Same(*fields[which], before)) {
        runner.Fail(QString("rejected \"%1\" changed the model").arg(text));
      }
      return;
    }
    // For 0.5 typed as x while stopped, current.x and initial.x must both be 0.5; while the
    // animation runs, just current.x is checked.
    if (!Same(*fields[which], *entry.value) ||
        (entry.initialFollows && !Same(*initials[which], *entry.value))) {
      runner.Fail(QString("\"%1\" was not stored as %2").arg(text).arg(*entry.value, 0, 'g', 17));
    }
  }

  // An accepted wait must become the timer's interval, and the oracle then allows no message at
  // all. A value such as -5 parses but is rejected, so the interval must stay as it was.
  void EnterWait(const QString& text) {
    const int before = form.Timer_SBM->interval();
    const Entry entry = oracle.Return(kWaitEdit, text);
    QTest::keyClick(form.Edit_SBMWait, Qt::Key_Return);
    if (entry.value) {
      if (form.Timer_SBM->interval() != static_cast<int>(*entry.value)) {
        runner.Fail(
            QString("wait \"%1\" gave the interval %2").arg(text).arg(form.Timer_SBM->interval()));
      }
    } else if (form.Timer_SBM->interval() != before) {
      runner.Fail(QString("rejected wait \"%1\" changed the interval").arg(text));
    }
  }

  QString operator()(const TableKey& a) {
    return ChangeTable([&](QComboBox* combo) { QTest::keyClick(combo, a.key); });
  }

  QString operator()(const TableChoice& a) {
    return ChangeTable([&](QComboBox* combo) { combo->setCurrentIndex(a.index); });
  }

  template <typename F>
  QString ChangeTable(F change) {
    QComboBox* combo = form.ComboBox_SBMKind;
    const int signalsBefore = runner.tableSignals_;
    change(combo);
    // Whether the box signalled is known only after the change. A key that moves nothing, such as
    // Up on the first item, gives no signal, and the oracle then expects no redraw.
    oracle.TableChanged(runner.tableSignals_ != signalsBefore);
    // No choice reads as the first table; the built-in tables take the catalogue's walls, the
    // items after them the window's other tables.
    const int entry = std::max(combo->currentIndex(), 0);
    const bool builtin = entry < kTableCount;
    const Table& table = form.Document().Tables().At(entry);
    const Wall* walls = builtin ? TableCatalogue[entry].walls : table.Walls().data();
    // Tables and walls are compared by address: the model has to point at the window's own
    // objects, and an equal copy would fail.
    if (form.model.table != &table || form.model.walls != walls ||
        form.model.wallCount != static_cast<std::int32_t>(table.Walls().size())) {
      runner.Fail(
          QString("combo box on %1, model not on table %2").arg(combo->currentIndex()).arg(entry));
    }
    return QString("on %1").arg(combo->currentIndex());
  }

  QString operator()(const Drag& a) {
    TImage* image = form.Image_SBM;
    if (a.hover) {
      QTest::mouseMove(image, *a.hover);
    }
    if (a.doubleClick) {
      // The second press of a double click arrives as a double-click event and stays down.
      QTest::mouseClick(image, a.button, {}, a.start);
      QTest::mouseDClick(image, a.button, {}, a.start);
    } else {
      QTest::mousePress(image, a.button, {}, a.start);
    }
    // Where the mouse is now, so that another button is pressed and released there and not at the
    // start of the drag.
    QPoint last = a.start;
    for (const DragStep& step : a.steps) {
      switch (step.kind) {
        case DragStep::Kind::OtherButton:
          // Another button pressed and let go during the drag ends it.
          QTest::mousePress(image, step.button, {}, last);
          QTest::mouseRelease(image, step.button, {}, last);
          break;
        case DragStep::Kind::Anim:
          // The exit is read afresh at each such step, because ticks during an earlier wait may
          // have carried the particle through a hole.
          oracle.ClickAnim(form.Document().Orbit().Exit().has_value());
          QTest::keyClick(form.Button_SBMAnim, Qt::Key_Space);
          break;
        case DragStep::Kind::Wait:
          QTest::qWait(1);
          break;
        case DragStep::Kind::Move:
          last = step.to;
          QTest::mouseMove(image, last);
          break;
      }
    }
    // Sent even if another button has already ended the drag; otherwise this button would stay
    // down into the next action.
    QTest::mouseRelease(image, a.button, {}, a.end);
    if (form.model.dragTarget != DragNothing) {
      runner.Fail("a drag is still marked active after every button was released");
    }
    return {};
  }

  QString operator()(const ResizeWindow& a) {
    form.resize(a.size);
    // Lets queued layout and resize events through, so that Check compares the picture with the
    // image's settled size.
    QCoreApplication::processEvents();
    return {};
  }

  QString operator()(const ResizePanel& a) {
    form.Panel_SBMAnim->resize(a.size);
    return {};
  }

  QString operator()(const ProcessEvents& a) {
    // A wait of 0 handles what is pending and returns; a longer one keeps the loop running, so
    // timer ticks can arrive.
    if (a.ms == 0) {
      QCoreApplication::processEvents();
    } else {
      QTest::qWait(a.ms);
    }
    return {};
  }
};

// The prediction starts from what the window shows now, so the runner can take over a window
// already in use. fromFrame_ gets an entry for each message already recorded, which keeps its
// indices in step with the recorder's list.
Runner::Runner(TForm_Tarvel& form, ErrorRecorder& errors)
    : form_(form),
      errors_(errors),
      oracle_(Predicted{form.Timer_SBM->isActive(), form.Button_SBMAnim->text(), form.model.radius,
                        form.Timer_SBM->interval()}),
      fromFrame_(errors.messages.size(), false),
      watch_(std::make_unique<FrameWatch>(*this)) {
  // The window redraws on every change signal of the combo box; an editable one signals an
  // empty choice also when nothing was chosen before.
  QObject::connect(form.ComboBox_SBMKind, &QComboBox::currentIndexChanged, watch_.get(),
                   [this] { ++tableSignals_; });
}

// Defined here because FrameWatch is a complete type only in this source, and deleting it through
// a smart pointer needs that.
Runner::~Runner() = default;

bool Runner::Apply(const Action& action) {
  // Once window and prediction disagree, later comparisons would only report consequences of the
  // first failure.
  if (!violations_.isEmpty()) {
    return false;
  }
  // Taken before the action is added, so it matches the number that Failure derives as Applied() -
  // 1.
  const int number = Applied();
  applied_.push_back(action);
  actionStart_ = errors_.messages.size();
  oracle_.BeginAction();
  const QString comment = std::visit(Applier{*this, form_, oracle_}, action);
  // A valid trace line: the label and the trailing comment are ignored when it is read back.
  recent_.push_back(QString("#%1 %2%3")
                        .arg(number)
                        .arg(ToLine(action), comment.isEmpty() ? QString() : "  // " + comment));
  if (recent_.size() > kRecentLength) {
    recent_.pop_front();
  }
  Check();
  return violations_.isEmpty();
}

void Runner::Check() {
  // Messages raised by the action itself, not by a frame that the event loop started.
  const qsizetype end = errors_.messages.size();
  // Covers messages that came after the last frame; as unmarked entries they count as the action's
  // own. With an action starting at 5, 8 messages now and entry 6 marked, own becomes 2.
  fromFrame_.resize(end, false);
  int own = 0;
  for (qsizetype i = actionStart_; i < end; ++i) {
    if (fromFrame_[i]) {
      continue;
    }
    ++own;
    if (!oracle_.AllowedMessages().contains(errors_.messages[i])) {
      Fail(QString("unexpected message \"%1\" (allowed: %2)")
               .arg(errors_.messages[i], oracle_.AllowedMessages().join(" | ")));
    }
  }
  // Zero due means that any number is fine. A rejected entry has one due, so silence fails as much
  // as a second message.
  if (oracle_.DueMessages() > 0 && own != oracle_.DueMessages()) {
    Fail(QString("%1 messages where %2 was due").arg(own).arg(oracle_.DueMessages()));
  }
  // Must come before the comparisons below, since an own message in a redraw turns the prediction
  // to stopped.
  oracle_.EndAction(own);

  const Predicted& due = oracle_.State();
  if (form_.Timer_SBM->isActive() != due.running) {
    Fail(QString("the timer is %1 where it should be %2")
             .arg(form_.Timer_SBM->isActive() ? "running" : "stopped",
                  due.running ? "running" : "stopped"));
  }
  if (form_.Button_SBMAnim->text() != due.caption) {
    Fail(QString("the Anim caption is \"%1\" where it should be \"%2\"")
             .arg(form_.Button_SBMAnim->text(), due.caption));
  }
  if (!Same(form_.model.radius, due.radius)) {
    Fail(QString("the radius is %1 where it should be %2")
             .arg(form_.model.radius, 0, 'g', 17)
             .arg(due.radius, 0, 'g', 17));
  }
  if (form_.Timer_SBM->interval() != due.interval) {
    Fail(QString("the interval is %1 where it should be %2")
             .arg(form_.Timer_SBM->interval())
             .arg(due.interval));
  }
  if (const QString bad = NonFinite(form_); !bad.isEmpty()) {
    Fail(bad);
  }
  const TImage* image = form_.Image_SBM;
  const QImage& picture = image->Picture();
  // A collapsed image has a null picture and no size to compare.
  if (!picture.isNull()) {
    // The picture is measured in device pixels: an image of 200 x 100 at a ratio of 1.5 needs a
    // picture of 300 x 150.
    const QSize size = image->size() * image->devicePixelRatioF();
    if (picture.size() != size) {
      Fail(QString("the picture is %1 x %2 for an image of %3 x %4")
               .arg(picture.width())
               .arg(picture.height())
               .arg(size.width())
               .arg(size.height()));
    }
  }
}

QString Runner::Failure() const {
  if (violations_.isEmpty()) {
    return {};
  }
  return QString("after action %1: %2").arg(Applied() - 1).arg(Violations());
}

// The whole run, one action a line without labels, in the form that ReadTrace takes. The failing
// action is included, as Apply records it before carrying it out.
QString Runner::Trace() const {
  QString trace;
  for (const Action& action : applied_) {
    trace += ToLine(action) + '\n';
  }
  return trace;
}

int Runner::Ticks() const {
  return watch_->ticks;
}

// Counts everything in the recorder, including messages from before this runner was made.
int Runner::Messages() const {
  return static_cast<int>(errors_.messages.size());
}

}  // namespace monkey
