#pragma once

#include <string>

#include "model/files/session_file.h"

class TForm_Tarvel;

// The window's session as a value: taken from what the window shows, and put back into it.

// The session the window is in: its table (by name, or whole for a table of a file), the radius,
// the initial and current states, the orbit's count and elapsed time, the wait.
Session CaptureSession(const TForm_Tarvel& form);

// The table in use, as a session names it, and its name as the clipboard's state line gives it.
SessionTable TableInUse(const TForm_Tarvel& form);
std::string TableNameInUse(const TForm_Tarvel& form);
// The table in use as a table file describes it.
TableDescription TableDescriptionInUse(const TForm_Tarvel& form);

// Puts the window into the session: the animation stopped, the table chosen (a table that the
// window does not offer yet is added to the choice), the edits showing the values, a new orbit
// at the current state going on from the session's count and elapsed time, the picture redrawn.
// A table name must be one of the program's (the session's reading checked it).
void ApplySession(TForm_Tarvel& form, const Session& session);

// Chooses a table by its name, as the table choice would: one of the program's or one that the
// choice already offers. Throws Exception for a name it does not know, changing nothing.
void ChooseTableNamed(TForm_Tarvel& form, const std::string& name);
