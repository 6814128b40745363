#pragma once

#include <QString>
#include <cstdint>
#include <vector>

#include "model/dynamics/billiard_model.h"

// What the window is doing while an error may arise, so that its report can say so. A handler
// opens an ErrorContext for the length of the work; an exception that leaves the context keeps
// its activity for the error display, which takes it (ErrorContext::Take) when it shows the
// error. Contexts nest: a typed radius, then the redraw that follows.
struct ErrorActivity {
  enum class Kind {
    kTypedReal,     // a number typed into an edit and confirmed with Return
    kTypedInteger,  // the same for a whole number (the wait)
    kBounce,        // the search for the next bounce, in a tick or a Step
    kRedraw,        // the picture drawn anew
    kTableFile,     // a table file's text read and checked, to become a table of the window
    kSessionFile,   // a session file's text read, to replace the window's session
    kReadingFile,   // a file's bytes read, before its kind is known
  };
  Kind kind;
  QString field;  // typed: the edit's caption, "radius"
  QString typed;  // typed: the text
  double inUse;   // typed: the value that the field keeps meanwhile
  // The model as the work found it: table, radius, the state a bounce is sought from.
  BilliardModel model;
  std::int64_t bounce;  // kBounce: the number of the bounce sought, from 1
  QString table;        // the name of the model's table, as the table choice shows it
  QString file;  // kTableFile, kSessionFile, kReadingFile: the file's name, as its lines give it

  static ErrorActivity Typed(Kind kind, QString field, QString typed, double inUse,
                             const BilliardModel& model);
  static ErrorActivity Bounce(const BilliardModel& model, std::int64_t bounce, QString table);
  static ErrorActivity Redraw(const BilliardModel& model, QString table);
  // Opening a file of `kind` (kTableFile, kSessionFile or kReadingFile) while the window shows
  // `model` on `table`.
  static ErrorActivity Opening(Kind kind, QString file, const BilliardModel& model, QString table);
};

class ErrorContext {
 public:
  explicit ErrorContext(ErrorActivity activity);
  ~ErrorContext();
  ErrorContext(const ErrorContext&) = delete;
  ErrorContext& operator=(const ErrorContext&) = delete;

  // The activities of the contexts still open and of those that exceptions have left since the
  // last call (which lay within them), the outermost first. Forgets the left ones.
  static std::vector<ErrorActivity> Take();

 private:
  ErrorActivity activity_;
  int uncaught_;
};
