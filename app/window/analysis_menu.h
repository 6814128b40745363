#pragma once

#include <QObject>
#include <memory>

struct MainMenuEntries;
class BoundaryMapMenu;
class EscapeStatisticsWindow;
class OrbitDocument;
class PeriodicOrbitsWindow;
class QMainWindow;
class TableView;
class TImage;

// Gives the Window menu's Periodic Orbits... and Escape Statistics... their functions: each opens
// its window (made on first use, and kept until the menu goes). Escape Statistics is offered only
// while the table in use has holes. The periodic orbits are marked on the boundary map once its
// window is made.
class AnalysisMenu : public QObject {
 public:
  AnalysisMenu(const MainMenuEntries& entries, OrbitDocument& document, TImage& picture,
               const TableView& tableView, QMainWindow& window, const BoundaryMapMenu& map);
  ~AnalysisMenu() override;

  // The windows, once their entries have made them; null before.
  PeriodicOrbitsWindow* Periodic() const { return periodic_.get(); }
  EscapeStatisticsWindow* Escape() const { return escape_.get(); }

 private:
  void FollowMap();

  OrbitDocument& document_;
  TImage& picture_;
  const TableView& tableView_;
  QMainWindow& window_;
  const BoundaryMapMenu& map_;
  std::unique_ptr<PeriodicOrbitsWindow> periodic_;
  std::unique_ptr<EscapeStatisticsWindow> escape_;
};
