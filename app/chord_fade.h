#pragma once

#include <QImage>
#include <QRect>

// Chords that fade with age, so that a long orbit still shows its recent path. Every tick fades
// one band of rows of the area that holds chords a little toward white; the bands take turns, so
// that each pixel is faded once in kTicksPerPass ticks and every tick costs about the same. Walls
// are drawn again by every tick and so stay black.
class ChordFade {
 public:
  static constexpr int kTicksPerPass = 16;
  // The share, in 256ths, of its darkness that a pixel loses at each pass: a chord's darkness
  // halves in about 110 ticks.
  static constexpr int kStrength = 24;

  // The picture was drawn anew, with its ink (beyond the walls) within `inked`.
  void Restart(const QRect& inked);
  // More ink, within `area`.
  void Include(const QRect& area) { inked_ = inked_.united(area); }
  QRect Inked() const { return inked_; }

  // Fades the next band of the inked area of `picture`, and returns it for a repaint (logical
  // pixels; empty when nothing is inked).
  QRect Step(QImage& picture);

 private:
  QRect inked_;
  int nextRow_ = 0;  // of the inked area, from its top
};

// Moves every pixel of `area` (logical pixels, within the picture) toward white by `strength`
// 256ths of its distance from white, rounding that step up so that any pixel that is not white
// gets lighter.
void FadeTowardWhite(QImage& picture, const QRect& area, int strength);
