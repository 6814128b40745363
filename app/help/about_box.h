#pragma once

#include <QString>

class QMessageBox;
class QWidget;

// The About box's text: the program, its version, the Qt it was built with and the Qt it runs
// on, and its licence.
QString AboutText();

// Opens the About box over a window without waiting for it (QDialog::open()); it deletes itself
// when closed.
QMessageBox* OpenAboutBox(QWidget* parent);
