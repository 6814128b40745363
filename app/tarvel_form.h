#pragma once
#include <QMainWindow>
class TForm_Tarvel : public QMainWindow {
  Q_OBJECT
 public:
  explicit TForm_Tarvel(QWidget* parent = nullptr);
};
