#include "app/boundary_map_menu.h"

#include <QAction>
#include <QMenuBar>
#include <array>
#include <vector>

#include "app/beam_window.h"
#include "app/boundary_map_window.h"
#include "app/guarded.h"
#include "app/tarvel_form.h"
#include "app/window_arrangement.h"

void ConnectBoundaryMapMenu(TForm_Tarvel& form) {
  QMenuBar& menu = *form.MainMenu_Tarvel;
  QAction* show = menu.findChild<QAction*>("Show_Tarvel");
  QAction* hide = menu.findChild<QAction*>("Hide_Tarvel");
  const std::array<std::pair<QAction*, Arrangement>, 3> arrangements = {{
      {menu.findChild<QAction*>("Tile_Tarvel"), Arrangement::Tile},
      {menu.findChild<QAction*>("Cascade_Tarvel"), Arrangement::Cascade},
      {menu.findChild<QAction*>("ArrangeAll_Tarvel"), Arrangement::FreeSpace},
  }};
  const auto offer = [hide, arrangements](bool open) {
    hide->setEnabled(open);
    for (const auto& [action, arrangement] : arrangements) {
      action->setEnabled(open);
    }
  };

  show->setEnabled(true);
  QObject::connect(show, &QAction::triggered, &form, Guarded([&form, offer] {
                     if (!form.boundaryMap) {
                       form.boundaryMap = std::make_unique<BoundaryMapWindow>(form);
                       QObject::connect(form.boundaryMap.get(),
                                        &BoundaryMapWindow::VisibilityChanged, &form, offer);
                     }
                     form.boundaryMap->Open();
                   }));
  QObject::connect(hide, &QAction::triggered, &form, Guarded([&form] {
                     if (form.boundaryMap) {
                       form.boundaryMap->hide();
                     }
                   }));
  for (const auto& [action, arrangement] : arrangements) {
    QObject::connect(action, &QAction::triggered, &form,
                     Guarded([&form, arrangement = arrangement] {
                       if (form.boundaryMap && form.boundaryMap->isVisible()) {
                         // The beam windows open too, after the two.
                         std::vector<QWidget*> windows = {&form, form.boundaryMap.get()};
                         for (BeamWindow* beam : form.findChildren<BeamWindow*>()) {
                           if (beam->isVisible()) {
                             windows.push_back(beam);
                           }
                         }
                         ArrangeWindows(arrangement, windows);
                       }
                     }));
  }
}
