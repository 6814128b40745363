#pragma once

#include <QString>
#include <exception>
#include <functional>

// The one place where errors reach the user. Every exception that leaves an event handler is
// handed here; by default it shows a critical message box with one OK button. Tests replace the
// display so that no box ever blocks them.
namespace error_display {

using Display = std::function<void(const QString& message)>;

// Installs a display and returns the previous one.
Display Replace(Display display);

// Shows the message of an Exception, the text of another std::exception, or an empty message.
void Show(const std::exception& error);
void ShowMessage(const QString& message);

}  // namespace error_display
