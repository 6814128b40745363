#pragma once

#include <QObject>

class QLineEdit;

// What an edit shows of its own text. Out of focus it shows the beginning, where a number's sign
// and leading digits are; its tooltip holds the whole text. Text typed and not applied (not yet
// confirmed with Return, or rejected) is marked with a tinted background and the property
// "unapplied", until it is applied or replaced by the program, or typed back to the text in use.
class EditMarks : public QObject {
  Q_OBJECT
 public:
  static constexpr const char* kUnapplied = "unapplied";

  explicit EditMarks(QObject* parent = nullptr) : QObject(parent) {}

  void Watch(QLineEdit* edit);
  // The edit's present text is now in use.
  void Applied(QLineEdit* edit);

  static bool IsUnapplied(const QLineEdit* edit);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Show(QLineEdit* edit);

  QLineEdit* typing_ = nullptr;  // the edit whose next text change the user made
};
