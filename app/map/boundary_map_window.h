#pragma once

#include <QPoint>
#include <QRect>
#include <QRectF>
#include <QSize>
#include <QString>
#include <QWidget>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

#include "app/map/chord_overlay.h"
#include "model/dynamics/boundary_map.h"
#include "model/dynamics/simulation.h"

class BoundaryMapPlot;
class OrbitDocument;
class QLabel;
class QTimer;
class TableView;
class TImage;

// The boundary map beside the orbit: an ordinary top-level window with the plot of every bounce
// of the orbit as (s / L, sin phi) (see model/dynamics/boundary_map.h) and a readout of the point
// under the pointer, linked both ways with the main window's picture.
//
// While shown it hears of each bounce the simulation takes and adds its dot; its dots are those
// of the chords on the picture, so they go whenever the picture is drawn afresh for a new orbit.
// Stopping the animation draws the picture afresh too, but the orbit is the same: the dots stay.
// Hovering a dot highlights over the picture the chord that leaves that bounce; a rectangle dragged
// out in the map highlights the chords of every bounce inside it, until a click elsewhere. A click
// in the map starts the particle from that boundary point at that angle with its present speed, as
// a drag does. The pointer over the table's boundary shows where that point lies on the s axis. Its
// context menu exports the plot as PNG at the window's size or at a size asked for.
//
// The main window makes it on first use and keeps it, hidden, until it goes; it keeps its place
// while hidden.
class BoundaryMapWindow : public QWidget, private BounceObserver {
  Q_OBJECT
 public:
  // Beside `window`, over the document's `picture` as `tableView` draws it.
  BoundaryMapWindow(OrbitDocument& document, TImage& picture, const TableView& tableView,
                    QWidget& window);
  ~BoundaryMapWindow() override;

  BoundaryMapPlot* Plot() const { return plot_; }
  QLabel* Readout() const { return readout_; }
  QLabel* Count() const { return count_; }
  const ChordOverlay& Chords() const { return chords_; }
  ChordOverlay& Chords() { return chords_; }

  // Shown and raised, where it was last; the dots of the chords that the picture shows come
  // first.
  void Open();

  // The boundary point of a pixel's centre in the plot, in world units of s; none outside the
  // plot.
  std::optional<BoundaryPoint> PointAt(QPoint pixel) const;
  // The particle leaves from `point` with its present speed: a state set by hand, as a drag
  // sets one.
  void StartFrom(const BoundaryPoint& point);
  // The chord that leaves the bounce of dot `k`: from its point to the next bounce.
  std::optional<Chord> ChordOf(std::size_t k) const;
  // Highlights the chords of the dots within a rectangle of the map (u = s / L across, sin phi
  // up); returns how many.
  std::size_t SelectArea(const QRectF& area);

  // Writes the plot, drawn at `size`, as a PNG file; throws Exception naming the file when it
  // cannot be written, leaving any file there as it was.
  void ExportPng(const QString& path, QSize size) const;

  // The dots of a redraw found again in slices of this many bounces between the window's events.
  static constexpr std::int64_t kReloadSlice = 100000;
  // Whether dots of a redraw are still to be found; the slice's size, for tests.
  bool ReloadPending() const { return reloadNext_ < reloadEnd_; }
  void SetReloadSlice(std::int64_t bounces) { reloadSlice_ = bounces > 0 ? bounces : 1; }
  void FinishReload();

  // The most chords highlighted by one rectangle: the latest ones.
  static constexpr std::size_t kMaxSelectedChords = 200000;

 signals:
  void VisibilityChanged(bool visible);

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void BounceTaken(const BounceRecord& record) override;
  // The picture was drawn afresh: no chords, so no dots, nothing highlighted, no marker.
  void PictureCleared();
  // The picture was drawn anew from the history (Undo, Go To): the dots of the chords it shows
  // (OrbitDocument::ChordsOnPicture), as on opening.
  void PictureRedrawn();
  void Follow(bool on);
  const BoundaryMap& MapOfModel();
  bool AddDotOf(const Bounce& bounce);
  void LoadShownChords();
  // Finds the dots of the next `count` bounces of the reload.
  void ReloadSlice(std::int64_t count);
  void PointerMoved(QPoint pixel);
  void PointerLeft();
  void Clicked(QPoint pixel);
  void TablePointerMoved(int x, int y);
  void TablePointerLeft();
  void ShowReadout();
  void ShowContextMenu(QPoint at);
  void ExportWithDialog(std::optional<QSize> size);

  OrbitDocument& document_;
  QTimer* reload_ = nullptr;
  std::int64_t reloadNext_ = 0;  // the history's steps whose dots are still to be found
  std::int64_t reloadEnd_ = 0;
  std::int64_t reloadSlice_ = kReloadSlice;
  const TableView& tableView_;
  QWidget& window_;
  BoundaryMapPlot* plot_ = nullptr;
  QLabel* readout_ = nullptr;
  QLabel* count_ = nullptr;
  ChordOverlay chords_;
  // The map of the table in use, made again when the model's table changes.
  std::optional<BoundaryMap> map_;
  const Table* mapTable_ = nullptr;
  bool following_ = false;
  std::optional<QRect> place_;
  QString mapText_;    // under the pointer in the map
  QString tableText_;  // under the pointer on the table's boundary
};
