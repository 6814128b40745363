#include "app/picture/chord_fade.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <type_traits>

void ChordFade::Restart(const QRect& inked) {
  inked_ = inked;
  slot_ = 0;
}

int ChordFade::TicksPerPass(double pixels) {
  return std::max(kTicksPerPass, static_cast<int>(std::ceil(pixels / kPixelsPerTick)));
}

int ChordFade::StrengthOfPass(int ticks) {
  if (ticks <= kTicksPerPass) {
    return kStrength;
  }
  // What is left of a pixel's darkness after ticks / kTicksPerPass passes of kStrength.
  const double left = std::pow(1.0 - kStrength / 256.0, double(ticks) / kTicksPerPass);
  return std::clamp(static_cast<int>(std::lround(256.0 * (1.0 - left))), 1, 256);
}

QRect ChordFade::Step(QImage& picture) {
  const QRect inked =
      inked_.intersected(QRect(QPoint(0, 0), picture.deviceIndependentSize().toSize()));
  if (inked.isEmpty()) {
    return {};
  }
  const qreal ratio = picture.devicePixelRatio();
  const int ticks = TicksPerPass(double(inked.width()) * inked.height() * ratio * ratio);
  // Tick k of a pass fades rows k h / ticks up to (k + 1) h / ticks: a pass takes its ticks
  // also when the area has fewer rows.
  slot_ = slot_ % ticks;
  const auto rowAt = [&](int slot) {
    return static_cast<int>(static_cast<std::int64_t>(inked.height()) * slot / ticks);
  };
  const int from = rowAt(slot_);
  const int to = rowAt(slot_ + 1);
  ++slot_;
  if (from == to) {
    return {};
  }
  const QRect band(inked.left(), inked.top() + from, inked.width(), to - from);
  FadeTowardWhite(picture, band, StrengthOfPass(ticks));
  return band;
}

namespace {

// Four pixels at a time, in GCC's and Clang's portable vectors.
using Pixels4 = std::uint32_t __attribute__((vector_size(16)));

// One pixel's or four pixels' step toward white. Each 32-bit pixel holds two channels in each
// half: red and blue, alpha and green, 8 bits in a 16-bit lane, so that the product of a
// channel's darkness (at most 255) and the strength (at most 256), plus 255 for rounding up,
// stays within its lane. An opaque alpha has no darkness and stays.
template <typename P, typename S>
P Faded(P pixels, S strength) {
  const std::uint32_t share = strength;
  const P dark = ~pixels;
  const P redBlue = dark & 0x00ff00ffu;
  const P alphaGreen = (dark >> 8) & 0x00ff00ffu;
  const P redBlueStep = ((redBlue * share + 0x00ff00ffu) >> 8) & 0x00ff00ffu;
  const P alphaGreenStep = ((alphaGreen * share + 0x00ff00ffu) >> 8) & 0x00ff00ffu;
  return ~(((alphaGreen - alphaGreenStep) << 8) | (redBlue - redBlueStep));
}

}  // namespace

void FadeTowardWhite(QImage& picture, const QRect& area, int strength) {
  // In the picture's own pixels, which at a device pixel ratio above 1 are more than logical.
  const qreal ratio = picture.devicePixelRatio();
  const QRect pixels = QRect(int(area.left() * ratio), int(area.top() * ratio),
                             int(area.width() * ratio), int(area.height() * ratio)) &
                       picture.rect();
  if (pixels.isEmpty() || picture.depth() != 32) {
    return;
  }
  auto fade = [&](auto share) {
    const int count = pixels.width();
    for (int y = pixels.top(); y <= pixels.bottom(); ++y) {
      auto* row = reinterpret_cast<std::uint32_t*>(picture.scanLine(y)) + pixels.left();
      int i = 0;
      for (; i + 4 <= count; i += 4) {
        Pixels4 four;
        std::memcpy(&four, row + i, sizeof four);
        four = Faded(four, share);
        std::memcpy(row + i, &four, sizeof four);
      }
      for (; i < count; ++i) {
        row[i] = Faded(row[i], share);
      }
    }
  };
  // The chords' own strength as a constant, whose product the compiler turns into shifts.
  if (strength == ChordFade::kStrength) {
    fade(std::integral_constant<std::uint32_t, ChordFade::kStrength>());
  } else {
    fade(static_cast<std::uint32_t>(std::clamp(strength, 0, 256)));
  }
}
