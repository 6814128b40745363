#pragma once

#include <QObject>
#include <memory>

struct MainMenuEntries;
class BoundaryMapWindow;
class OrbitDocument;
class QMainWindow;
class TableView;
class TImage;

// Gives the Window menu's entries for the boundary map their functions: Show... opens the map
// window (made on first use, and kept until the menu goes), Hide hides it, Add Orbits... opens
// it and its dialog; File > Export's entries open it and export the orbit's bounces or the map;
// Tile, Cascade and Arrange All place the main window and the map side by side, overlapping, or the
// map in the free area of the screen beside the main window, the beam windows after them. Show is
// always offered, the others only while the map is shown.
class BoundaryMapMenu : public QObject {
 public:
  BoundaryMapMenu(const MainMenuEntries& entries, OrbitDocument& document, TImage& picture,
                  const TableView& tableView, QMainWindow& window);
  ~BoundaryMapMenu() override;

  // The map window, once Show... has made it; null before.
  BoundaryMapWindow* Map() const { return map_.get(); }

 private:
  OrbitDocument& document_;
  TImage& picture_;
  const TableView& tableView_;
  QMainWindow& window_;
  std::unique_ptr<BoundaryMapWindow> map_;
};
