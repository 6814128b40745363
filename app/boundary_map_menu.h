#pragma once

class TForm_Tarvel;

// Gives the Window menu's entries for the boundary map their functions: Show... opens the map
// window (made on first use), Hide hides it; Tile, Cascade and Arrange All place the main window
// and the map side by side, overlapping, or the map in the free area of the screen beside the
// main window. Show is always offered, the others only while the map is shown.
void ConnectBoundaryMapMenu(TForm_Tarvel& form);
