#pragma once

#include <QImage>
#include <QSize>
#include <QString>
#include <optional>

class QIODevice;
class QPrinter;
class OrbitDocument;
class TImage;

// The picture beyond the window: as a PNG image, an SVG drawing and on paper. Each is redrawn
// from the history (TableView::RedrawOrbit), so that it shows the orbit in use as its ticks drew
// it, but for a PNG as shown, which is the picture itself at device resolution.

// At most this many pixels a side, for a PNG of a chosen size and for a print.
inline constexpr int kMaxExportSide = 8192;
// The SVG's orbit: <polyline> elements of this many chords each (the last one fewer), in order.
inline constexpr int kChordsPerPolyline = 1000;

// The picture that the window's drawing of the document would give at `size` logical pixels (each
// side from 1 to kMaxExportSide), redrawn.
QImage RenderPicture(const OrbitDocument& document, QSize size);

// A PNG file, written atomically: the picture as shown when `size` is empty, else redrawn at
// `size`. Throws Exception when it cannot be written.
void ExportPng(const OrbitDocument& document, const TImage& picture, const QString& path,
               std::optional<QSize> size);

// The picture as an SVG drawing of its logical size: a white background (<rect>), one <path> for
// each wall, the particle where its orbit begins (a <circle>, and a <path> for its velocity's
// handle), then the orbit's chords as <polyline> elements of kChordsPerPolyline chords, every
// coordinate in logical pixels of the picture.
void WriteSvg(const OrbitDocument& document, const TImage& picture, QIODevice& device);
void ExportSvg(const OrbitDocument& document, const TImage& picture, const QString& path);

// The picture on the printer's page, redrawn at the printer's resolution to the largest size of
// the picture's proportions that fits the page (at most kMaxExportSide a side), so that every
// line is one printer pixel wide. Throws Exception when the printer does not start.
void PrintPicture(const OrbitDocument& document, const TImage& picture, QPrinter& printer);
