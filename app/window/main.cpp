#include <QLocale>
#include <exception>

#include "app/errors/error_display.h"
#include "app/window/application.h"
#include "app/window/tarvel_form.h"
#include "runtime/exceptions.h"
#include "runtime/numbers.h"

int main(int argc, char** argv) {
  TApplication application(argc, argv);
  try {
    // Numbers are written and read with the user's decimal separator.
    numbers::SetDecimalSeparator(QLocale().decimalPoint().toStdString());
    TForm_Tarvel form;
    Form_Tarvel = &form;
    form.show();
    application.exec();
    Form_Tarvel = nullptr;
  } catch (const std::exception& error) {
    error_display::Show(error);
  } catch (...) {
    error_display::Show(Exception(""));
  }
  return 0;
}
