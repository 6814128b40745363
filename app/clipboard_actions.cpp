#include "app/clipboard_actions.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QMimeData>
#include <bit>

#include "app/session_document.h"
#include "app/tarvel_form.h"
#include "app/widgets.h"
#include "model/files/state_line.h"

QString StateLineOf(const TForm_Tarvel& form) {
  return QString::fromStdString(
      FormatStateLine(TableNameInUse(form), form.model.radius, form.model.current));
}

void CopyToClipboard(const TForm_Tarvel& form) {
  auto* data = new QMimeData;
  data->setText(StateLineOf(form));
  if (!form.Image_SBM->Picture().isNull()) {
    data->setImageData(form.Image_SBM->Picture());
  }
  QApplication::clipboard()->setMimeData(data);
}

void PasteStateLine(TForm_Tarvel& form, const QString& text) {
  const StateLine line = ParseStateLine(text.toStdString());
  if (line.table) {
    if (*line.table != TableNameInUse(form)) {
      ChooseTableNamed(form, *line.table);
    }
    if (std::bit_cast<std::uint64_t>(line.radius) !=
        std::bit_cast<std::uint64_t>(form.model.radius)) {
      form.simulation.SetRadius(line.radius);
    }
    form.ShowNumber(form.Edit_SBMRadius, form.model.radius);
  }
  const ParticleState& s = line.state;
  form.SetStateByHand({{&ParticleState::x, s.x},
                       {&ParticleState::y, s.y},
                       {&ParticleState::vx, s.vx},
                       {&ParticleState::vy, s.vy}},
                      false);
  form.ShowCurrentState();
  form.Timer_SBMTimer(form.Panel_SBMAnim);
}

void PasteFromClipboard(TForm_Tarvel& form) {
  PasteStateLine(form, QApplication::clipboard()->text());
}
