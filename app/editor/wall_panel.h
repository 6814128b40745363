#pragma once

#include <QWidget>
#include <array>

#include "app/editor/table_edit_document.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

// The numbers of the wall selected, each in an edit that takes a number typed exactly when
// Return is pressed (the edits' grammar, runtime/numbers.h; text that is no number goes to the
// error display and changes nothing): a segment's ends, a conic's centre and radii, an arc's
// angles in degrees; its side, which Flip turns, and whether it is a hole. With no wall or
// several selected, the edits are empty and disabled.
class WallPanel : public QWidget {
  Q_OBJECT
 public:
  explicit WallPanel(TableEditDocument& document, QWidget* parent = nullptr);

  // The edits in their order: for a segment from x, from y, to x, to y; for an ellipse or an arc
  // centre x, centre y, radius x, radius y; for an arc then start and end.
  static constexpr int kFields = 6;
  QLineEdit* Field(int index) const { return fields_[index]; }
  QLabel* Caption(int index) const { return captions_[index]; }
  QLabel* KindLabel() const { return kind_; }
  QPushButton* FlipButton() const { return flip_; }
  QCheckBox* HoleBox() const { return hole_; }

  // The number in edit `index` taken into the selected wall, as Return takes it.
  void TakeField(int index);

 private:
  void Show();
  int SelectedWall() const;

  TableEditDocument& document_;
  QLabel* kind_ = nullptr;
  QLabel* side_ = nullptr;
  QPushButton* flip_ = nullptr;
  QCheckBox* hole_ = nullptr;
  std::array<QLabel*, kFields> captions_{};
  std::array<QLineEdit*, kFields> fields_{};
};
