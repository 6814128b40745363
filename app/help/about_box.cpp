/*
 * Fills the program's and Qt's versions into the About text and shows it in a message box without
 * blocking, so the caller has the pointer while the box is still open.
 */
#include "app/help/about_box.h"

#include <QMessageBox>
#include <QtGlobal>

#ifndef TARVEL_VERSION
#error "TARVEL_VERSION names the version; the build passes it from the project's version"
#endif

QString AboutText() {
  // The one arg() call fills all three places in a single pass.
  return QString(
             "<b>Tarvel</b><p>An interactive simulator of dynamical billiards: a point or a "
             "disc moves in straight lines inside a table and reflects specularly off its "
             "walls.</p>"
             "<p>Version %1, built with Qt %2, running on Qt %3.</p>"
             "<p>MIT licence. Copyright &copy; The Tarvel developers.</p>")
      .arg(TARVEL_VERSION, QT_VERSION_STR, qVersion());
}

QMessageBox* OpenAboutBox(QWidget* parent) {
  auto* box = new QMessageBox(QMessageBox::Information, "About Tarvel", AboutText(),
                              QMessageBox::Ok, parent);
  box->setObjectName("AboutBox_Tarvel");
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->open();
  return box;
}
