#include "app/errors/question_display.h"

#include <QApplication>
#include <QMessageBox>

namespace question_display {

namespace {

Answer AskWithABox(const QString& text) {
  const QMessageBox::StandardButton button = QMessageBox::question(
      QApplication::activeWindow(), QApplication::applicationDisplayName(), text,
      QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, QMessageBox::Save);
  switch (button) {
    case QMessageBox::Save:
      return Answer::kSave;
    case QMessageBox::Discard:
      return Answer::kDiscard;
    default:
      return Answer::kCancel;
  }
}

Question& Current() {
  static Question question = AskWithABox;
  return question;
}

}  // namespace

Question Replace(Question question) {
  Question previous = std::move(Current());
  Current() = question ? std::move(question) : Question(AskWithABox);
  return previous;
}

Answer AskToSave(const QString& text) {
  return Current()(text);
}

}  // namespace question_display
