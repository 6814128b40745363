#pragma once

// One user action of the monkey test as a value: its kind and parameters, printed as one line of
// a trace and read back from it, so that the actions of a failing run can be replayed.
//
// A trace has one action a line:
//   anim mouse|space                  the Anim button, clicked or pressed with the space bar
//   step mouse|space
//   reset mouse|space
//   type EDIT keep|select-all|backspaces "TEXT" [return]
//                                     EDIT is an edit's object name; the old text is kept (and
//                                     TEXT typed at its end), selected and deleted, or deleted
//                                     with one Backspace per character
//   table key up|down|page-up|page-down
//   table choose INDEX                -1 is the empty choice
//   drag [hover X,Y] press|double BUTTON X,Y STEP... release X,Y
//                                     BUTTON is left, right, middle or back; a STEP is move X,Y,
//                                     other BUTTON (pressed and let go), anim (space) or wait
//   window WxH                        the window resized
//   panel WxH                         the drawing panel resized on its own
//   events MS                         the event loop run for MS milliseconds (0: once)
// A line may start with a label "#N" (the action's number in a log) and end with a comment after
// "//"; both are ignored, as are empty lines.

#include <QPoint>
#include <QSize>
#include <QString>
#include <optional>
#include <variant>
#include <vector>

namespace monkey {

// How a button is pressed: with the mouse, or with the space bar while it has the focus.
enum class Press { Mouse, Space };

struct ClickAnim {
  Press press;
  bool operator==(const ClickAnim&) const = default;
};

struct ClickStep {
  Press press;
  bool operator==(const ClickStep&) const = default;
};

struct ClickReset {
  Press press;
  bool operator==(const ClickReset&) const = default;
};

// The six edits, in the order of the page (the order of Edits() of the window fixture).
constexpr int kEditCount = 6;
constexpr int kWaitEdit = 5;
// The object names of the edits, by their place.
extern const char* const kEditNames[kEditCount];

// What becomes of an edit's old text before typing.
enum class Clearing {
  Keep,        // the cursor goes to the end and the text is typed after the old one
  SelectAll,   // Ctrl+A, Backspace
  Backspaces,  // End, then one Backspace for every character
};

struct TypeText {
  int edit;  // place on the page
  Clearing clearing;
  QString text;
  bool enter;  // Return after typing
  bool operator==(const TypeText&) const = default;
};

// A key on the table's combo box: Qt::Key_Up, Key_Down, Key_PageUp or Key_PageDown.
struct TableKey {
  Qt::Key key;
  bool operator==(const TableKey&) const = default;
};

// A choice from the combo box's list; -1 is the empty choice that an editable combo box allows.
struct TableChoice {
  int index;
  bool operator==(const TableChoice&) const = default;
};

struct DragStep {
  enum class Kind {
    Move,         // the mouse moves to `to`
    OtherButton,  // `button` is pressed and let go where the mouse is
    Anim,         // the space bar on the Anim button while the mouse holds its button
    Wait,         // the event loop runs for a millisecond
  };
  Kind kind;
  QPoint to;
  Qt::MouseButton button = Qt::NoButton;
  bool operator==(const DragStep&) const = default;
};

// A press on the picture, what happens while the button is down, and its release.
struct Drag {
  std::optional<QPoint> hover;  // a movement with no button down before the press
  Qt::MouseButton button;
  bool doubleClick;  // the press is the second of a double click
  QPoint start;
  std::vector<DragStep> steps;
  QPoint end;  // where the button is let go
  bool operator==(const Drag&) const = default;
};

struct ResizeWindow {
  QSize size;
  bool operator==(const ResizeWindow&) const = default;
};

struct ResizePanel {
  QSize size;
  bool operator==(const ResizePanel&) const = default;
};

struct ProcessEvents {
  int ms;  // 0: the pending events once
  bool operator==(const ProcessEvents&) const = default;
};

using Action = std::variant<ClickAnim, ClickStep, ClickReset, TypeText, TableKey, TableChoice, Drag,
                            ResizeWindow, ResizePanel, ProcessEvents>;

// The action as one line of a trace.
QString ToLine(const Action& action);

// What one line of a trace holds: an action, nothing (an empty or comment line), or an error.
struct TraceLine {
  std::optional<Action> action;
  QString error;
};
TraceLine FromLine(const QString& line);

struct Trace {
  std::vector<Action> actions;
  // The first line that names no action, with its number, and then no actions; empty when every
  // line names one or none.
  QString error;
};
Trace ReadTrace(const QString& text);
Trace ReadTraceFile(const QString& path);

}  // namespace monkey
