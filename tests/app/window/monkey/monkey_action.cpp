/*
 * Writes actions on a window as lines of text and reads such lines back. ToLine goes through
 * Printer, while FromLine cuts the line with Split and lets ReadAction build the action from a
 * Reader over the words. Both directions share the word tables, so a word changed there changes
 * for writing and reading together. ReadTrace runs FromLine over a whole text up to the first
 * error, and ReadTraceFile puts the file's path before that error.
 */
#include "monkey_action.h"

#include <QFile>
#include <QStringList>
#include <algorithm>
#include <iterator>
#include <utility>

namespace monkey {

// A name's position here is the number held in TypeText::edit. Lines carry the name, not the
// number, so Printer indexes this table and ReadAction searches it.
const char* const kEditNames[kEditCount] = {"Edit_SBMRadius", "Edit_SBMPosx", "Edit_SBMPosy",
                                            "Edit_SBMVelx",   "Edit_SBMVely", "Edit_SBMWait"};

namespace {

// The words of the line format for the values of a few enumerations, both ways.
template <typename T>
struct Word {
  T value;
  const char* word;
};

// The first entry of each table is also what Reader::OneOf returns after an error, so no table may
// be empty.
const Word<Press> kPresses[] = {{Press::Mouse, "mouse"}, {Press::Space, "space"}};
const Word<Clearing> kClearings[] = {{Clearing::Keep, "keep"},
                                     {Clearing::SelectAll, "select-all"},
                                     {Clearing::Backspaces, "backspaces"}};
const Word<Qt::Key> kKeys[] = {{Qt::Key_Up, "up"},
                               {Qt::Key_Down, "down"},
                               {Qt::Key_PageUp, "page-up"},
                               {Qt::Key_PageDown, "page-down"}};
const Word<Qt::MouseButton> kButtons[] = {{Qt::LeftButton, "left"},
                                          {Qt::RightButton, "right"},
                                          {Qt::MiddleButton, "middle"},
                                          {Qt::BackButton, "back"}};

// A value without an entry prints as "?", which is in none of the tables, so a line holding it is
// refused when read back.
template <typename T, std::size_t N>
QString WordOf(const Word<T> (&words)[N], T value) {
  for (const Word<T>& w : words) {
    if (w.value == value) {
      return w.word;
    }
  }
  return "?";
}

template <typename T, std::size_t N>
std::optional<T> ValueOf(const Word<T> (&words)[N], const QString& word) {
  for (const Word<T>& w : words) {
    if (word == QLatin1String(w.word)) {
      return w.value;
    }
  }
  return std::nullopt;
}

// No space may stand around the comma: Split would cut the point into two words and Reader::Pair
// would refuse it.
QString PointText(QPoint p) {
  return QString("%1,%2").arg(p.x()).arg(p.y());
}

QString SizeText(QSize s) {
  return QString("%1x%2").arg(s.width()).arg(s.height());
}

// Puts a backslash before each quote and backslash, which Split takes off again: the three
// characters a"b are written as "a\"b".
QString Quoted(const QString& text) {
  QString quoted = "\"";
  for (QChar c : text) {
    if (c == '"' || c == '\\') {
      quoted += '\\';
    }
    quoted += c;
  }
  return quoted + '"';
}

// The first words of the actions and the words of the drag steps are spelled out here and again in
// ReadAction and ReadDrag, not in a table. Change both places together, or written lines can no
// longer be read.
struct Printer {
  QString operator()(const ClickAnim& a) const { return "anim " + WordOf(kPresses, a.press); }
  QString operator()(const ClickStep& a) const { return "step " + WordOf(kPresses, a.press); }
  QString operator()(const ClickReset& a) const { return "reset " + WordOf(kPresses, a.press); }
  QString operator()(const TypeText& a) const {
    // One call of arg() with all four texts fills the places in a single pass, so a typed text
    // containing "%1" stays as it is. Chained calls would replace it. A result looks like: type
    // Edit_SBMPosx keep "0.5" return
    return QString("type %1 %2 %3%4")
        .arg(kEditNames[a.edit], WordOf(kClearings, a.clearing), Quoted(a.text),
             a.enter ? " return" : "");
  }
  QString operator()(const TableKey& a) const { return "table key " + WordOf(kKeys, a.key); }
  QString operator()(const TableChoice& a) const { return QString("table choose %1").arg(a.index); }
  // The words come in the order ReadDrag takes them: hover if any, press, button, start, steps,
  // release. For example: drag hover 5,5 press left 10,10 move 20,15 release 20,15
  QString operator()(const Drag& a) const {
    QStringList words = {"drag"};
    if (a.hover) {
      words << "hover" << PointText(*a.hover);
    }
    words << (a.doubleClick ? "double" : "press") << WordOf(kButtons, a.button)
          << PointText(a.start);
    for (const DragStep& step : a.steps) {
      switch (step.kind) {
        case DragStep::Kind::Move:
          words << "move" << PointText(step.to);
          break;
        case DragStep::Kind::OtherButton:
          words << "other" << WordOf(kButtons, step.button);
          break;
        case DragStep::Kind::Anim:
          words << "anim";
          break;
        case DragStep::Kind::Wait:
          words << "wait";
          break;
      }
    }
    words << "release" << PointText(a.end);
    return words.join(' ');
  }
  QString operator()(const ResizeWindow& a) const { return "window " + SizeText(a.size); }
  QString operator()(const ResizePanel& a) const { return "panel " + SizeText(a.size); }
  QString operator()(const ProcessEvents& a) const { return QString("events %1").arg(a.ms); }
};

// The words of a line: quoted texts (unquoted) and runs of other characters, up to a comment.
// `quoted` says which words were quoted.
struct Words {
  QStringList words;
  QList<bool> quoted;
  QString error;
};

// A quote ends a bare word even without a space between, so ab"c" gives the bare word ab and the
// quoted word c.
Words Split(const QString& line) {
  Words result;
  qsizetype i = 0;
  const qsizetype n = line.size();
  while (i < n) {
    if (line[i].isSpace()) {
      ++i;
    } else if (line.mid(i, 2) == "//") {
      // This is reached only where a word could begin. Two slashes inside a bare word, as in a//b,
      // or inside a quoted text do not start a comment.
      break;
    } else if (line[i] == '"') {
      QString text;
      ++i;
      while (i < n && line[i] != '"') {
        // The character after a backslash is taken literally, whatever it is, so an escaped quote
        // does not end the text. A backslash that ends the line has nothing to escape; it is kept
        // and the text counts as not closed.
        if (line[i] == '\\' && i + 1 < n) {
          ++i;
        }
        text += line[i++];
      }
      if (i == n) {
        result.error = "a quoted text is not closed";
        return result;
      }
      ++i;
      result.words << text;
      result.quoted << true;
    } else {
      const qsizetype begin = i;
      while (i < n && !line[i].isSpace() && line[i] != '"') {
        ++i;
      }
      result.words << line.mid(begin, i - begin);
      result.quoted << false;
    }
  }
  return result;
}

// Reads the words of one action in order, remembering the first thing that does not fit.
class Reader {
 public:
  // Only a reference is kept, so the words must outlive the reader.
  explicit Reader(const Words& words) : words_(words) {}

  bool AtEnd() const { return next_ >= words_.words.size(); }
  bool Ok() const { return error_.isEmpty(); }
  const QString& Error() const { return error_; }

  // The next word when it is the given one, which is then taken.
  bool Take(const char* word) {
    if (!AtEnd() && !words_.quoted[next_] && words_.words[next_] == QLatin1String(word)) {
      ++next_;
      return true;
    }
    return false;
  }

  // The next word, which must not be quoted.
  QString Bare(const char* what) {
    // On failure the word is not taken and an empty string is returned; callers tell this from a
    // real word by Ok().
    if (AtEnd() || words_.quoted[next_]) {
      Fail(QString("%1 expected").arg(what));
      return {};
    }
    return words_.words[next_++];
  }

  QString Quoted(const char* what) {
    // The flag decides, not the content, so an empty quoted text is a valid word here.
    if (AtEnd() || !words_.quoted[next_]) {
      Fail(QString("%1 expected as a quoted text").arg(what));
      return {};
    }
    return words_.words[next_++];
  }

  // After an error the returned value means nothing and only satisfies the return type; FromLine
  // drops the action when Ok() is false.
  template <typename T, std::size_t N>
  T OneOf(const Word<T> (&words)[N], const char* what) {
    const QString word = Bare(what);
    if (!Ok()) {
      return words[0].value;
    }
    if (const std::optional<T> value = ValueOf(words, word)) {
      return *value;
    }
    QStringList choices;
    for (const Word<T>& w : words) {
      choices << w.word;
    }
    Fail(QString("%1 is \"%2\", not one of %3").arg(what, word, choices.join(", ")));
    return words[0].value;
  }

  int Int(const char* what) {
    const QString word = Bare(what);
    bool ok = false;
    // toInt() takes the word as a whole: "12x" and numbers too big for an int both fail and give
    // 0.
    const int value = word.toInt(&ok);
    if (Ok() && !ok) {
      Fail(QString("%1 is \"%2\", not a whole number").arg(what, word));
    }
    return value;
  }

  // Two whole numbers joined by the separator: "X,Y" or "WxH".
  std::pair<int, int> Pair(const char* what, QChar separator) {
    const QString word = Bare(what);
    const QStringList parts = word.split(separator);
    bool okFirst = false;
    bool okSecond = false;
    // Exactly two parts are needed. With a comma, "3,-4" gives 3 and -4, while "7" and "3,4,5"
    // leave both flags false and become an error.
    const int first = parts.size() == 2 ? parts[0].toInt(&okFirst) : 0;
    const int second = parts.size() == 2 ? parts[1].toInt(&okSecond) : 0;
    if (Ok() && !(okFirst && okSecond)) {
      Fail(QString("%1 is \"%2\", not two whole numbers joined by '%3'")
               .arg(what, word)
               .arg(separator));
    }
    return {first, second};
  }

  QPoint Point(const char* what) {
    const auto [x, y] = Pair(what, ',');
    return {x, y};
  }

  QSize Size(const char* what) {
    const auto [w, h] = Pair(what, 'x');
    return {w, h};
  }

  void Fail(const QString& error) {
    // Reading goes on for a while after an error, and later complaints often just follow from it,
    // so the first one is kept.
    if (error_.isEmpty()) {
      error_ = error;
    }
  }

 private:
  const Words& words_;
  qsizetype next_ = 0;
  QString error_;
};

Drag ReadDrag(Reader& in) {
  Drag drag{};
  if (in.Take("hover")) {
    drag.hover = in.Point("the hover point");
  }
  if (in.Take("double")) {
    drag.doubleClick = true;
  } else if (!in.Take("press")) {
    in.Fail("\"press\" or \"double\" expected");
    return drag;
  }
  drag.button = in.OneOf(kButtons, "the button");
  drag.start = in.Point("the press point");
  // Each pass takes at least one word or fails, so the loop ends. At the end of the line no Take()
  // succeeds, which makes a missing release an error.
  while (in.Ok()) {
    if (in.Take("move")) {
      drag.steps.push_back({DragStep::Kind::Move, in.Point("the move point")});
    } else if (in.Take("other")) {
      // The empty braces fill the step's point, which this kind does not use.
      drag.steps.push_back({DragStep::Kind::OtherButton, {}, in.OneOf(kButtons, "the button")});
    } else if (in.Take("anim")) {
      drag.steps.push_back({DragStep::Kind::Anim, {}});
    } else if (in.Take("wait")) {
      drag.steps.push_back({DragStep::Kind::Wait, {}});
    } else if (in.Take("release")) {
      drag.end = in.Point("the release point");
      return drag;
    } else {
      in.Fail("a step (move, other, anim, wait) or the release expected");
    }
  }
  return drag;
}

// An action may be returned although an error was recorded on the way, so the caller has to ask
// Ok() before using it.
std::optional<Action> ReadAction(Reader& in) {
  const QString kind = in.Bare("an action");
  if (!in.Ok()) {
    return std::nullopt;
  }
  if (kind == "anim") {
    return ClickAnim{in.OneOf(kPresses, "the press")};
  }
  if (kind == "step") {
    return ClickStep{in.OneOf(kPresses, "the press")};
  }
  if (kind == "reset") {
    return ClickReset{in.OneOf(kPresses, "the press")};
  }
  if (kind == "type") {
    TypeText type{};
    const QString name = in.Bare("the edit");
    const auto* const place = std::find_if(std::begin(kEditNames), std::end(kEditNames),
                                           [&](const char* n) { return name == QLatin1String(n); });
    if (in.Ok() && place == std::end(kEditNames)) {
      in.Fail(QString("\"%1\" is not the name of an edit").arg(name));
    }
    // For an unknown name this is one past the last edit. The error recorded above keeps such an
    // action from leaving FromLine.
    type.edit = static_cast<int>(place - std::begin(kEditNames));
    type.clearing = in.OneOf(kClearings, "the clearing");
    type.text = in.Quoted("the text");
    type.enter = in.Take("return");
    return type;
  }
  if (kind == "table") {
    if (in.Take("key")) {
      return TableKey{in.OneOf(kKeys, "the key")};
    }
    if (in.Take("choose")) {
      return TableChoice{in.Int("the index")};
    }
    in.Fail("\"key\" or \"choose\" expected");
    return std::nullopt;
  }
  if (kind == "drag") {
    return ReadDrag(in);
  }
  if (kind == "window") {
    return ResizeWindow{in.Size("the size")};
  }
  if (kind == "panel") {
    return ResizePanel{in.Size("the size")};
  }
  if (kind == "events") {
    const int ms = in.Int("the milliseconds");
    if (in.Ok() && ms < 0) {
      in.Fail("the milliseconds are negative");
    }
    return ProcessEvents{ms};
  }
  in.Fail(QString("\"%1\" is not an action").arg(kind));
  return std::nullopt;
}

}  // namespace

// std::visit needs an overload for every kind of action, so a new kind does not compile until
// Printer handles it. ReadAction gives no such reminder.
QString ToLine(const Action& action) {
  return std::visit(Printer{}, action);
}

// There are three outcomes: an action, an error, or neither for a line that is blank or holds only
// a comment or a label.
TraceLine FromLine(const QString& line) {
  Words words = Split(line);
  if (!words.error.isEmpty()) {
    return {std::nullopt, words.error};
  }
  // A label such as "#17" names the action's place in a log.
  if (!words.words.isEmpty() && !words.quoted[0] && words.words[0].startsWith('#')) {
    words.words.removeFirst();
    // Both lists must lose their first entry, since Reader looks up a word and its flag by the
    // same index.
    words.quoted.removeFirst();
  }
  if (words.words.isEmpty()) {
    return {};
  }
  Reader in(words);
  std::optional<Action> action = ReadAction(in);
  if (in.Ok() && !in.AtEnd()) {
    in.Fail("the line goes on after the action");
  }
  if (!in.Ok()) {
    return {std::nullopt, in.Error()};
  }
  return {std::move(action), {}};
}

Trace ReadTrace(const QString& text) {
  Trace trace;
  const QStringList lines = text.split('\n');
  for (qsizetype i = 0; i < lines.size(); ++i) {
    TraceLine line = FromLine(lines[i]);
    if (!line.error.isEmpty()) {
      trace.error = QString("line %1: %2").arg(i + 1).arg(line.error);
      trace.actions.clear();
      return trace;
    }
    if (line.action) {
      trace.actions.push_back(std::move(*line.action));
    }
  }
  return trace;
}

Trace ReadTraceFile(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
    Trace trace;
    trace.error = QString("cannot read %1: %2").arg(path, file.errorString());
    return trace;
  }
  Trace trace = ReadTrace(QString::fromUtf8(file.readAll()));
  if (!trace.error.isEmpty()) {
    trace.error = path + ", " + trace.error;
  }
  return trace;
}

}  // namespace monkey
