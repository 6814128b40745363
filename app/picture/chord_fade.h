#pragma once

#include <QImage>
#include <QRect>

// Chords that fade with age, so that a long orbit still shows its recent path. Every tick fades
// one band of rows of the area that holds chords toward white; the bands take turns, so that
// each pixel is faded once a pass and every tick costs about the same. Walls are drawn again by
// every tick and so stay black.
//
// A pass takes kTicksPerPass ticks, or more on a large picture, so that a band holds at most
// about kPixelsPerTick pixels; each pass then fades more, so that a chord's darkness halves in
// about 110 ticks whatever the picture's size.
class ChordFade {
 public:
  static constexpr int kTicksPerPass = 32;
  static constexpr int kPixelsPerTick = 32768;  // of the picture's own pixels
  // The share, in 256ths, of its darkness that a pixel loses in a pass of kTicksPerPass ticks.
  static constexpr int kStrength = 46;

  // The ticks of a pass over `pixels` pixels, and what that pass fades (in 256ths).
  static int TicksPerPass(double pixels);
  static int StrengthOfPass(int ticks);

  // The picture was drawn anew, with its ink (beyond the walls) within `inked`.
  void Restart(const QRect& inked);
  // More ink, within `area`.
  void Include(const QRect& area) { inked_ = inked_.united(area); }
  QRect Inked() const { return inked_; }

  // Fades the next band of the inked area of `picture`, and returns it for a repaint (logical
  // pixels; empty when this tick of the pass has no rows).
  QRect Step(QImage& picture);

 private:
  QRect inked_;
  int slot_ = 0;  // the tick of the pass, which decides the band
};

// Moves every pixel of `area` (logical pixels, within the picture) toward white by `strength`
// 256ths of its distance from white, rounding that step up so that any pixel that is not white
// gets lighter.
void FadeTowardWhite(QImage& picture, const QRect& area, int strength);
