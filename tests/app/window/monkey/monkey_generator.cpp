#include "monkey_generator.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "model/tables/table_catalogue.h"
#include "model/tables/table_choice.h"
#include "runtime/numbers.h"

namespace monkey {

namespace {

// Characters a user may type into a number field, on purpose or by accident.
constexpr char kAlphabet[] = "0123456789+-.,eExX$ abcdfnzAFIN";

// Texts that sit on the boundaries of the two grammars and of the double range.
const char* const kTokens[] = {
    "1e308",
    "1e400",
    "1.7976931348623157e308",
    "-1.7976931348623157e308",
    "1.8e308",
    "1e4932",
    "1e5000",
    "-1e400",
    "1e300",
    "-1e300",
    "1e-300",
    "1e-400",
    "4.9e-324",
    "2.2e-308",
    "$7FFFFFFF",
    "$80000000",
    "$FFFFFFFF",
    "0x14",
    "0X7fffffff",
    "x64",
    "X0",
    "-$1",
    "+0x10",
    "2147483647",
    "2147483648",
    "-2147483648",
    "-2147483649",
    "99999999999999999999",
    "0",
    "-0",
    ".",
    "-",
    "+",
    "e",
    "1e",
    "1e+",
    ".5e-3",
    " 12 ",
    "  7",
    "1,5",
    "nan",
    "inf",
    "INF",
    "NAN",
    "0.5",
    "1E5",
    "",
    "   ",
    "0.1.2",
    "--1",
    "1e-",
    "12abc",
};

QString Shown(double value) {
  return QString::fromStdString(numbers::FormatEditReal(value));
}

}  // namespace

Action Generator::Next(const Scene& scene) {
  // A user soon makes a collapsed picture large again; until then every drag fails.
  if (scene.pictureEmpty) {
    ++degenerate_;
    if (Chance(10)) {
      return WindowSize();
    }
  }
  const std::uint32_t pick = Below(1000);
  if (pick < 80) {
    return ClickAnim{AnyPress()};
  }
  if (pick < 150) {
    return ClickStep{AnyPress()};
  }
  if (pick < 190) {
    return ClickReset{AnyPress()};
  }
  if (pick < 530) {
    return Typing();
  }
  if (pick < 600) {
    return TableChange();
  }
  if (pick < 900) {
    return Dragging(scene);
  }
  if (pick < 920) {
    return WindowSize();
  }
  if (pick < 925) {
    return Collapse(scene);
  }
  return Events();
}

// --- Edits.

QString Generator::Token() {
  return kTokens[Below(std::size(kTokens))];
}

QString Generator::Garbage() {
  QString text;
  const int length = Between(1, 12);
  for (int i = 0; i < length; ++i) {
    text += QChar(kAlphabet[Below(sizeof kAlphabet - 1)]);
  }
  return text;
}

QString Generator::Oddity() {
  switch (Below(4)) {
    case 0:
    case 1:
      return Token();
    case 2:
      return Garbage();
    default:
      return Token() + Garbage();
  }
}

// A real of any magnitude that a double holds, written as the edits write numbers.
QString Generator::AnyMagnitude() {
  const double mantissa = Uniform(1.0, 10.0) * (Chance(50) ? -1.0 : 1.0);
  return Shown(mantissa * std::pow(10.0, Between(-320, 307)));
}

QString Generator::RealText(int edit) {
  const std::uint32_t pick = Below(100);
  if (edit == 0) {  // radius
    if (pick < 55)
      return Shown(Uniform(0.0, 0.3));
    if (pick < 65)
      return "0";
    if (pick < 70)
      return Shown(Uniform(-0.3, 0.0));
    if (pick < 75)
      return AnyMagnitude();
    return Oddity();
  }
  if (edit <= 2) {  // position
    if (pick < 60)
      return Shown(Uniform(-1.0, 1.0));
    if (pick < 65)
      return Shown(Uniform(-1000.0, 1000.0));
    if (pick < 72)
      return AnyMagnitude();
    return Oddity();
  }
  // velocity
  if (pick < 55)
    return Shown(Uniform(-1.0, 1.0));
  if (pick < 60)
    return "0";
  if (pick < 70)
    return AnyMagnitude();
  return Oddity();
}

QString Generator::WaitText() {
  const std::uint32_t pick = Below(100);
  // Short waits are favoured, so that ticks come while the monkey waits.
  const int wait = Chance(50) ? Between(0, 3) : Between(0, 100);
  if (pick < 60)
    return QString::number(wait);
  if (pick < 65)
    return "  " + QString::number(wait);
  if (pick < 70)
    return "$" + QString::number(wait, 16);
  if (pick < 73)
    return "0x" + QString::number(wait, 16).toUpper();
  if (pick < 77)
    return "-" + QString::number(Between(1, 100));
  return Oddity();
}

TypeText Generator::Typing() {
  TypeText type{};
  type.edit = static_cast<int>(Below(kEditCount));
  type.text = type.edit == kWaitEdit ? WaitText() : RealText(type.edit);
  const bool clear = Chance(80);
  type.enter = Chance(92);
  type.clearing = !clear ? Clearing::Keep : Chance(80) ? Clearing::SelectAll : Clearing::Backspaces;
  return type;
}

// --- Table choice.

Action Generator::TableChange() {
  const std::uint32_t pick = Below(10);
  if (pick < 6) {
    const Qt::Key keys[] = {Qt::Key_Up, Qt::Key_Down, Qt::Key_PageUp, Qt::Key_PageDown};
    return TableKey{keys[Below(std::size(keys))]};
  }
  // Any item of the combo box: the built-in tables and the shipped ones, some with holes.
  return TableChoice{
      pick < 9 ? static_cast<int>(Below(static_cast<std::uint32_t>(TableChoiceCount()))) : -1};
}

// --- Mouse.

QPoint Generator::Near(const QPointF& p, int reach) {
  auto clampInt = [](double v) { return static_cast<int>(std::clamp(v, -1e9, 1e9)); };
  return QPoint(clampInt(p.x()) + Between(-reach, reach), clampInt(p.y()) + Between(-reach, reach));
}

// Anywhere: on the picture, around it, or very far away.
QPoint Generator::Anywhere(const Scene& scene) {
  const int w = std::max(1, scene.image.width());
  const int h = std::max(1, scene.image.height());
  switch (Below(10)) {
    case 0:
      return QPoint(Between(-1000000000, 1000000000), Between(-1000000000, 1000000000));
    case 1:
    case 2:
      return QPoint(Between(-2 * w, 3 * w), Between(-2 * h, 3 * h));
    default:
      return QPoint(Between(0, w - 1), Between(0, h - 1));
  }
}

QPoint Generator::DragStart(const Scene& scene) {
  switch (Below(10)) {
    case 0:
    case 1:
    case 2:
    case 3:
      return Near(scene.particle, 30);
    case 4:
    case 5:
    case 6:
      return Near(scene.handle, 30);
    default:
      return Anywhere(scene);
  }
}

Qt::MouseButton Generator::AnyButton() {
  const Qt::MouseButton buttons[] = {Qt::LeftButton,   Qt::LeftButton, Qt::LeftButton,
                                     Qt::LeftButton,   Qt::LeftButton, Qt::RightButton,
                                     Qt::MiddleButton, Qt::BackButton};
  return buttons[Below(std::size(buttons))];
}

// Hovering with no button down goes through the platform's cursor, so it stays within a range
// that the platform's own arithmetic handles.
QPoint Generator::HoverPoint(const Scene& scene) {
  const int w = std::max(1, scene.image.width());
  const int h = std::max(1, scene.image.height());
  return QPoint(Between(-w, 2 * w), Between(-h, 2 * h));
}

Drag Generator::Dragging(const Scene& scene) {
  Drag drag{};
  if (Chance(20)) {
    drag.hover = HoverPoint(scene);
  }
  drag.button = AnyButton();
  drag.start = DragStart(scene);
  drag.doubleClick = Chance(5);
  QPoint last = drag.start;
  const int moves = Between(0, 6);
  for (int i = 0; i < moves; ++i) {
    const std::uint32_t pick = Below(100);
    if (pick < 8) {
      // Another button pressed and let go during the drag ends it.
      const Qt::MouseButton other = AnyButton();
      if (other != drag.button) {
        drag.steps.push_back({DragStep::Kind::OtherButton, {}, other});
      }
    } else if (pick < 12) {
      // The keyboard can start or stop the animation while the mouse holds the particle.
      drag.steps.push_back({DragStep::Kind::Anim, {}});
    } else if (pick < 16) {
      drag.steps.push_back({DragStep::Kind::Wait, {}});
    } else {
      last = pick < 30 ? Anywhere(scene) : Near(QPointF(last), 80);
      drag.steps.push_back({DragStep::Kind::Move, last});
    }
  }
  drag.end = Chance(70) ? last : Anywhere(scene);
  return drag;
}

// --- Sizes and time.

ResizeWindow Generator::WindowSize() {
  const std::uint32_t pick = Below(100);
  if (pick < 3) {
    return {QSize(Between(2000, 4000), Between(1500, 3000))};
  }
  if (pick < 15) {
    return {QSize(Between(0, 300), Between(0, 300))};
  }
  return {QSize(Between(200, 1200), Between(100, 900))};
}

ResizePanel Generator::Collapse(const Scene& scene) {
  const QSize now = scene.panel;
  return {Chance(40) ? QSize(0, now.height()) : Chance(60) ? QSize(now.width(), 0) : QSize(0, 0)};
}

ProcessEvents Generator::Events() {
  return {Between(0, 3)};
}

}  // namespace monkey
