/*
 * Builds a standalone Qt Test program; the included moc output needs the class defined first.
 */
#include <QtTest>

class MouseDragTest : public QObject {
  Q_OBJECT
};

QTEST_MAIN(MouseDragTest)
#include "mouse_drag_test.moc"
