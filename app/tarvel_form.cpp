#include "app/tarvel_form.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QScrollArea>
#include <QTabWidget>
#include <QTimer>
#include <algorithm>
#include <cmath>

#include "app/beam_window.h"
#include "app/boundary_map_menu.h"
#include "app/boundary_map_window.h"
#include "app/button_keys.h"
#include "app/canvas.h"
#include "app/edit_marks.h"
#include "app/edit_menu.h"
#include "app/error_context.h"
#include "app/file_menu.h"
#include "app/frame.h"
#include "app/guarded.h"
#include "app/help_menu.h"
#include "app/hole_readout.h"
#include "app/live_readout.h"
#include "app/session_actions.h"
#include "app/widgets.h"
#include "model/geometry/inside.h"
#include "runtime/exceptions.h"
#include "runtime/numbers.h"

TForm_Tarvel* Form_Tarvel = nullptr;

namespace {

constexpr int kControlPanelWidth = 204;
constexpr int kControlPanelHeight = 428;

QString ShownText(double value) {
  return QString::fromStdString(numbers::FormatEditReal(value));
}

// Where a redraw put ink beyond the walls: the particle and its handle, within the picture.
QRect ParticleInk(const BilliardModel& model, const ViewTransform& view, const QSize& picture) {
  const QRectF whole(QPointF(0, 0), QSizeF(picture));
  try {
    const double r =
        model.radius != 0.0 ? std::abs(MappedVector(model.radius, model.radius, view).x) : 2.0;
    const Vector2& p = model.screenPosition;
    const Vector2& h = model.screenHandle;
    const QRectF disc(QPointF(p.x - r, p.y - r), QPointF(p.x + r, p.y + r));
    const QRectF handle = QRectF(QPointF(p.x, p.y), QPointF(h.x, h.y)).normalized();
    return disc.united(handle).adjusted(-2, -2, 2, 2).intersected(whole).toAlignedRect();
  } catch (const std::exception&) {
    return whole.toAlignedRect();
  }
}

// Whether the particle is in its table. A bounce leaves it on a wall, where rounding may put it on
// either side: a point just ahead on its path decides then.
bool ParticleInside(const BilliardModel& model) {
  const ParticleState& s = model.current;
  if (InsideTable(model.walls, model.wallCount, s.x, s.y)) {
    return true;
  }
  const double speed = std::hypot(s.vx, s.vy);
  if (!(speed > 0.0) || !std::isfinite(speed)) {
    return false;
  }
  const double ahead = 1e-9 * std::max({1.0, std::abs(s.x), std::abs(s.y)}) / speed;
  return InsideTable(model.walls, model.wallCount, s.x + ahead * s.vx, s.y + ahead * s.vy);
}

// The caption of the edit's label, as the user knows the edit.
QString FieldName(const TForm_Tarvel& form, const QLineEdit* edit) {
  const std::pair<const QLineEdit*, const QLabel*> fields[] = {
      {form.Edit_SBMRadius, form.Label_SBMRadius}, {form.Edit_SBMPosx, form.Label_SBMPosx},
      {form.Edit_SBMPosy, form.Label_SBMPosy},     {form.Edit_SBMVelx, form.Label_SBMVelx},
      {form.Edit_SBMVely, form.Label_SBMVely},     {form.Edit_SBMWait, form.Label_SBMWait}};
  for (const auto& [e, label] : fields) {
    if (e == edit) {
      return label->text();
    }
  }
  return edit->objectName();
}

}  // namespace

TForm_Tarvel::TForm_Tarvel(QWidget* parent) : QMainWindow(parent) {
  CreateControls();
  CreateMainMenu();
  CreateTableChoice();
  view = ViewTransform();
  model = BilliardModel();
  simulation.AddObserver(&exponent);
  view.image = Image_SBM;
  ComboBox_SBMKindChange(nullptr);
  Edit_SBMRadius->setText(ShownText(model.radius));
  Edit_SBMWait->setText(QString::number(Timer_SBM->interval()));
  // The particle at its initial state, with nothing before it to undo.
  simulation.Reset();
  ShowCurrentState();
  ConnectHandlers();
  // After the handlers, so that it sees each change once the handler has made it.
  sessionActions = new SessionActions(*this);
  ConnectFileMenu(*this, *sessionActions);
  ConnectEditMenu(*this, *sessionActions);
  ShowRunState();
}

TForm_Tarvel::~TForm_Tarvel() {
  // The picture outlives the members: its children go with the window's base.
  Image_SBM->RemoveOverlay(&overlay);
}

void TForm_Tarvel::CreateControls() {
  setObjectName("Form_Tarvel");
  setWindowTitle("Tarvel");
  move(192, 113);
  resize(640, 480);

  PageControl_Tarvel = new QTabWidget(this);
  PageControl_Tarvel->setObjectName("PageControl_Tarvel");
  setCentralWidget(PageControl_Tarvel);

  TabSheet_SBM = new QWidget;
  TabSheet_SBM->setObjectName("TabSheet_SBM");
  PageControl_Tarvel->addTab(TabSheet_SBM, "Sinai Billiard Model");
  auto* sheetLayout = new QHBoxLayout(TabSheet_SBM);
  sheetLayout->setContentsMargins(0, 0, 0, 0);
  sheetLayout->setSpacing(0);

  // The control panel has a fixed size and scrolls when the window is smaller.
  ScrollBox_SBMControl = new QScrollArea;
  ScrollBox_SBMControl->setObjectName("ScrollBox_SBMControl");
  ScrollBox_SBMControl->setFrameShape(QFrame::NoFrame);
  ScrollBox_SBMControl->setFixedWidth(kControlPanelWidth);
  ScrollBox_SBMControl->setWidgetResizable(false);
  sheetLayout->addWidget(ScrollBox_SBMControl);

  Panel_SBMControl = new QWidget;
  Panel_SBMControl->setObjectName("Panel_SBMControl");
  Panel_SBMControl->setFixedSize(kControlPanelWidth, kControlPanelHeight);
  // A compact font, so that every caption fits the panel's fixed layout.
  QFont compact = Panel_SBMControl->font();
  compact.setPixelSize(11);
  Panel_SBMControl->setFont(compact);
  ScrollBox_SBMControl->setWidget(Panel_SBMControl);

  Panel_SBMAnim = new TPanel;
  Panel_SBMAnim->setObjectName("Panel_SBMAnim");
  sheetLayout->addWidget(Panel_SBMAnim, 1);
  Image_SBM = new TImage(Panel_SBMAnim);
  Image_SBM->setObjectName("Image_SBM");
  Image_SBM->AddOverlay(&overlay);

  auto button = [this](const char* name, const char* caption, QRect geometry) {
    auto* b = new QPushButton(caption, Panel_SBMControl);
    b->setObjectName(name);
    b->setGeometry(geometry);
    b->setAutoDefault(false);
    return b;
  };
  // A label grows to the size its text needs, up to the control on its right, and its box stays
  // centred on the nominal one, so that no caption is cut.
  auto label = [this](const char* name, const char* caption, QRect geometry) {
    auto* l = new QLabel(caption, Panel_SBMControl);
    l->setObjectName(name);
    constexpr int kRoom = 72;  // from the label's left edge to the controls' column
    if (l->sizeHint().width() > kRoom) {
      l->setWordWrap(true);
    }
    geometry.setWidth(std::max(geometry.width(), std::min(l->sizeHint().width(), kRoom)));
    const int needed = l->wordWrap() ? l->heightForWidth(geometry.width()) : l->sizeHint().height();
    const int height = std::max(geometry.height(), needed);
    geometry.adjust(0, (geometry.height() - height) / 2, 0, 0);
    geometry.setHeight(height);
    l->setGeometry(geometry);
    return l;
  };
  auto edit = [this](const char* name, QRect geometry) {
    auto* e = new QLineEdit(Panel_SBMControl);
    e->setObjectName(name);
    e->setGeometry(geometry);
    return e;
  };

  Button_SBMAnim = button("Button_SBMAnim", "Active", {0, 0, 75, 25});
  Button_SBMReset = button("Button_SBMReset", "Reset", {80, 0, 75, 25});
  Button_SBMStep = button("Button_SBMStep", "Step", {0, 28, 75, 25});
  Label_SBMKind = label("Label_SBMKind", "billiard model", {8, 84, 68, 12});
  ComboBox_SBMKind = new QComboBox(Panel_SBMControl);
  ComboBox_SBMKind->setObjectName("ComboBox_SBMKind");
  ComboBox_SBMKind->setGeometry(80, 80, 101, 20);
  ComboBox_SBMKind->setEditable(true);
  ComboBox_SBMKind->setInsertPolicy(QComboBox::NoInsert);
  for (const char* name : TableNames) {
    ComboBox_SBMKind->addItem(name);
  }
  ComboBox_SBMKind->setCurrentIndex(0);
  Label_SBMRadius = label("Label_SBMRadius", "radius", {8, 132, 31, 12});
  Edit_SBMRadius = edit("Edit_SBMRadius", {80, 128, 101, 20});
  Label_SBMPosx = label("Label_SBMPosx", "position x", {8, 180, 50, 12});
  Edit_SBMPosx = edit("Edit_SBMPosx", {80, 176, 101, 20});
  Label_SBMPosy = label("Label_SBMPosy", "position y", {8, 204, 50, 12});
  Edit_SBMPosy = edit("Edit_SBMPosy", {80, 200, 101, 20});
  Label_SBMVelx = label("Label_SBMVelx", "velocity x", {8, 228, 50, 12});
  Edit_SBMVelx = edit("Edit_SBMVelx", {80, 224, 101, 20});
  Label_SBMVely = label("Label_SBMVely", "velocity y", {8, 252, 50, 12});
  Edit_SBMVely = edit("Edit_SBMVely", {80, 248, 101, 20});
  Label_SBMWait = label("Label_SBMWait", "wait", {8, 300, 21, 12});
  Edit_SBMWait = edit("Edit_SBMWait", {80, 296, 101, 20});

  // Below the wait: the live state; its last row is where an exit through a hole is told too.
  Readout_SBM = new LiveReadout(Panel_SBMControl);
  Readout_SBM->setGeometry(8, 318, 194, LiveReadout::kRows * LiveReadout::kRowPitch);
  // Beside Step: how the picture keeps its chords.
  CheckBox_SBMFade = new QCheckBox("Fade old chords", Panel_SBMControl);
  CheckBox_SBMFade->setObjectName("CheckBox_SBMFade");
  CheckBox_SBMFade->setGeometry(84, 32, 118, 17);
  CheckBox_SBMFade->setToolTip("Old chords grow lighter, so that a long orbit shows its path.");

  // Keyboard focus runs Anim, Reset, Step, table, radius, position, velocity, wait, fading;
  // the scroll box that holds them takes none itself, for it shows none.
  ScrollBox_SBMControl->setFocusPolicy(Qt::NoFocus);
  QWidget* order[] = {Button_SBMAnim, Button_SBMReset, Button_SBMStep,  ComboBox_SBMKind,
                      Edit_SBMRadius, Edit_SBMPosx,    Edit_SBMPosy,    Edit_SBMVelx,
                      Edit_SBMVely,   Edit_SBMWait,    CheckBox_SBMFade};
  for (std::size_t i = 0; i + 1 < std::size(order); ++i) {
    setTabOrder(order[i], order[i + 1]);
  }
  for (QPushButton* b : {Button_SBMAnim, Button_SBMReset, Button_SBMStep}) {
    ClickOnReturn(b);
  }

  Timer_SBM = new QTimer(this);
  Timer_SBM->setObjectName("Timer_SBM");
  Timer_SBM->setTimerType(Qt::PreciseTimer);
  Timer_SBM->setInterval(10);

  PageControl_Tarvel->setFocus();
}

QAction* TForm_Tarvel::AddMenuEntry(QMenu* menu, const char* name, const char* caption) {
  QAction* action =
      std::string_view(caption) == "-" ? menu->addSeparator() : menu->addAction(caption);
  action->setObjectName(name);
  // An entry without a function is never offered.
  action->setEnabled(false);
  return action;
}

void TForm_Tarvel::CreateMainMenu() {
  MainMenu_Tarvel = menuBar();
  MainMenu_Tarvel->setObjectName("MainMenu_Tarvel");

  struct Entry {
    const char* name;
    const char* caption;
  };
  struct Menu {
    const char* name;
    const char* caption;
    std::initializer_list<Entry> entries;
  };
  const Menu menus[] = {
      {"File_Tarvel",
       "&File",
       {{"New_Tarvel", "&New"},
        {"Open_Tarvel", "&Open..."},
        {"Save_Tarvel", "&Save"},
        {"SaveAs_Tarvel", "Save &As..."},
        {"N1_Tarvel", "-"},
        {"Print_Tarvel", "&Print..."},
        {"PrintSetup_Tarvel", "P&rint Setup..."},
        {"N2_Tarvel", "-"},
        {"Exit_Tarvel", "E&xit"}}},
      {"Edit_Tarvel",
       "E&dit",
       {{"Undo_Tarvel", "&Undo"},
        {"Repeatcommand_Tarvel", "&Repeat <command>"},
        {"N3_Tarvel", "-"},
        {"Cut_Tarvel", "Cu&t"},
        {"Copy_Tarvel", "&Copy"},
        {"Paste_Tarvel", "&Paste"},
        {"PasteSpecial_Tarvel", "Paste &Special..."},
        {"N4_Tarvel", "-"},
        {"Find_Tarvel", "&Find..."},
        {"Replace_Tarvel", "R&eplace..."},
        {"GoTo_Tarvel", "&Go To..."},
        {"N5_Tarvel", "-"},
        {"Links_Tarvel", "Lin&ks..."},
        {"Object_Tarvel", "&Object"}}},
      {"Window_Tarvel",
       "&Window",
       {{"NewWindow_Tarvel", "&New Window"},
        {"Tile_Tarvel", "&Tile"},
        {"Cascade_Tarvel", "&Cascade"},
        {"ArrangeAll_Tarvel", "&Arrange All"},
        {"N6_Tarvel", "-"},
        {"Hide_Tarvel", "&Hide"},
        {"Show_Tarvel", "&Show..."}}},
      {"Help_Tarvel",
       "Hel&p",
       {{"Contents_Tarvel", "&Contents"},
        {"Index_Tarvel", "&Index"},
        {"Commands_Tarvel", "Co&mmands"},
        {"Procedures_Tarvel", "&Procedures"},
        {"Keyboard_Tarvel", "&Keyboard"},
        {"SearchforHelpOn_Tarvel", "&Search for Help On"},
        {"Tutorial_Tarvel", "&Tutorial"},
        {"HowtoUseHelp_Tarvel", "&How to Use Help"},
        {"About_Tarvel", "&About..."}}},
  };
  for (const Menu& m : menus) {
    QMenu* menu = MainMenu_Tarvel->addMenu(m.caption);
    menu->setObjectName(m.name);
    menu->menuAction()->setObjectName(m.name);
    for (const Entry& e : m.entries) {
      AddMenuEntry(menu, e.name, e.caption);
    }
  }

  // The edit entries show their keys; only where the window adds them to the picture (see
  // ConnectEditMenu) do they take them, so that the edits keep theirs.
  const std::pair<const char*, QKeySequence> shortcuts[] = {
      {"Undo_Tarvel", QKeySequence(Qt::CTRL | Qt::Key_Z)},
      {"Cut_Tarvel", QKeySequence(Qt::CTRL | Qt::Key_X)},
      {"Copy_Tarvel", QKeySequence(Qt::CTRL | Qt::Key_C)},
      {"Paste_Tarvel", QKeySequence(Qt::CTRL | Qt::Key_V)},
  };
  for (const auto& [name, keys] : shortcuts) {
    QAction* action = MainMenu_Tarvel->findChild<QAction*>(name);
    action->setShortcut(keys);
    action->setShortcutContext(Qt::WidgetShortcut);
  }

  QAction* exitAction = MainMenu_Tarvel->findChild<QAction*>("Exit_Tarvel");
  exitAction->setEnabled(true);
  connect(exitAction, &QAction::triggered, this, Guarded([this] { close(); }));

  // Help > Contents, Index, Commands, Keyboard, Search for Help On and About.
  ConnectHelpMenu(*this, *MainMenu_Tarvel);
  // Window > New Window: a beam of particles from the present state.
  ConnectBeamWindow(*this);
  // Window > Show..., Hide, Tile, Cascade and Arrange All.
  ConnectBoundaryMapMenu(*this);
}

void TForm_Tarvel::ConnectHandlers() {
  connect(Button_SBMAnim, &QPushButton::clicked, this,
          Guarded([this] { Button_SBMAnimClick(Button_SBMAnim); }));
  connect(Button_SBMReset, &QPushButton::clicked, this,
          Guarded([this] { Button_SBMResetClick(Button_SBMReset); }));
  connect(Button_SBMStep, &QPushButton::clicked, this,
          Guarded([this] { Button_SBMStepClick(Button_SBMStep); }));
  connect(ComboBox_SBMKind, &QComboBox::currentIndexChanged, this,
          Guarded([this] { ComboBox_SBMKindChange(ComboBox_SBMKind); }));
  connect(Timer_SBM, &QTimer::timeout, this, Guarded([this] { Timer_SBMTimer(Timer_SBM); }));
  connect(Panel_SBMAnim, &TPanel::Resized, this,
          Guarded([this] { Panel_SBMAnimResize(Panel_SBMAnim); }));

  const std::pair<QLineEdit*, void (TForm_Tarvel::*)(QObject*)> edits[] = {
      {Edit_SBMRadius, &TForm_Tarvel::Edit_SBMRadiusReturnPressed},
      {Edit_SBMPosx, &TForm_Tarvel::Edit_SBMPosxReturnPressed},
      {Edit_SBMPosy, &TForm_Tarvel::Edit_SBMPosyReturnPressed},
      {Edit_SBMVelx, &TForm_Tarvel::Edit_SBMVelxReturnPressed},
      {Edit_SBMVely, &TForm_Tarvel::Edit_SBMVelyReturnPressed},
      {Edit_SBMWait, &TForm_Tarvel::Edit_SBMWaitReturnPressed},
  };
  editMarks = new EditMarks(this);
  for (const auto& [edit, handler] : edits) {
    connect(edit, &QLineEdit::returnPressed, this,
            Guarded([this, edit = edit, handler = handler] { (this->*handler)(edit); }));
    editMarks->Watch(edit);
  }

  connect(Image_SBM, &TImage::MouseDown, this,
          [this](Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y) {
            RunGuarded([&] { Image_SBMMouseDown(Image_SBM, button, shift, x, y); });
          });
  connect(Image_SBM, &TImage::MouseMove, this, [this](Qt::KeyboardModifiers shift, int x, int y) {
    RunGuarded([&] { Image_SBMMouseMove(Image_SBM, shift, x, y); });
  });
  connect(Image_SBM, &TImage::MouseUp, this,
          [this](Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y) {
            RunGuarded([&] { Image_SBMMouseUp(Image_SBM, button, shift, x, y); });
          });
}

void TForm_Tarvel::ShowNumber(QLineEdit* edit, double value) {
  edit->setText(ShownText(value));
  edit->setCursorPosition(0);
}

void TForm_Tarvel::ShowCurrentState() {
  ShowNumber(Edit_SBMPosx, model.current.x);
  ShowNumber(Edit_SBMPosy, model.current.y);
  ShowNumber(Edit_SBMVelx, model.current.vx);
  ShowNumber(Edit_SBMVely, model.current.vy);
}

void TForm_Tarvel::ComboBox_SBMKindChange(QObject* Sender) {
  const int index = ComboBox_SBMKind->currentIndex();
  if (index < kTableCount) {
    simulation.SelectTable(index);  // clamped: no choice reads as the first table
  } else {
    simulation.SelectTable(tables.At(index));
  }
  ShowChosenTable();
  Label_SBMHole->Show(simulation.Exit());
  if (Sender) {
    Timer_SBMTimer(Sender);
  }
}

void TForm_Tarvel::Button_SBMResetClick(QObject* Sender) {
  if (Timer_SBM->isActive()) {
    simulation.Reset();
  } else {
    simulation.SetStateByHand(model.initial, model.initial, false);
  }
  ShowCurrentState();
  Label_SBMHole->Show(simulation.Exit());
  if (Sender) {
    Timer_SBMTimer(Sender);
  }
}

QString TForm_Tarvel::ChosenTableName() const {
  return ComboBox_SBMKind->itemText(ComboBox_SBMKind->currentIndex());
}

void TForm_Tarvel::ShowRunState() noexcept {
  try {
    Button_SBMAnim->setText(Timer_SBM->isActive() ? "Disable" : "Active");
    const ParticleState& s = model.current;
    // A particle gone through a hole is told of by the hole's readout instead.
    const bool inside = ParticleInside(model) || simulation.Exit().has_value();
    // Through a hole the particle goes on as it came, not as the wall would send it back.
    ParticleState marked = s;
    if (simulation.Exit() && simulation.BackSteps() > 0) {
      const HistoryBounce last =
          simulation.HistoryAt(static_cast<std::size_t>(simulation.BackSteps() - 1));
      marked.vx = last.before.vx;
      marked.vy = last.before.vy;
    }
    Image_SBM->UpdateAtScreenPace(overlay.Place(model, marked, view, inside));
    // A model changed around the simulation begins a new orbit at its next step.
    const bool same = simulation.MatchesModel();
    const bool begun = same && simulation.Count() > 0;
    Readout_SBM->Show(same ? simulation.Count() : 0, same ? simulation.Elapsed() : 0.0, s, inside,
                      begun ? exponent.Read() : std::nullopt, !simulation.Exit());
  } catch (...) {
    // Only memory can run out here; the next frame shows the state again.
  }
}

void TForm_Tarvel::Timer_SBMTimer(QObject* Sender) {
  // The caption, the marker and the readout follow what the frame leaves, an error included.
  struct ShowOnExit {
    TForm_Tarvel& form;
    ~ShowOnExit() { form.ShowRunState(); }
  } showOnExit{*this};
  const bool wasEnabled = Timer_SBM->isActive();
  Timer_SBM->stop();
  DrawFrame(Sender == Timer_SBM);
  // Not reached after an error: the timer then stays off and a running animation stops.
  if (Sender == Timer_SBM && simulation.Exit()) {
    StopAtExit();
  } else if (wasEnabled) {
    Timer_SBM->start();
  }
  Label_SBMHole->Show(simulation.Exit());
}

void TForm_Tarvel::DrawFrame(bool tick) {
  if (!tick) {
    ErrorContext context(ErrorActivity::Redraw(model, ChosenTableName()));
    chordsDrawn = 0;
    if (boundaryMap) {
      boundaryMap->PictureCleared();
    }
    tableView.Redraw(model);
    fade.Restart(ParticleInk(model, view, Image_SBM->size()));
    return;
  }
  if (simulation.Exit()) {
    return;  // the particle has left the table: nothing moves
  }
  ErrorContext context(ErrorActivity::Bounce(
      model, simulation.MatchesModel() ? simulation.Count() + 1 : 1, ChosenTableName()));
  tableView.FitView();
  if (CheckBox_SBMFade->isChecked()) {
    Image_SBM->UpdateAtScreenPace(fade.Step(Image_SBM->Picture()));
  }
  Canvas canvas(Image_SBM->Picture());
  tableView.DrawTable(canvas, WallsOf(model));
  tableView.DrawHoles(canvas, model);
  tableView.PlaceParticle(model, model.current);
  simulation.Step(
      [&](const BounceRecord& r) { tableView.DrawChord(canvas, model, r.bounce.state); });
  fade.Include(canvas.LastLineArea().boundingRect());
  ++chordsDrawn;
  // Walls drawn again over themselves change only pixels that the chord covers.
  Image_SBM->UpdateAtScreenPace(canvas.LastLineArea());
}

void TForm_Tarvel::Panel_SBMAnimResize(QObject* Sender) {
  // Drawn at device resolution so that the picture stays sharp on a high-DPI screen, while
  // every coordinate stays in logical pixels.
  const qreal ratio = Panel_SBMAnim->devicePixelRatioF();
  QImage fresh(Panel_SBMAnim->size() * ratio, QImage::Format_RGB32);
  fresh.setDevicePixelRatio(ratio);
  fresh.fill(Qt::white);
  bitmap = fresh;
  Image_SBM->AssignPicture(bitmap);
  Timer_SBMTimer(Sender);
}

void TForm_Tarvel::Button_SBMAnimClick(QObject* Sender) {
  if (Timer_SBM->isActive()) {
    Timer_SBM->stop();
  } else {
    Timer_SBM->start();
  }
  // The caption names what the next click does.
  ShowRunState();
  if (Timer_SBM->isActive()) {
    return;
  }
  ShowCurrentState();
  if (Sender) {
    Timer_SBMTimer(Sender);
  }
}

void TForm_Tarvel::Button_SBMStepClick(QObject*) {
  // No event is handled in between, so the timer never fires here; the frame is a tick.
  Timer_SBM->start();
  Timer_SBMTimer(Timer_SBM);
  Timer_SBM->stop();
  // The timer ends stopped, also when the animation ran: the caption says so.
  ShowRunState();
}

void TForm_Tarvel::SetStateByHand(
    std::initializer_list<std::pair<double ParticleState::*, double>> values, bool merge) {
  if (Timer_SBM->isActive()) {
    for (const auto& [component, value] : values) {
      simulation.SetStateComponent(component, value, true);
    }
    return;
  }
  ParticleState current = model.current;
  ParticleState initial = model.initial;
  for (const auto& [component, value] : values) {
    current.*component = value;
    initial.*component = value;
  }
  simulation.SetStateByHand(current, initial, merge);
}

void TForm_Tarvel::TakeStateComponent(QLineEdit* edit, double ParticleState::*component,
                                      QObject* Sender) {
  ErrorContext context(ErrorActivity::Typed(ErrorActivity::Kind::kTypedReal, FieldName(*this, edit),
                                            edit->text(), model.current.*component, model));
  const double value = numbers::ParseEditReal(edit->text().toStdString());
  SetStateByHand({{component, value}}, false);
  editMarks->Applied(edit);
  Timer_SBMTimer(Sender);
}

void TForm_Tarvel::Edit_SBMRadiusReturnPressed(QObject* Sender) {
  ErrorContext context(ErrorActivity::Typed(ErrorActivity::Kind::kTypedReal,
                                            FieldName(*this, Edit_SBMRadius),
                                            Edit_SBMRadius->text(), model.radius, model));
  simulation.SetRadius(numbers::ParseEditReal(Edit_SBMRadius->text().toStdString()));
  editMarks->Applied(Edit_SBMRadius);
  Timer_SBMTimer(Sender);
}

void TForm_Tarvel::Edit_SBMPosxReturnPressed(QObject* Sender) {
  TakeStateComponent(Edit_SBMPosx, &ParticleState::x, Sender);
}

void TForm_Tarvel::Edit_SBMPosyReturnPressed(QObject* Sender) {
  TakeStateComponent(Edit_SBMPosy, &ParticleState::y, Sender);
}

void TForm_Tarvel::Edit_SBMVelxReturnPressed(QObject* Sender) {
  TakeStateComponent(Edit_SBMVelx, &ParticleState::vx, Sender);
}

void TForm_Tarvel::Edit_SBMVelyReturnPressed(QObject* Sender) {
  TakeStateComponent(Edit_SBMVely, &ParticleState::vy, Sender);
}

void TForm_Tarvel::Edit_SBMWaitReturnPressed(QObject*) {
  const QString text = Edit_SBMWait->text();
  ErrorContext context(ErrorActivity::Typed(ErrorActivity::Kind::kTypedInteger,
                                            FieldName(*this, Edit_SBMWait), text,
                                            Timer_SBM->interval(), model));
  const std::int32_t wait = numbers::ParseInt(text.toStdString());
  if (wait < 0) {
    throw EConvertError(FormatMessage(messages::kNotAWait, text.toStdString()));
  }
  // A running timer goes on with the new interval; a stopped one keeps it for the next start.
  Timer_SBM->setInterval(wait);
  editMarks->Applied(Edit_SBMWait);
}

void TForm_Tarvel::UpdateCursor(int x, int y) {
  if (model.dragTarget != DragNothing) {
    Image_SBM->setCursor(Qt::ClosedHandCursor);
  } else if (TableView::PickTarget(model, x, y) != DragNothing) {
    Image_SBM->setCursor(Qt::OpenHandCursor);
  } else {
    Image_SBM->unsetCursor();
  }
}

void TForm_Tarvel::Image_SBMMouseDown(QObject*, Qt::MouseButton Button, Qt::KeyboardModifiers,
                                      int X, int Y) {
  if (Button != Qt::LeftButton) {
    return;
  }
  model.dragTarget = TableView::PickTarget(model, X, Y);
  dragHasMoved_ = false;
  UpdateCursor(X, Y);
}

void TForm_Tarvel::Image_SBMMouseMove(QObject* Sender, Qt::KeyboardModifiers, int X, int Y) {
  UpdateCursor(X, Y);
  if (model.dragTarget == DragNothing) {
    return;
  }
  const bool running = Timer_SBM->isActive();
  // The moves of one drag are one step of the history.
  if (model.dragTarget == DragPosition) {
    const Vector2 w = tableView.WorldPoint(X, Y);
    SetStateByHand({{&ParticleState::x, w.x}, {&ParticleState::y, w.y}}, dragHasMoved_);
    dragHasMoved_ = true;
    ShowNumber(Edit_SBMPosx, model.current.x);
    ShowNumber(Edit_SBMPosy, model.current.y);
  } else if (model.dragTarget == DragVelocity) {
    const Vector2 v = tableView.HandleVelocity(model, X, Y);
    SetStateByHand({{&ParticleState::vx, v.x}, {&ParticleState::vy, v.y}}, dragHasMoved_);
    dragHasMoved_ = true;
    ShowNumber(Edit_SBMVelx, model.current.vx);
    ShowNumber(Edit_SBMVely, model.current.vy);
  }
  if (!running) {
    Timer_SBMTimer(Sender);
  } else {
    // The picture waits for the next tick; the marker and the readout follow at once.
    ShowRunState();
  }
}

void TForm_Tarvel::Image_SBMMouseUp(QObject*, Qt::MouseButton, Qt::KeyboardModifiers, int X,
                                    int Y) {
  model.dragTarget = DragNothing;
  UpdateCursor(X, Y);
}

void TForm_Tarvel::closeEvent(QCloseEvent* event) {
  if (sessionActions != nullptr && !sessionActions->MayDiscardChanges()) {
    event->ignore();
    return;
  }
  QMainWindow::closeEvent(event);
}
