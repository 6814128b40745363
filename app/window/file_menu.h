#pragma once

#include <QSize>
#include <QString>
#include <optional>

#include "app/files/export.h"

struct MainMenuEntries;
class OrbitDocument;
class QWidget;
class SessionActions;
class TImage;

// What Save As writes, by the file type chosen in its dialog.
enum class SaveKind {
  kSession,  // the session (*.tarvel), which becomes the session's file
  kTable,    // the table in use as a table file (*.json)
  kPng,      // the picture (*.png), as shown or redrawn at a chosen size
  kSvg,      // the picture as a drawing (*.svg)
};

// Writes what Save As of that kind writes, to `path`, without a dialog; `pngSize` as for
// ExportPng, `options` for a picture. Throws Exception when it cannot be written (any earlier
// file stays).
void SaveAsKind(const OrbitDocument& document, const TImage& picture, SessionActions& session,
                const QString& path, SaveKind kind, std::optional<QSize> pngSize = std::nullopt,
                const ExportOptions& options = {});

// What Save As asks of a picture after its file type, in one dialog: for a PNG its size (as shown
// when left as the dialog offers it), for both how it is drawn.
struct PictureChoice {
  std::optional<QSize> pngSize;
  ExportOptions options;
};
// The dialog over `window` for a picture of `kind` (kPng or kSvg) whose picture is `shown`
// pixels: the size for a PNG, "With the present particle and marker" (checked), the line width
// and the dot of a point particle, each with a key of its own. Nothing when it is cancelled;
// throws Exception for a size of another form than "W x H".
std::optional<PictureChoice> AskPictureChoice(QWidget& window, SaveKind kind, QSize shown);

// The table in use as a table file, written atomically.
void SaveTableTo(const OrbitDocument& document, const QString& path);

// A size typed as "W x H" (or "WxH"), or nothing for text of another form.
std::optional<QSize> ParseSize(const QString& text);

// Gives the File menu's entries their functions and offers them: New, Open..., Save,
// Save As... (sessions, tables, PNG, SVG), Print... and Print Setup... (one printer for the
// window's life). Exit keeps the window's own. The dialogs open over `window`.
void ConnectFileMenu(const MainMenuEntries& entries, SessionActions& session,
                     const OrbitDocument& document, const TImage& picture, QWidget& window);
