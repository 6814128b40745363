/*
 * Keeps the edited table together with undo and redo stacks of whole tables. Apply, Undo, Redo and
 * Replace first put the history right and then pass the new table to Take, which stores it,
 * validates it and trims the selection before it emits Changed, so a listener finds history,
 * problems and selection that already fit the table.
 */
#include "app/editor/table_edit_document.h"

#include <algorithm>
#include <utility>

TableEditDocument::TableEditDocument(TableDescription table, QObject* parent)
    : QObject(parent), table_(std::move(table)), saved_(table_) {
  // One hole flag for each wall, so that a wall's index is valid in holes too; saved_ is then
  // copied again to match.
  table_.holes.resize(table_.walls.size(), false);
  saved_ = table_;
  Check();
}

void TableEditDocument::Apply(const QString& caption,
                              const std::function<void(TableDescription&)>& edit, bool merge) {
  TableDescription next = table_;
  edit(next);
  next.holes.resize(next.walls.size(), false);
  // An edit joins only a merging Apply of the same caption, and Undo, Redo and EndMerge break the
  // chain. The step on undo_ is then left alone: a drag from A through B to C keeps A, and one
  // Undo returns there.
  const bool joins = merge && merging_ && !undo_.empty() && undo_.back().caption == caption;
  if (editor::SameTable(next, table_) && !joins) {
    return;
  }
  if (!joins) {
    undo_.push_back({caption, table_});
    if (undo_.size() > kHistoryLimit) {
      undo_.erase(undo_.begin());
    }
  }
  merging_ = merge;
  redo_.clear();
  // A drag that comes back to where it began leaves no step.
  if (joins && editor::SameTable(next, undo_.back().table)) {
    undo_.pop_back();
    merging_ = false;
  }
  Take(std::move(next));
}

void TableEditDocument::Undo() {
  if (undo_.empty()) {
    return;
  }
  merging_ = false;
  Step step = std::move(undo_.back());
  undo_.pop_back();
  redo_.push_back({step.caption, table_});
  Take(std::move(step.table));
}

void TableEditDocument::Redo() {
  if (redo_.empty()) {
    return;
  }
  merging_ = false;
  Step step = std::move(redo_.back());
  redo_.pop_back();
  undo_.push_back({step.caption, table_});
  Take(std::move(step.table));
}

void TableEditDocument::Select(std::vector<int> walls) {
  std::sort(walls.begin(), walls.end());
  walls.erase(std::unique(walls.begin(), walls.end()), walls.end());
  if (walls == selection_) {
    return;
  }
  selection_ = std::move(walls);
  KeepSelectionInRange();
  emit SelectionChanged();
}

bool TableEditDocument::Modified() const {
  return !editor::SameTable(table_, saved_);
}

void TableEditDocument::MarkSaved() {
  saved_ = table_;
  emit Changed();
}

void TableEditDocument::Replace(TableDescription table) {
  table.holes.resize(table.walls.size(), false);
  undo_.clear();
  redo_.clear();
  merging_ = false;
  saved_ = table;
  selection_.clear();
  Take(std::move(table));
  emit SelectionChanged();
}

void TableEditDocument::Take(TableDescription table) {
  table_ = std::move(table);
  Check();
  // Trimming only removes indices, so comparing sizes is enough to tell whether the selection
  // changed.
  const std::size_t selected = selection_.size();
  KeepSelectionInRange();
  emit Changed();
  if (selection_.size() != selected) {
    emit SelectionChanged();
  }
}

void TableEditDocument::Check() {
  const auto start = std::chrono::steady_clock::now();
  problems_ = ValidateTable(table_.walls);
  // Filled in the order of problems_, so one row number serves both lists.
  places_.clear();
  for (const TableProblem& problem : problems_) {
    places_.push_back(editor::PlaceOf(problem));
  }
  checkTime_ = std::chrono::duration_cast<std::chrono::microseconds>(
      std::chrono::steady_clock::now() - start);
}

void TableEditDocument::KeepSelectionInRange() {
  const int count = static_cast<int>(table_.walls.size());
  std::erase_if(selection_, [count](int wall) { return wall < 0 || wall >= count; });
}
