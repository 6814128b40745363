/*
 * Shows the one selected wall of the document and turns what the user types or clicks into named
 * edits of it. Input goes through TableEditDocument::Apply, and the document's Changed and
 * SelectionChanged signals lead to Show, which fills every widget again from the table. The
 * widgets are therefore only a view: the wall's values live in the document, which the panel holds
 * by reference and which must outlive it.
 */
#include "app/editor/wall_panel.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>

#include "app/errors/error_context.h"
#include "app/errors/guarded.h"
#include "runtime/numbers.h"

namespace {

// Both lists have kFields entries, since Show indexes them for hidden rows too; a segment leaves
// the two angle captions empty.
const char* const kSegmentCaptions[] = {"from x", "from y", "to x", "to y", "", ""};
const char* const kConicCaptions[] = {"centre x", "centre y",  "radius x",
                                      "radius y", "start (°)", "end (°)"};

// The number of edit `index` in a wall's record.
double& Slot(Wall& wall, int index) {
  // Returns a reference, so the same mapping serves reading and writing: 0 to 3 are the geometry,
  // 4 the start angle and any other index the end angle.
  return index < 4 ? wall.geometry[index] : index == 4 ? wall.startAngle : wall.endAngle;
}

const char* KindName(std::int32_t kind) {
  switch (kind) {
    case Segment:
      return "segment";
    case Ellipse:
      return "ellipse";
    case ArcCCW:
      return "arc, counter-clockwise";
    case ArcCW:
      return "arc, clockwise";
    default:
      return "unknown kind";
  }
}

// Indices from this count up have no meaning for the kind, so Show hides those rows and TakeField
// ignores them.
int FieldCount(std::int32_t kind) {
  return kind == ArcCCW || kind == ArcCW ? 6 : 4;
}

}  // namespace

WallPanel::WallPanel(TableEditDocument& document, QWidget* parent)
    : QWidget(parent), document_(document) {
  setObjectName("Panel_EditorWall");
  auto* form = new QFormLayout(this);
  form->setContentsMargins(0, 0, 0, 0);
  kind_ = new QLabel(this);
  kind_->setObjectName("Label_EditorWallKind");
  form->addRow("wall", kind_);
  for (int i = 0; i < kFields; ++i) {
    captions_[i] = new QLabel(this);
    fields_[i] = new QLineEdit(this);
    fields_[i]->setObjectName(QString("Edit_EditorWall%1").arg(i));
    form->addRow(captions_[i], fields_[i]);
    // `i` is captured by value, so each edit keeps its own index after the loop has moved on.
    connect(fields_[i], &QLineEdit::returnPressed, this, Guarded([this, i] { TakeField(i); }));
  }
  auto* sideRow = new QHBoxLayout;
  side_ = new QLabel(this);
  side_->setObjectName("Label_EditorWallSide");
  flip_ = new QPushButton("&Flip", this);
  flip_->setObjectName("Button_EditorFlip");
  // In a dialog, Return pressed in an edit would otherwise also click an auto-default button, and
  // taking a number would flip the side.
  flip_->setAutoDefault(false);
  sideRow->addWidget(side_, 1);
  sideRow->addWidget(flip_);
  form->addRow("side", sideRow);
  hole_ = new QCheckBox("a &hole: the particle leaves here", this);
  hole_->setObjectName("CheckBox_EditorHole");
  form->addRow(hole_);
  connect(flip_, &QPushButton::clicked, this, Guarded([this] {
            const int wall = SelectedWall();
            // Show disables the button without a single wall, but the index is still tested here,
            // as -1 must not reach the edit.
            if (wall >= 0) {
              document_.Apply("Flip side",
                              [wall](TableDescription& t) { editor::FlipSide(t, wall); });
            }
          }));
  // toggled also fires when code changes the check mark, which is why Show blocks the box's
  // signals while it sets it.
  connect(hole_, &QCheckBox::toggled, this, GuardedSlot([this](bool on) {
            const int wall = SelectedWall();
            if (wall >= 0) {
              document_.Apply(on ? "Make hole" : "Make wall",
                              [wall, on](TableDescription& t) { editor::SetHole(t, wall, on); });
            }
          }));
  connect(&document_, &TableEditDocument::Changed, this, Guarded([this] { Show(); }));
  connect(&document_, &TableEditDocument::SelectionChanged, this, Guarded([this] { Show(); }));
  Show();
}

// Gives -1 for an empty selection and for several walls alike; callers take any negative value as
// nothing to edit.
int WallPanel::SelectedWall() const {
  const std::vector<int>& selected = document_.Selection();
  return selected.size() == 1 ? selected.front() : -1;
}

void WallPanel::TakeField(int index) {
  const int wall = SelectedWall();
  if (wall < 0 || index >= FieldCount(document_.Table().walls[wall].kind)) {
    return;
  }
  const QString text = fields_[index]->text();
  // A copy, because Slot wants a wall it may change and the document's table is altered only
  // through Apply.
  Wall before = document_.Table().walls[wall];
  const double inUse = Slot(before, index);
  // Lives until the method returns, so it is in place both while the text is parsed and while the
  // edit is applied.
  const ErrorContext context(ErrorActivity::Typed(
      ErrorActivity::Kind::kTypedReal, captions_[index]->text(), text, inUse, BilliardModel()));
  // Parsed before Apply is called, so text that is no number throws while the table is still
  // untouched.
  const double value = numbers::ParseEditReal(text.toStdString());
  document_.Apply("Type " + captions_[index]->text(),
                  [&](TableDescription& t) { Slot(t.walls[wall], index) = value; });
  // The edit shows the number taken, also when it was the one there.
  Show();
}

void WallPanel::Show() {
  const int wall = SelectedWall();
  const std::size_t count = document_.Selection().size();
  const bool one = wall >= 0;
  const Wall* w = one ? &document_.Table().walls[wall] : nullptr;
  kind_->setText(one     ? QString("%1: %2").arg(wall).arg(KindName(w->kind))
                 : count ? QString("%1 walls selected").arg(count)
                         : QString("none selected"));
  // Without a single wall the four rows of a segment stay visible, empty and disabled.
  const int shown = one ? FieldCount(w->kind) : 4;
  for (int i = 0; i < kFields; ++i) {
    const char* caption = (!one || w->kind == Segment ? kSegmentCaptions : kConicCaptions)[i];
    captions_[i]->setText(caption);
    captions_[i]->setVisible(i < shown);
    fields_[i]->setVisible(i < shown);
    fields_[i]->setEnabled(one);
    Wall copy = one ? *w : Wall{};
    fields_[i]->setText(one && i < shown
                            ? QString::fromStdString(numbers::FormatEditReal(Slot(copy, i)))
                            : QString());
    // Brings the start of a long number into view instead of its last digits.
    fields_[i]->setCursorPosition(0);
  }
  side_->setText(!one ? QString()
                 : w->kind == Segment
                     ? QString(w->side > 0 ? "+1: on its left" : "-1: on its right")
                     : QString(w->side > 0 ? "+1: inside" : "-1: outside"));
  flip_->setEnabled(one);
  // Without this, setChecked would emit toggled whenever the mark differs, and merely selecting
  // another wall could apply a hole edit to it.
  const QSignalBlocker quiet(hole_);
  hole_->setEnabled(one);
  // `one` is tested first, so that holes is not indexed with -1.
  hole_->setChecked(one && document_.Table().holes[wall]);
}
