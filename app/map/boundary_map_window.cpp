#include "app/map/boundary_map_window.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QLabel>
#include <QMenu>
#include <QScreen>
#include <QShowEvent>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <vector>

#include "app/document/orbit_document.h"
#include "app/errors/guarded.h"
#include "app/files/atomic_file.h"
#include "app/map/boundary_map_plot.h"
#include "app/picture/frame.h"
#include "app/picture/table_view.h"
#include "app/picture/widgets.h"
#include "runtime/exceptions.h"

namespace {

// How near the pointer must come to the table's boundary, in pixels, to mark its point.
constexpr double kBoundaryReach = 6.0;

QString Number(double value) {
  return QString::number(value, 'f', 4).replace('-', QChar(0x2212));
}

QString PointText(double u, double s, int wall, double sinPhi) {
  return QString("s/L %1   s %2   wall %3   sin %4 %5")
      .arg(Number(u), Number(s))
      .arg(wall)
      .arg(QChar(0x03C6))
      .arg(Number(sinPhi));
}

// Asks for the size of an exported picture; none when cancelled.
std::optional<QSize> AskSize(QWidget* parent, QSize proposed) {
  QDialog dialog(parent);
  dialog.setWindowTitle("Export size");
  auto* width = new QSpinBox;
  auto* height = new QSpinBox;
  for (QSpinBox* box : {width, height}) {
    box->setRange(64, 8192);
    box->setSuffix(" px");
  }
  width->setValue(proposed.width());
  height->setValue(proposed.height());
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  auto* form = new QFormLayout(&dialog);
  form->addRow("Width", width);
  form->addRow("Height", height);
  form->addRow(buttons);
  if (dialog.exec() != QDialog::Accepted) {
    return std::nullopt;
  }
  return QSize(width->value(), height->value());
}

}  // namespace

BoundaryMapWindow::BoundaryMapWindow(OrbitDocument& document, TImage& picture,
                                     const TableView& tableView, QWidget& window)
    : QWidget(nullptr, Qt::Window),
      document_(document),
      tableView_(tableView),
      window_(window),
      chords_(picture, tableView.View()) {
  setObjectName("BoundaryMap_Tarvel");
  // The program ends with its main window, this one open or not.
  setAttribute(Qt::WA_QuitOnClose, false);
  resize(560, 420);

  reload_ = new QTimer(this);
  connect(reload_, &QTimer::timeout, this, Guarded([this] { ReloadSlice(reloadSlice_); }));
  plot_ = new BoundaryMapPlot;
  plot_->setObjectName("BoundaryMapPlot");
  plot_->setContextMenuPolicy(Qt::CustomContextMenu);
  readout_ = new QLabel;
  readout_->setObjectName("BoundaryMapReadout");
  readout_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  count_ = new QLabel;
  count_->setObjectName("BoundaryMapCount");
  count_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

  auto* status = new QHBoxLayout;
  status->setContentsMargins(8, 2, 8, 4);
  status->addWidget(readout_, 1);
  status->addWidget(count_);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(plot_, 1);
  layout->addLayout(status);

  connect(plot_, &BoundaryMapPlot::PointerMoved, this,
          [this](QPoint at) { RunGuarded([&] { PointerMoved(at); }); });
  connect(plot_, &BoundaryMapPlot::PointerLeft, this, Guarded([this] { PointerLeft(); }));
  connect(plot_, &BoundaryMapPlot::Clicked, this,
          [this](QPoint at) { RunGuarded([&] { Clicked(at); }); });
  connect(plot_, &BoundaryMapPlot::AreaChosen, this,
          [this](QRectF area) { RunGuarded([&] { SelectArea(area); }); });
  connect(plot_, &BoundaryMapPlot::DotsShown, this, [this](std::size_t count) {
    count_->setText(QString("%1 bounces%2").arg(count).arg(plot_->Dots().Full() ? " (full)" : ""));
  });
  connect(plot_, &QWidget::customContextMenuRequested, this,
          [this](QPoint at) { RunGuarded([&] { ShowContextMenu(at); }); });
  connect(&picture, &TImage::MouseMove, this, [this](Qt::KeyboardModifiers, int x, int y) {
    RunGuarded([&] { TablePointerMoved(x, y); });
  });
  connect(&picture, &TImage::MouseLeave, this, Guarded([this] { TablePointerLeft(); }));
  connect(&document_, &OrbitDocument::PictureCleared, this, Guarded([this] { PictureCleared(); }));
  connect(&document_, &OrbitDocument::PictureRedrawn, this, Guarded([this] { PictureRedrawn(); }));

  MapOfModel();
  count_->setText("0 bounces");
}

BoundaryMapWindow::~BoundaryMapWindow() {
  Follow(false);
}

const BoundaryMap& BoundaryMapWindow::MapOfModel() {
  if (!map_ || mapTable_ != document_.Model().table) {
    map_.emplace(*document_.Model().table);
    mapTable_ = document_.Model().table;
    plot_->SetIntervals(std::vector<double>(map_->Intervals().begin(), map_->Intervals().end()));
    setWindowTitle(QString("Boundary map %1 %2")
                       .arg(QChar(0x2014))
                       .arg(QString::fromStdString(document_.Model().table->Name())));
  }
  return *map_;
}

void BoundaryMapWindow::Follow(bool on) {
  if (on) {
    document_.Orbit().AddObserver(this);
  } else {
    document_.Orbit().RemoveObserver(this);
  }
  following_ = on;
}

void BoundaryMapWindow::Open() {
  if (!isVisible()) {
    if (place_) {
      setGeometry(*place_);
    } else {
      // First beside the main window, on its right where the screen has room.
      const QRect main = window_.frameGeometry();
      const QRect screen = window_.screen()->availableGeometry();
      const QPoint right(main.right() + 1, main.top());
      move(right.x() + width() <= screen.right() ? right : main.topLeft() + QPoint(40, 40));
    }
  }
  show();
  raise();
  activateWindow();
}

void BoundaryMapWindow::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (!following_) {
    LoadShownChords();
    Follow(true);
    emit VisibilityChanged(true);
  }
}

void BoundaryMapWindow::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  // A window minimised by the window system still follows the orbit.
  if (event->spontaneous() || !following_) {
    return;
  }
  place_ = geometry();
  reload_->stop();
  reloadNext_ = reloadEnd_ = 0;
  Follow(false);
  chords_.Clear();
  plot_->SetMarker(std::nullopt);
  emit VisibilityChanged(false);
}

bool BoundaryMapWindow::AddDotOf(const Bounce& bounce) {
  const BoundaryMap& map = MapOfModel();
  const std::optional<BoundaryPoint> p = map.Of(document_.Model().radius, bounce);
  if (!p) {
    return true;
  }
  const BoundaryDots::Point dot{static_cast<float>(p->s / map.Length()),
                                static_cast<float>(p->sinPhi)};
  return plot_->AddDot(dot, bounce.state);
}

void BoundaryMapWindow::BounceTaken(const BounceRecord& record) {
  if (ReloadPending()) {
    // The dots keep the bounces' order: the rest of the reload comes first. The history has
    // taken this bounce already, and at its capacity let its oldest step go.
    const std::int64_t dropped = reloadEnd_ + 1 - document_.Orbit().BackSteps();
    reloadNext_ -= dropped;
    reloadEnd_ -= dropped;
    FinishReload();
  }
  AddDotOf(record.bounce);
}

void BoundaryMapWindow::FinishReload() {
  ReloadSlice(std::numeric_limits<std::int64_t>::max());
}

void BoundaryMapWindow::ReloadSlice(std::int64_t count) {
  const Simulation& simulation = document_.Orbit();
  const std::int64_t end = reloadEnd_ - reloadNext_ > count ? reloadNext_ + count : reloadEnd_;
  try {
    for (; reloadNext_ < end; ++reloadNext_) {
      if (!AddDotOf(simulation.RecordAt(static_cast<std::size_t>(reloadNext_)).bounce)) {
        reloadNext_ = reloadEnd_;  // the plot holds no more
        break;
      }
    }
  } catch (const EMathError&) {
    // The history holds only bounces the search found; nothing is lost but the rest of them.
    reloadNext_ = reloadEnd_;
  } catch (const std::logic_error&) {
    // The history changed under the reload; the next redraw loads its dots again.
    reloadNext_ = reloadEnd_;
  }
  if (!ReloadPending()) {
    reload_->stop();
  }
  plot_->ShowNewDots();
}

void BoundaryMapWindow::LoadShownChords() {
  PictureCleared();
  const Simulation& simulation = document_.Orbit();
  if (!simulation.MatchesModel()) {
    return;
  }
  // The bounces shown are the last ones taken; the history keeps their
  // states, and a search from each finds its normal again. Many of them are found in slices
  // between the window's events, so that a long orbit never holds the window.
  const std::int64_t taken = simulation.BackSteps();
  const std::int64_t shown = std::clamp<std::int64_t>(document_.BouncesShown(), 0, taken);
  reloadNext_ = taken - shown;
  reloadEnd_ = taken;
  ReloadSlice(reloadSlice_);
  if (ReloadPending()) {
    reload_->start(0);
  }
}

void BoundaryMapWindow::PictureRedrawn() {
  if (following_) {
    LoadShownChords();
  }
}

void BoundaryMapWindow::PictureCleared() {
  reload_->stop();
  reloadNext_ = reloadEnd_ = 0;
  MapOfModel();
  plot_->ClearDots();
  chords_.Clear();
  plot_->SetMarker(std::nullopt);
  tableText_.clear();
  ShowReadout();
}

std::optional<BoundaryPoint> BoundaryMapWindow::PointAt(QPoint pixel) const {
  if (!plot_->Frame().plot.contains(pixel) || !map_) {
    return std::nullopt;
  }
  const QPointF p = plot_->MapPointAt(pixel);
  return BoundaryPoint{std::clamp(p.x(), 0.0, 1.0) * map_->Length(), std::clamp(p.y(), -1.0, 1.0)};
}

void BoundaryMapWindow::StartFrom(const BoundaryPoint& point) {
  const BoundaryMap& map = MapOfModel();
  const ParticleState& current = document_.Model().current;
  const double speed = std::hypot(current.vx, current.vy);
  const ParticleState start = map.StateAt(point, document_.Model().radius, speed);
  document_.SetStateByHand({{&ParticleState::x, start.x},
                            {&ParticleState::y, start.y},
                            {&ParticleState::vx, start.vx},
                            {&ParticleState::vy, start.vy}},
                           false, OrbitDocument::Echo::kShowAsDragged);
}

std::optional<Chord> BoundaryMapWindow::ChordOf(std::size_t k) const {
  if (k >= plot_->Dots().Size()) {
    return std::nullopt;
  }
  const ParticleState& from = plot_->Dots().StateAt(k);
  try {
    const Bounce next = document_.Orbit().BounceFrom(from);
    return Chord{from.x, from.y, next.state.x, next.state.y};
  } catch (const EMathError&) {
    return std::nullopt;
  }
}

std::size_t BoundaryMapWindow::SelectArea(const QRectF& area) {
  std::vector<std::size_t> inside = plot_->DotsWithin(area);
  const std::size_t found = inside.size();
  if (inside.size() > kMaxSelectedChords) {
    inside.erase(inside.begin(), inside.end() - kMaxSelectedChords);
  }
  std::vector<Chord> chords;
  chords.reserve(inside.size());
  for (std::size_t k : inside) {
    if (const std::optional<Chord> c = ChordOf(k)) {
      chords.push_back(*c);
    }
  }
  plot_->SetSelection(area);
  chords_.SetSelection(chords);
  mapText_ = found <= kMaxSelectedChords
                 ? QString("%1 bounces in the rectangle").arg(found)
                 : QString("%1 bounces in the rectangle, the latest %2 shown")
                       .arg(found)
                       .arg(kMaxSelectedChords);
  ShowReadout();
  return found;
}

void BoundaryMapWindow::PointerMoved(QPoint pixel) {
  const std::optional<std::size_t> dot = plot_->DotNear(pixel);
  plot_->SetHovered(dot);
  chords_.SetPicked(dot ? ChordOf(*dot) : std::nullopt);
  const BoundaryMap& map = MapOfModel();
  if (dot) {
    const BoundaryDots::Point p = plot_->Dots().PointAt(*dot);
    const double s = p.u * map.Length();
    mapText_ = QString("bounce %1:   ").arg(*dot + 1) + PointText(p.u, s, map.WallAt(s), p.sinPhi);
  } else if (const std::optional<BoundaryPoint> p = PointAt(pixel)) {
    mapText_ = PointText(p->s / map.Length(), p->s, map.WallAt(p->s), p->sinPhi);
  } else {
    mapText_.clear();
  }
  ShowReadout();
}

void BoundaryMapWindow::PointerLeft() {
  plot_->SetHovered(std::nullopt);
  chords_.SetPicked(std::nullopt);
  mapText_.clear();
  ShowReadout();
}

void BoundaryMapWindow::Clicked(QPoint pixel) {
  if (const std::optional<QRectF> selection = plot_->Selection()) {
    // A click inside the rectangle keeps it; one elsewhere takes it away, and starts nothing.
    if (!selection->contains(plot_->MapPointAt(pixel))) {
      plot_->SetSelection(std::nullopt);
      chords_.SetSelection({});
      mapText_.clear();
      ShowReadout();
    }
    return;
  }
  if (const std::optional<BoundaryPoint> p = PointAt(pixel)) {
    StartFrom(*p);
  }
}

void BoundaryMapWindow::TablePointerMoved(int x, int y) {
  if (!isVisible()) {
    return;
  }
  const BoundaryMap& map = MapOfModel();
  std::optional<double> s;
  try {
    const Vector2 world = tableView_.WorldPoint(x, y);
    const double perPixel = 1.0 / std::fabs(MappedVector(1.0, 0.0, tableView_.View()).x);
    s = map.NearestS({world.x, world.y}, kBoundaryReach * perPixel);
  } catch (const EMathError&) {
    // No view yet: nothing under the pointer.
  }
  plot_->SetMarker(s ? std::optional(*s / map.Length()) : std::nullopt);
  tableText_ = s ? QString("table:   s/L %1   s %2   wall %3")
                       .arg(Number(*s / map.Length()), Number(*s))
                       .arg(map.WallAt(*s))
                 : QString();
  ShowReadout();
}

void BoundaryMapWindow::TablePointerLeft() {
  plot_->SetMarker(std::nullopt);
  tableText_.clear();
  ShowReadout();
}

void BoundaryMapWindow::ShowReadout() {
  readout_->setText(mapText_.isEmpty() ? tableText_ : mapText_);
}

void BoundaryMapWindow::ShowContextMenu(QPoint at) {
  QMenu menu(this);
  QAction* atWindowSize = menu.addAction("Export PNG...");
  QAction* atChosenSize = menu.addAction("Export PNG at Size...");
  QAction* chosen = menu.exec(plot_->mapToGlobal(at));
  if (chosen == atWindowSize) {
    ExportWithDialog(plot_->size());
  } else if (chosen == atChosenSize) {
    ExportWithDialog(std::nullopt);
  }
}

void BoundaryMapWindow::ExportWithDialog(std::optional<QSize> size) {
  if (!size) {
    size = AskSize(this, plot_->size() * 2);
    if (!size) {
      return;
    }
  }
  const QString path = QFileDialog::getSaveFileName(this, "Export the boundary map",
                                                    "boundary-map.png", "PNG images (*.png)");
  if (!path.isEmpty()) {
    ExportPng(path, *size);
  }
}

void BoundaryMapWindow::ExportPng(const QString& path, QSize size) const {
  WritePngAtomically(path, plot_->Render(size));
}
