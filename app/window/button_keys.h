#pragma once

class QAbstractButton;

// Return and Enter click a button that has the focus, as Space does.
void ClickOnReturn(QAbstractButton* button);
