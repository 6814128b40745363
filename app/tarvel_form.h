#pragma once

#include <QImage>
#include <QMainWindow>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <utility>

#include "app/chord_fade.h"
#include "app/particle_overlay.h"
#include "app/table_list.h"
#include "app/table_view.h"
#include "model/dynamics/billiard_model.h"
#include "model/dynamics/orbit_exponent.h"
#include "model/dynamics/simulation.h"
#include "model/geometry/view_transform.h"

class EditMarks;
class LiveReadout;
class BoundaryMapWindow;
class QAction;
class QCheckBox;
class QCloseEvent;
class HoleReadout;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QMenuBar;
class QPushButton;
class QScrollArea;
class QTabWidget;
class QTimer;
class SessionActions;
class TImage;
class TPanel;

// The one window: the page of controls on the left, the picture on the right. It owns the view
// and the model. Every handler takes the object that raised the event, or null when the window
// runs the handler from its own code; a null sender means "update the model and the edits, draw
// nothing".
class TForm_Tarvel : public QMainWindow {
  Q_OBJECT
 public:
  explicit TForm_Tarvel(QWidget* parent = nullptr);
  ~TForm_Tarvel() override;

  // Controls, named as their objectName.
  QPushButton* Button_SBMAnim = nullptr;
  QPushButton* Button_SBMReset = nullptr;
  QLineEdit* Edit_SBMPosx = nullptr;
  QLineEdit* Edit_SBMPosy = nullptr;
  QLineEdit* Edit_SBMRadius = nullptr;
  QLineEdit* Edit_SBMVelx = nullptr;
  QLineEdit* Edit_SBMVely = nullptr;
  QLineEdit* Edit_SBMWait = nullptr;
  TImage* Image_SBM = nullptr;
  QLabel* Label_SBMPosx = nullptr;
  QLabel* Label_SBMPosy = nullptr;
  QLabel* Label_SBMRadius = nullptr;
  QLabel* Label_SBMVelx = nullptr;
  QLabel* Label_SBMVely = nullptr;
  QLabel* Label_SBMWait = nullptr;
  QMenuBar* MainMenu_Tarvel = nullptr;
  QTabWidget* PageControl_Tarvel = nullptr;
  TPanel* Panel_SBMAnim = nullptr;
  QWidget* Panel_SBMControl = nullptr;
  QScrollArea* ScrollBox_SBMControl = nullptr;
  QWidget* TabSheet_SBM = nullptr;
  QTimer* Timer_SBM = nullptr;
  QPushButton* Button_SBMStep = nullptr;
  QComboBox* ComboBox_SBMKind = nullptr;
  QLabel* Label_SBMKind = nullptr;
  // In the free part of the control panel: the live state and the choice of fading chords.
  LiveReadout* Readout_SBM = nullptr;
  QCheckBox* CheckBox_SBMFade = nullptr;
  // Where the particle left the table, below the wait edit.
  HoleReadout* Label_SBMHole = nullptr;

  // The picture last made for the drawing panel.
  QImage bitmap;
  ViewTransform view;
  // The tables of the combo box, item by item: the built-in tables, the shipped ones, and the
  // tables opened from files.
  TableList tables;
  BilliardModel model;
  // The particle's motion, over the model, and the picture, under the view.
  Simulation simulation{model};
  // The running exponent of the orbit, for the live readout.
  OrbitExponent exponent{model};
  TableView tableView{view};
  // Over the picture: where the particle is now and where it goes.
  ParticleOverlay overlay;
  // Old chords fading, while CheckBox_SBMFade is checked.
  ChordFade fade;
  // What the edits show of their text.
  EditMarks* editMarks = nullptr;
  // The session: its file, the File and Edit menus, the title.
  SessionActions* sessionActions = nullptr;
  // Chords on the picture since it was last drawn afresh: one per tick.
  std::int64_t chordsDrawn = 0;
  // The boundary map (Window > Show...), made on first use; gone before the model it shows.
  std::unique_ptr<BoundaryMapWindow> boundaryMap;

  // Handlers.
  void Button_SBMAnimClick(QObject* Sender);
  void Button_SBMResetClick(QObject* Sender);
  void Timer_SBMTimer(QObject* Sender);
  void Panel_SBMAnimResize(QObject* Sender);
  void Button_SBMStepClick(QObject* Sender);
  void ComboBox_SBMKindChange(QObject* Sender);
  void Edit_SBMRadiusReturnPressed(QObject* Sender);
  void Edit_SBMPosxReturnPressed(QObject* Sender);
  void Edit_SBMPosyReturnPressed(QObject* Sender);
  void Edit_SBMVelxReturnPressed(QObject* Sender);
  void Edit_SBMVelyReturnPressed(QObject* Sender);
  void Edit_SBMWaitReturnPressed(QObject* Sender);
  void Image_SBMMouseDown(QObject* Sender, Qt::MouseButton Button, Qt::KeyboardModifiers Shift,
                          int X, int Y);
  void Image_SBMMouseMove(QObject* Sender, Qt::KeyboardModifiers Shift, int X, int Y);
  void Image_SBMMouseUp(QObject* Sender, Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X,
                        int Y);

  // Reads the table file at `path`, checks it and makes its table the one in use: a new item of
  // the combo box after those there (or, for a file opened before, its item with the table
  // read anew), chosen, with the view fitted to it. A file that holds no table raises
  // TableFileError, whose lines name the file, and changes nothing.
  void OpenTableFile(const QString& path);
  // Adds a table to `tables` (by the path of its file, empty for none; see TableList::Add) and
  // its item to the combo box, changing no choice. Returns the item's index.
  int AddTable(const std::string& path, Table table);

  // Writes a value into an edit and puts its text cursor at the start.
  void ShowNumber(QLineEdit* edit, double value);
  // The four state edits from model.current.
  void ShowCurrentState();
  // The Anim caption from the timer (it names what the next click does), and the particle's
  // marker and the readout from the model. Run after everything that may start or stop the
  // timer or move the particle; raises nothing.
  void ShowRunState() noexcept;
  // Sets components of the state by hand, as typing, dragging and pasting do: model.current
  // takes them, and while stopped model.initial too, as one step of the history that Undo takes
  // back (with `merge`, the same step as the last one, for the moves of one drag). While running
  // a new orbit begins without one.
  void SetStateByHand(std::initializer_list<std::pair<double ParticleState::*, double>> values,
                      bool merge);

  // The pick distance of a drag, in pixels: a press grabs only what is strictly nearer.
  static constexpr double PickDistance = TableView::kPickDistance;

 protected:
  // Asks first when there are unsaved changes.
  void closeEvent(QCloseEvent* event) override;

 private:
  void CreateControls();
  void CreateMainMenu();
  void ConnectHandlers();
  QAction* AddMenuEntry(QMenu* menu, const char* name, const char* caption);
  // The shipped tables in the combo box and the hole readout.
  void CreateTableChoice();
  // The table in use shown: the view's world (the built-in tables' window for the built-in
  // tables, else fitted to the table), and the start of a long name in the combo box.
  void ShowChosenTable();
  // After a tick: a particle that has left the table stops the animation, as Disable does.
  void StopAtExit();

  // The name of the table chosen, for the explanation of an error.
  QString ChosenTableName() const;
  // The frame: the whole picture (redraw), or one bounce and its chord (tick).
  void DrawFrame(bool tick);
  void UpdateCursor(int x, int y);
  // Sets a component of the state by hand, as typed into a state edit or dragged, and redraws.
  void TakeStateComponent(QLineEdit* edit, double ParticleState::*component, QObject* Sender);

  // Whether the drag in progress has set a state, which its next moves replace.
  bool dragHasMoved_ = false;
};

// The one window, set by the program entry while it runs.
extern TForm_Tarvel* Form_Tarvel;
