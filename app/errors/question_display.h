#pragma once

#include <QString>
#include <functional>

// The one place where the window asks whether to save unsaved changes. By default a question box
// with Save, Discard and Cancel; tests replace it so that no box ever blocks them, as they do the
// error display.
namespace question_display {

enum class Answer { kSave, kDiscard, kCancel };

using Question = std::function<Answer(const QString& text)>;

// Installs a question and returns the previous one; an empty one restores the box.
Question Replace(Question question);

Answer AskToSave(const QString& text);

}  // namespace question_display
