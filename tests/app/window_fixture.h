#pragma once

// What the window tests share: the window shown at a known size, the errors it reports, user
// input as QtTest delivers it, and what the window shows read back (edits, snapshots, pixels).

#include <QImage>
#include <QLineEdit>
#include <QList>
#include <QMetaType>
#include <QPushButton>
#include <QStringList>
#include <QTest>
#include <QTimer>
#include <cstdio>
#include <memory>

#include "app/errors/error_display.h"
#include "app/errors/guarded.h"
#include "app/picture/widgets.h"
#include "app/window/tarvel_form.h"
#include "model/search/bounce.h"
#include "runtime/numbers.h"
#include "tests/support/find_next_bounce.h"

// --- Particle states in QtTest.

// QCOMPARE prints particle states as their four components, with every digit.
inline char* toString(const ParticleState& s) {
  char text[160];
  std::snprintf(text, sizeof text, "(%.17g, %.17g, %.17g, %.17g)", s.x, s.y, s.vx, s.vy);
  return qstrdup(text);
}

// Particle states can be columns of data-driven tests.
Q_DECLARE_METATYPE(ParticleState)

// --- Errors.

// Collects what reaches the error display instead of showing a box, for as long as it lives:
// the messages, and the whole reports with their explanations.
class ErrorRecorder {
 public:
  ErrorRecorder()
      : previous_(error_display::ReplaceReport([this](const error_display::Report& r) {
          messages.append(r.text);
          reports.append(r);
        })) {}
  ~ErrorRecorder() { error_display::ReplaceReport(previous_); }
  ErrorRecorder(const ErrorRecorder&) = delete;
  ErrorRecorder& operator=(const ErrorRecorder&) = delete;

  QStringList messages;
  QList<error_display::Report> reports;

 private:
  error_display::ReportDisplay previous_;
};

// --- The window.

// A timer interval long enough that no tick arrives while a test works with a running timer.
constexpr int kNoTicks = 1000000;

// A shown window whose drawing panel (and so its picture) has exactly the given size, reached by
// resizing the window as a user would.
inline std::unique_ptr<TForm_Tarvel> ShownForm(QSize imageSize = QSize(428, 428)) {
  auto form = std::make_unique<TForm_Tarvel>();
  form->show();
  if (!QTest::qWaitForWindowExposed(form.get())) {
    return nullptr;
  }
  for (int attempt = 0; attempt < 5 && form->Panel_SBMAnim->size() != imageSize; ++attempt) {
    form->resize(form->size() + (imageSize - form->Panel_SBMAnim->size()));
    QTest::qWait(1);
  }
  return form;
}

// A number as the edits show it.
inline QString Shown(double value) {
  return QString::fromStdString(numbers::FormatEditReal(value));
}

// The six edits in the order of the page: radius, x, y, vx, vy, wait.
inline QList<QLineEdit*> Edits(const TForm_Tarvel& form) {
  return {form.Edit_SBMRadius, form.Edit_SBMPosx, form.Edit_SBMPosy,
          form.Edit_SBMVelx,   form.Edit_SBMVely, form.Edit_SBMWait};
}

inline QStringList EditTexts(const TForm_Tarvel& form) {
  QStringList texts;
  for (const QLineEdit* edit : Edits(form)) {
    texts << edit->text();
  }
  return texts;
}

// The state just after the bounce that follows `from` in the window's table, searched on a copy
// of its model.
inline ParticleState BounceFrom(const TForm_Tarvel& form, const ParticleState& from) {
  const BilliardModel copy = form.model;
  ParticleState result{};
  FindNextBounce(copy, from, result);
  return result;
}

// Whether the picture shows exactly what a redraw of the present state draws: the table, the
// particle and its handle, and no trajectory. A redraw of an unchanged state draws the same
// pixels again, so the check leaves the picture as it was.
inline bool IsFreshRedraw(TForm_Tarvel& form) {
  const QImage shown = form.Image_SBM->Picture().copy();
  RunGuarded([&] { form.Timer_SBMTimer(form.Panel_SBMAnim); });
  return form.Image_SBM->Picture() == shown;
}

// --- User input.

inline void Click(QPushButton* button) {
  QTest::mouseClick(button, Qt::LeftButton);
}

// Replaces the edit's text as a user does, by selecting all and typing over it, without Return.
inline void TypeInto(QLineEdit* edit, const QString& text) {
  edit->setFocus();
  edit->selectAll();
  QTest::keyClick(edit, Qt::Key_Backspace);
  QTest::keyClicks(edit, text);
}

// Types the text over the edit's and confirms it with Return.
inline void Enter(QLineEdit* edit, const QString& text) {
  TypeInto(edit, text);
  QTest::keyClick(edit, Qt::Key_Return);
}

// --- Snapshots.

// Everything that a handler of the window can change, for comparing before and after.
struct WindowSnapshot {
  double radius;
  ParticleState initial;
  ParticleState current;
  ParticleState next;
  int dragTarget;
  bool running;
  int interval;
  QString caption;  // of the Anim button
  Vector2 screenPosition;
  Vector2 screenHandle;
  QStringList edits;
  QImage picture;
};

inline WindowSnapshot SnapshotOf(const TForm_Tarvel& form) {
  return {form.model.radius,
          form.model.initial,
          form.model.current,
          form.model.next,
          form.model.dragTarget,
          form.Timer_SBM->isActive(),
          form.Timer_SBM->interval(),
          form.Button_SBMAnim->text(),
          form.model.screenPosition,
          form.model.screenHandle,
          EditTexts(form),
          form.Image_SBM->Picture().copy()};
}

// The first difference between two snapshots, named, or an empty text when there is none.
inline QString FirstDifference(const WindowSnapshot& a, const WindowSnapshot& b) {
  if (a.radius != b.radius)
    return "radius";
  if (!(a.initial == b.initial))
    return "initial";
  if (!(a.current == b.current))
    return "current";
  if (!(a.next == b.next))
    return "next";
  if (a.dragTarget != b.dragTarget)
    return QString("dragTarget %1 / %2").arg(a.dragTarget).arg(b.dragTarget);
  if (a.running != b.running)
    return "running";
  if (a.interval != b.interval)
    return "interval";
  if (a.caption != b.caption)
    return "caption";
  if (a.screenPosition.x != b.screenPosition.x || a.screenPosition.y != b.screenPosition.y)
    return "screenPosition";
  if (a.screenHandle.x != b.screenHandle.x || a.screenHandle.y != b.screenHandle.y)
    return "screenHandle";
  if (a.edits != b.edits)
    return "edits: " + a.edits.join('|') + " / " + b.edits.join('|');
  if (a.picture != b.picture)
    return "picture";
  return {};
}

// --- Pixels.

inline bool IsBlack(const QImage& picture, int x, int y) {
  return picture.pixel(x, y) == qRgb(0, 0, 0);
}

// The bounding box of the black pixels inside the search area.
inline QRect BlackBox(const QImage& picture, const QRect& area) {
  QRect box;
  for (int y = area.top(); y <= area.bottom(); ++y) {
    for (int x = area.left(); x <= area.right(); ++x) {
      if (IsBlack(picture, x, y)) {
        box = box.united(QRect(x, y, 1, 1));
      }
    }
  }
  return box;
}

inline int CountBlack(const QImage& picture) {
  int count = 0;
  for (int y = 0; y < picture.height(); ++y) {
    for (int x = 0; x < picture.width(); ++x) {
      count += IsBlack(picture, x, y) ? 1 : 0;
    }
  }
  return count;
}
