#pragma once

// What the tests of sessions, the history and the picture's export share: the question about
// unsaved changes answered as a test says, files in a scratch folder, the window's menu entries,
// and the state of a window beyond its snapshot.

#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QList>
#include <QMenuBar>
#include <QStringList>
#include <QTemporaryDir>
#include <bit>
#include <cstdint>

#include "app/errors/question_display.h"
#include "app/files/session_actions.h"
#include "app/window/tarvel_form.h"
#include "window_fixture.h"

// Answers the question about unsaved changes with the answers given, in order (Cancel once they
// run out), recording each question, for as long as it lives.
class QuestionRecorder {
 public:
  explicit QuestionRecorder(QList<question_display::Answer> answers = {})
      : answers_(std::move(answers)),
        previous_(question_display::Replace([this](const QString& text) {
          asked.append(text);
          return answers_.isEmpty() ? question_display::Answer::kCancel : answers_.takeFirst();
        })) {}
  ~QuestionRecorder() { question_display::Replace(previous_); }
  QuestionRecorder(const QuestionRecorder&) = delete;
  QuestionRecorder& operator=(const QuestionRecorder&) = delete;

  QStringList asked;

 private:
  QList<question_display::Answer> answers_;
  question_display::Question previous_;
};

inline QAction* MenuEntry(const TForm_Tarvel& form, const char* name) {
  return form.MainMenu_Tarvel->findChild<QAction*>(name);
}

inline bool WriteText(const QString& path, const QByteArray& text) {
  QFile file(path);
  return file.open(QIODevice::WriteOnly) && file.write(text) == text.size();
}

inline QByteArray ReadBytes(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline bool SameBits(double a, double b) {
  return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

inline bool SameBits(const ParticleState& a, const ParticleState& b) {
  return SameBits(a.x, b.x) && SameBits(a.y, b.y) && SameBits(a.vx, b.vx) && SameBits(a.vy, b.vy);
}

// Beyond the snapshot: the orbit's count and time, the table, the title and the file.
struct SessionView {
  WindowSnapshot snapshot;
  std::int64_t count;
  double elapsed;
  std::int64_t backSteps;
  const Wall* walls;
  int entries;  // of the table choice
  QString title;
  QString file;
};

inline SessionView SessionViewOf(const TForm_Tarvel& form) {
  return {SnapshotOf(form),
          form.Document().Orbit().Count(),
          form.Document().Orbit().Elapsed(),
          form.Document().Orbit().BackSteps(),
          form.model.walls,
          form.ComboBox_SBMKind->count(),
          form.windowTitle(),
          form.Session().FilePath()};
}

inline QString FirstDifference(const SessionView& a, const SessionView& b) {
  const QString d = FirstDifference(a.snapshot, b.snapshot);
  if (!d.isEmpty())
    return d;
  if (a.count != b.count)
    return "count";
  if (!SameBits(a.elapsed, b.elapsed))
    return "elapsed";
  if (a.backSteps != b.backSteps)
    return "history";
  if (a.walls != b.walls)
    return "walls";
  if (a.entries != b.entries)
    return "table choice";
  if (a.title != b.title)
    return "title " + a.title + " / " + b.title;
  if (a.file != b.file)
    return "file";
  return {};
}

// Steps the window `n` bounces with its Step button's handler, as clicks do.
inline void StepTimes(TForm_Tarvel& form, int n) {
  for (int i = 0; i < n; ++i) {
    form.Button_SBMStepClick(form.Button_SBMStep);
  }
}
