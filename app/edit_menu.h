#pragma once

class SessionActions;
class TForm_Tarvel;

// Gives the Edit menu's entries their functions and offers them: Undo, Repeat (its caption
// naming what it repeats), Copy, Paste and Go To... (which asks for the bounce). Their keys
// (Ctrl+Z, Ctrl+C, Ctrl+V) work where the picture (which takes the focus when clicked) or a
// button has the keyboard focus; in an edit they stay the edit's. Cut, Paste Special, Find,
// Replace, Links and Object stay disabled.
void ConnectEditMenu(TForm_Tarvel& form, SessionActions& session);
