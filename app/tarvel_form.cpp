#include "app/tarvel_form.h"
TForm_Tarvel::TForm_Tarvel(QWidget* parent) : QMainWindow(parent) {}
