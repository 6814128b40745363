#include "app/document/clipboard_actions.h"

#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QMimeData>
#include <bit>
#include <cstdint>

#include "app/document/orbit_document.h"
#include "app/document/session_document.h"
#include "model/files/state_line.h"

QString StateLineOf(const OrbitDocument& document) {
  const BilliardModel& model = document.Model();
  return QString::fromStdString(
      FormatStateLine(TableNameInUse(document), model.radius, model.current));
}

void CopyToClipboard(const OrbitDocument& document, const QImage& picture) {
  auto* data = new QMimeData;
  data->setText(StateLineOf(document));
  if (!picture.isNull()) {
    data->setImageData(picture);
  }
  QApplication::clipboard()->setMimeData(data);
}

void PasteStateLine(OrbitDocument& document, const QString& text) {
  const StateLine line = ParseStateLine(text.toStdString());
  if (line.table) {
    if (*line.table != TableNameInUse(document)) {
      ChooseTableNamed(document, *line.table);
    }
    if (std::bit_cast<std::uint64_t>(line.radius) !=
        std::bit_cast<std::uint64_t>(document.Model().radius)) {
      document.SetRadius(line.radius, OrbitDocument::Echo::kShowAsTyped);
    }
  }
  const ParticleState& s = line.state;
  document.SetStateByHand({{&ParticleState::x, s.x},
                           {&ParticleState::y, s.y},
                           {&ParticleState::vx, s.vx},
                           {&ParticleState::vy, s.vy}},
                          false, OrbitDocument::Echo::kShowAsTyped);
}

void PasteFromClipboard(OrbitDocument& document) {
  PasteStateLine(document, QApplication::clipboard()->text());
}
