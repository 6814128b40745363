/*
 * Connects two menu entries to windows made on demand, and links the periodic orbits window to the
 * boundary map. Either of those two may be made first, so the link is tried both when the periodic
 * window is made and whenever the map's show entry is triggered. A change of table or session
 * decides anew whether escape statistics are offered.
 */
#include "app/window/analysis_menu.h"

#include <QAction>
#include <QMainWindow>

#include "app/analysis/escape_statistics_window.h"
#include "app/analysis/periodic_orbits_window.h"
#include "app/document/orbit_document.h"
#include "app/errors/guarded.h"
#include "app/window/boundary_map_menu.h"
#include "app/window/main_menu.h"
#include "model/dynamics/escape_statistics.h"

AnalysisMenu::AnalysisMenu(const MainMenuEntries& entries, OrbitDocument& document, TImage& picture,
                           const TableView& tableView, QMainWindow& window,
                           const BoundaryMapMenu& map)
    : QObject(&window),
      document_(document),
      picture_(picture),
      tableView_(tableView),
      window_(window),
      map_(map) {
  OfferEntry(*entries.periodicOrbits, *this, [this] {
    if (!periodic_) {
      periodic_ = std::make_unique<PeriodicOrbitsWindow>(document_, picture_, tableView_, window_);
      FollowMap();
    }
    periodic_->Open();
  });
  // Connected after the map's own entry, so that the map exists when this runs.
  connect(entries.show, &QAction::triggered, this, Guarded([this] { FollowMap(); }));

  QAction* escape = entries.escapeStatistics;
  OfferEntry(*escape, *this, [this] {
    if (!escape_) {
      escape_ = std::make_unique<EscapeStatisticsWindow>(document_, window_);
    }
    escape_->Open();
  });
  // Reads through the table pointer unchecked, so the document must hold a table at construction
  // and at both signals.
  const auto offerEscape = [this, escape] {
    escape->setEnabled(HoleWidth(*document_.Model().table) > 0.0);
  };
  connect(&document_, &OrbitDocument::TableChanged, this, Guarded(offerEscape));
  connect(&document_, &OrbitDocument::SessionBegun, this, Guarded(offerEscape));
  // The signals tell only of later changes; this sets the entry for the present table.
  offerEscape();
}

AnalysisMenu::~AnalysisMenu() = default;

void AnalysisMenu::FollowMap() {
  if (periodic_ && map_.Map()) {
    periodic_->FollowMap(*map_.Map());
  }
}
