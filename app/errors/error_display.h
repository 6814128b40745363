#pragma once

#include <QString>
#include <exception>
#include <functional>

// The one place where errors reach the user. Every exception that leaves an event handler is
// handed here; by default it shows a critical message box with one OK button: the exception's
// message as its text and, below it, the explanation (what was being done, why it failed, what to
// do; see app/errors/error_diagnosis.h). Tests replace the display so that no box ever blocks them.
namespace error_display {

// What the user is told of one error.
struct Report {
  QString text;         // the exception's own message, exactly
  QString explanation;  // English paragraphs; empty when nothing is known
  bool notice = false;  // of a Notice: shown as information, not as an error
  friend bool operator==(const Report&, const Report&) = default;
};

using Display = std::function<void(const QString& message)>;
using ReportDisplay = std::function<void(const Report& report)>;

// Installs a display of the message alone, or of the whole report, and returns the previous one
// (which, handed back to either, is restored whole). Null restores the message box.
Display Replace(Display display);
ReportDisplay ReplaceReport(ReportDisplay display);

// Shows the message of an Exception, the text of another std::exception, or an empty message,
// with the explanation of the error contexts it left (app/errors/error_context.h).
void Show(const std::exception& error);
void ShowMessage(const QString& message);
void ShowReport(const Report& report);

}  // namespace error_display
