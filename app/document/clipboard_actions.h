#pragma once

#include <QString>

class OrbitDocument;
class QImage;

// Edit > Copy and Paste of the particle's state.

// The state as Copy puts it on the clipboard: "TABLE,RADIUS,X,Y,VX,VY" with every digit
// (model/files/state_line.h), which tarvel-orbit also takes as its --state.
QString StateLineOf(const OrbitDocument& document);
// The state line as text and the picture as an image, on the clipboard.
void CopyToClipboard(const OrbitDocument& document, const QImage& picture);

// Sets what a state line (or four numbers) gives, as typing it would: the table and the radius,
// when given and not those in use, begin a new orbit; the state is set by hand, a step that Undo
// takes back while stopped. The window shows what changed. Text that is not such a line, or a
// table the document does not know, throws Exception and changes nothing.
void PasteStateLine(OrbitDocument& document, const QString& text);
// The clipboard's text, pasted.
void PasteFromClipboard(OrbitDocument& document);
