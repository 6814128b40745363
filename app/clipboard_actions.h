#pragma once

#include <QString>

class TForm_Tarvel;

// Edit > Copy and Paste of the particle's state.

// The state as Copy puts it on the clipboard: "TABLE,RADIUS,X,Y,VX,VY" with every digit
// (model/state_line.h), which tarvel-orbit also takes as its --state.
QString StateLineOf(const TForm_Tarvel& form);
// The state line as text and the picture as an image, on the clipboard.
void CopyToClipboard(const TForm_Tarvel& form);

// Sets what a state line (or four numbers) gives, as typing it would: the table and the radius,
// when given and not those in use, begin a new orbit; the state is set by hand, a step that Undo
// takes back while stopped. Text that is not such a line, or a table the window does not know,
// throws Exception and changes nothing.
void PasteStateLine(TForm_Tarvel& form, const QString& text);
// The clipboard's text, pasted.
void PasteFromClipboard(TForm_Tarvel& form);
