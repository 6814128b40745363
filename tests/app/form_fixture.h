#pragma once

#include <QImage>
#include <QStringList>
#include <QTest>
#include <memory>

#include "app/error_display.h"
#include "app/guarded.h"
#include "app/tarvel_form.h"
#include "app/widgets.h"

// Collects what reaches the error display instead of showing a box, for as long as it lives.
class ErrorRecorder {
 public:
  ErrorRecorder()
      : previous_(error_display::Replace([this](const QString& m) { messages.append(m); })) {}
  ~ErrorRecorder() { error_display::Replace(previous_); }
  ErrorRecorder(const ErrorRecorder&) = delete;
  ErrorRecorder& operator=(const ErrorRecorder&) = delete;

  QStringList messages;

 private:
  error_display::Display previous_;
};

// A shown window whose drawing panel (and so its picture) has exactly the given size, reached by
// resizing the window as a user would.
inline std::unique_ptr<TForm_Tarvel> ShownForm(QSize imageSize = QSize(428, 428)) {
  auto form = std::make_unique<TForm_Tarvel>();
  form->show();
  if (!QTest::qWaitForWindowExposed(form.get())) {
    return nullptr;
  }
  for (int attempt = 0; attempt < 5 && form->Panel_SBMAnim->size() != imageSize; ++attempt) {
    form->resize(form->size() + (imageSize - form->Panel_SBMAnim->size()));
    QTest::qWait(1);
  }
  return form;
}

inline bool IsBlack(const QImage& picture, int x, int y) {
  return picture.pixel(x, y) == qRgb(0, 0, 0);
}

// The bounding box of the black pixels inside the search area.
inline QRect BlackBox(const QImage& picture, const QRect& area) {
  QRect box;
  for (int y = area.top(); y <= area.bottom(); ++y) {
    for (int x = area.left(); x <= area.right(); ++x) {
      if (IsBlack(picture, x, y)) {
        box = box.united(QRect(x, y, 1, 1));
      }
    }
  }
  return box;
}

inline int CountBlack(const QImage& picture) {
  int count = 0;
  for (int y = 0; y < picture.height(); ++y) {
    for (int x = 0; x < picture.width(); ++x) {
      count += IsBlack(picture, x, y) ? 1 : 0;
    }
  }
  return count;
}
