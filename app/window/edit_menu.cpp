#include "app/window/edit_menu.h"

#include <QAction>
#include <QInputDialog>
#include <QMenu>
#include <charconv>
#include <string>

#include "app/document/clipboard_actions.h"
#include "app/document/orbit_document.h"
#include "app/errors/guarded.h"
#include "app/picture/widgets.h"
#include "app/window/main_menu.h"
#include "runtime/exceptions.h"

namespace {

void AskAndGoTo(OrbitDocument& document, QWidget& window) {
  const std::int64_t now = document.Orbit().Count();
  bool ok = false;
  const QString text =
      QInputDialog::getText(&window, "Go To", QString("Bounce number (now at %1):").arg(now),
                            QLineEdit::Normal, QString::number(now), &ok);
  if (!ok) {
    return;
  }
  const std::string digits = text.trimmed().toStdString();
  std::int64_t bounce = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), bounce);
  if (error != std::errc() || end != digits.data() + digits.size()) {
    throw Exception("Go To: '" + text.toStdString() + "' is not a bounce number.");
  }
  document.GoTo(bounce);
}

}  // namespace

void ConnectEditMenu(const MainMenuEntries& entries, OrbitDocument& document, const TImage& picture,
                     std::span<QWidget* const> orbitWidgets, QWidget& window) {
  OrbitDocument* d = &document;
  const TImage* p = &picture;
  QWidget* w = &window;
  OfferEntry(*entries.undo, window, [d] { d->Undo(); });
  OfferEntry(*entries.repeat, window, [d] { d->Repeat(); });
  OfferEntry(*entries.copy, window, [d, p] { CopyToClipboard(*d, p->Picture()); });
  OfferEntry(*entries.paste, window, [d] { PasteFromClipboard(*d); });
  OfferEntry(*entries.goTo, window, [d, w] { AskAndGoTo(*d, *w); });

  // The keys where the orbit has the focus: the picture, once clicked, and the buttons. The
  // entries' shortcuts are for the widget they are added to alone.
  for (QWidget* widget : orbitWidgets) {
    widget->addActions({entries.undo, entries.copy, entries.paste});
  }

  QAction* repeat = entries.repeat;
  auto caption = [d, repeat] { repeat->setText(d->RepeatCaption()); };
  QObject::connect(&document, &OrbitDocument::Modified, repeat, Guarded(caption));
  QObject::connect(entries.editMenu, &QMenu::aboutToShow, repeat, Guarded(caption));
}
