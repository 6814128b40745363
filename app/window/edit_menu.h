#pragma once

#include <span>

struct MainMenuEntries;
class OrbitDocument;
class QWidget;
class TImage;

// Gives the Edit menu's entries their functions and offers them: Undo, Repeat (its caption
// naming what it repeats), Copy, Paste and Go To... (which asks for the bounce, over `window`).
// Their keys (Ctrl+Z, Ctrl+C, Ctrl+V) work where one of `orbitWidgets` has the keyboard focus
// (the picture takes it when clicked); in an edit they stay the edit's. Cut, Paste Special,
// Find, Replace, Links and Object stay disabled.
void ConnectEditMenu(const MainMenuEntries& entries, OrbitDocument& document, const TImage& picture,
                     std::span<QWidget* const> orbitWidgets, QWidget& window);
