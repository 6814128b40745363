/*
 * Gives the boundary map's menu entries their functions around one map window, made on first need
 * and then reused. Entries that need the map go through one shared lambda that makes it if
 * necessary and opens it, while hiding and arranging act only on a map already there. The map's
 * visibility signal switches the hide and arrange entries on and off.
 */
#include "app/window/boundary_map_menu.h"

#include <QAction>
#include <QFileDialog>
#include <QMainWindow>
#include <array>
#include <utility>
#include <vector>

#include "app/beam/beam_window.h"
#include "app/document/orbit_document.h"
#include "app/editor/table_editor_window.h"
#include "app/errors/guarded.h"
#include "app/map/boundary_map_window.h"
#include "app/window/main_menu.h"
#include "app/window/window_arrangement.h"

BoundaryMapMenu::BoundaryMapMenu(const MainMenuEntries& entries, OrbitDocument& document,
                                 TImage& picture, const TableView& tableView, QMainWindow& window)
    : QObject(&window),
      document_(document),
      picture_(picture),
      tableView_(tableView),
      window_(window) {
  const std::array<std::pair<QAction*, Arrangement>, 3> arrangements = {{
      {entries.tile, Arrangement::Tile},
      {entries.cascade, Arrangement::Cascade},
      {entries.arrangeAll, Arrangement::FreeSpace},
  }};
  QAction* hide = entries.hide;
  // Captures the actions by value, because the connection to the map outlives this constructor's
  // locals.
  const auto offer = [hide, arrangements](bool open) {
    hide->setEnabled(open);
    for (const auto& [action, arrangement] : arrangements) {
      action->setEnabled(open);
    }
  };

  const auto opened = [this, offer]() -> BoundaryMapWindow& {
    if (!map_) {
      map_ = std::make_unique<BoundaryMapWindow>(document_, picture_, tableView_, window_);
      // Connected before Open, so that a visibility change raised by the first opening already
      // reaches the entries.
      connect(map_.get(), &BoundaryMapWindow::VisibilityChanged, this, offer);
    }
    map_->Open();
    return *map_;
  };
  OfferEntry(*entries.show, *this, [opened] { opened(); });
  // A session's added orbits run again, in the map opened for them.
  connect(&document_, &OrbitDocument::EnsembleRestored, this, Guarded([this, opened] {
    // Without an ensemble in the session, a map already made loses its old orbits, but none is
    // made just to be emptied.
    if (const std::optional<EnsembleSettings>& ensemble = document_.Ensemble()) {
      opened().RunEnsemble(*ensemble);
    } else if (map_) {
      map_->ClearOrbits();
    }
  }));
  // The map's own entries, from the main window: its dialog, and its exports of what it shows.
  OfferEntry(*entries.addOrbits, *this, [opened] { opened().AddOrbitsWithDialog(); });
  OfferEntry(*entries.exportBounces, *this, [this, opened] {
    // The map opens before the file dialog, so it stays open even if the dialog is cancelled,
    // which returns an empty path and exports nothing.
    BoundaryMapWindow& map = opened();
    const QString path = QFileDialog::getSaveFileName(&window_, "Export the orbit's bounces",
                                                      "orbit.csv", "CSV files (*.csv)");
    if (!path.isEmpty()) {
      map.ExportOrbitCsv(path);
    }
  });
  OfferEntry(*entries.exportMapSvg, *this, [opened] { opened().ExportSvgWithDialog(); });
  connect(hide, &QAction::triggered, this, Guarded([this] {
            if (map_) {
              map_->hide();
            }
          }));
  for (const auto& [action, arrangement] : arrangements) {
    // The arrangement is copied under its own name because C++17 does not let a lambda capture a
    // structured binding directly.
    connect(action, &QAction::triggered, this, Guarded([this, arrangement = arrangement] {
              if (map_ && map_->isVisible()) {
                // The beam windows and table editors open too, after the two.
                std::vector<QWidget*> windows = {&window_, map_.get()};
                // The search covers descendants of the main window at any depth; hidden ones are
                // left out so that they take no place in the arrangement.
                for (BeamWindow* beam : window_.findChildren<BeamWindow*>()) {
                  if (beam->isVisible()) {
                    windows.push_back(beam);
                  }
                }
                for (TableEditorWindow* editor : window_.findChildren<TableEditorWindow*>()) {
                  if (editor->isVisible()) {
                    windows.push_back(editor);
                  }
                }
                ArrangeWindows(arrangement, windows);
              }
            }));
  }
}

// Defined here, where BoundaryMapWindow is a complete type, as deleting it through a unique_ptr
// requires.
BoundaryMapMenu::~BoundaryMapMenu() = default;
