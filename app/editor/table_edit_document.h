#pragma once

#include <QObject>
#include <QString>
#include <chrono>
#include <functional>
#include <vector>

#include "app/editor/problem_places.h"
#include "app/editor/table_edits.h"
#include "model/geometry/table_validation.h"

// The table editor's document: the table being edited as a value, the walls selected, the
// validator's problems with the table as it is, and the history of edits. Every edit enters
// through Apply with the table it makes, so that Undo gives back the earlier table to the bit,
// and the table is checked after every change by the very function the table file reader calls
// (ValidateTable): the table is valid exactly when its file would be read.
class TableEditDocument : public QObject {
  Q_OBJECT
 public:
  explicit TableEditDocument(TableDescription table, QObject* parent = nullptr);

  const TableDescription& Table() const { return table_; }
  const std::vector<TableProblem>& Problems() const { return problems_; }
  const std::vector<editor::ProblemPlace>& Places() const { return places_; }
  bool Valid() const { return problems_.empty(); }
  // How long the last check took.
  std::chrono::microseconds CheckTime() const { return checkTime_; }

  // An edit: `edit` is applied to a copy of the table, which becomes the table as one step of the
  // history named `caption` ("Add segment"). With `merge`, the step replaces the last one, which
  // must have the same caption (the moves of one drag); the history keeps the table before the
  // first. An edit that throws changes nothing. An edit that changes nothing is no step.
  void Apply(const QString& caption, const std::function<void(TableDescription&)>& edit,
             bool merge = false);
  // The step that a merged edit would join ends here: the next Apply starts a step of its own.
  void EndMerge() { merging_ = false; }

  bool CanUndo() const { return !undo_.empty(); }
  bool CanRedo() const { return !redo_.empty(); }
  QString UndoCaption() const { return undo_.empty() ? QString() : undo_.back().caption; }
  QString RedoCaption() const { return redo_.empty() ? QString() : redo_.back().caption; }
  void Undo();
  void Redo();
  // Most steps the history keeps; the oldest go first.
  static constexpr std::size_t kHistoryLimit = 1000;

  // The walls selected, ascending; indices of walls that are gone are dropped.
  const std::vector<int>& Selection() const { return selection_; }
  void Select(std::vector<int> walls);

  // Whether the table differs from the one last saved or opened (or the first one).
  bool Modified() const;
  void MarkSaved();
  // The file the table was last saved to or opened from; empty for none.
  const QString& FilePath() const { return filePath_; }
  void SetFilePath(const QString& path) { filePath_ = path; }
  // Opens `table` in place of the one edited, as a file is opened: a new history, nothing
  // selected, not modified.
  void Replace(TableDescription table);

 signals:
  // The table changed (an edit, Undo, Redo, Replace), and with it the problems.
  void Changed();
  void SelectionChanged();

 private:
  struct Step {
    QString caption;
    TableDescription table;  // the table before the step
  };
  void Take(TableDescription table);
  void Check();
  void KeepSelectionInRange();

  TableDescription table_;
  TableDescription saved_;
  std::vector<TableProblem> problems_;
  std::vector<editor::ProblemPlace> places_;
  std::chrono::microseconds checkTime_{0};
  std::vector<Step> undo_;
  std::vector<Step> redo_;
  bool merging_ = false;
  std::vector<int> selection_;
  QString filePath_;
};
