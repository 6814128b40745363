#pragma once

#include <QString>
#include <cstdint>

class TForm_Tarvel;

// Edit > Undo, Repeat and Go To on the window's orbit. Each stops a running animation first,
// shows the state reached in the edits and leaves the picture as the ticks of that orbit drew it.
// What cannot be done throws Exception saying why, changing nothing.

// One step back: before the last bounce, or before the last state set by hand.
void UndoStep(TForm_Tarvel& form);
// The step undone last, again.
void RepeatStep(TForm_Tarvel& form);
// To bounce `bounce` of the orbit: forward by stepping (over undone bounces first), backward
// through the history. At most kMaxGoToStride bounces forward at once.
void GoToBounce(TForm_Tarvel& form, std::int64_t bounce);
inline constexpr std::int64_t kMaxGoToStride = 100'000'000;

// The caption of Edit > Repeat: what it would take again, or "&Repeat <command>" when nothing.
QString RepeatCaption(const TForm_Tarvel& form);
