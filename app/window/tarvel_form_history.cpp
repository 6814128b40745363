// The window's picture after the document moves through its history: redrawn from the history
// after Undo and Go To, and a chord drawn again for a bounce that Repeat takes again.

#include <QTimer>

#include "app/picture/canvas.h"
#include "app/picture/orbit_checkpoint.h"
#include "app/picture/widgets.h"
#include "app/window/hole_readout.h"
#include "app/window/tarvel_form.h"

void TForm_Tarvel::ShowHistory() {
  ShowCurrentState();
  if (!checkpoint_) {
    checkpoint_ = std::make_unique<OrbitCheckpoint>();
  }
  checkpoint_->Redraw(*Image_SBM, tableView_, model, document_->Orbit());
  Label_SBMHole->Show(document_->Orbit().Exit());
  // The boundary map shows the dots of the chords that the picture now holds.
  document_->PictureWasRedrawn();
  // The orbit's chords may lie anywhere on the picture: all of it fades from here.
  fade_.Restart(Image_SBM->rect());
  ShowRunState();
}

void TForm_Tarvel::DrawRepeatedBounce(const HistoryBounce& bounce) {
  ShowCurrentState();
  tableView_.FitView();
  Canvas canvas(Image_SBM->Picture());
  tableView_.DrawTable(canvas, WallsOf(model));
  tableView_.DrawHoles(canvas, model);
  tableView_.PlaceParticle(model, bounce.before);
  tableView_.DrawChord(canvas, model, bounce.after);
  Image_SBM->UpdateAtScreenPace(canvas.LastLineArea());
  document_->ChordWasDrawn();
  Label_SBMHole->Show(document_->Orbit().Exit());
  fade_.Include(canvas.LastLineArea().boundingRect());
  ShowRunState();
}
