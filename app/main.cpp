#include <QApplication>
#include "app/tarvel_form.h"
int main(int argc, char** argv) {
  QApplication app(argc, argv);
  TForm_Tarvel form;
  form.show();
  app.exec();
  return 0;
}
