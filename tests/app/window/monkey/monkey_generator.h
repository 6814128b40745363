#pragma once

// The monkey itself: a long, reproducible sequence of random user actions (clicks, typing, table
// changes, drags, resizes, waiting for ticks) from a seed. Like a user, it looks at the window
// before each action, to aim at the particle and to stay in reach of the picture.

#include <QPointF>
#include <QSize>
#include <QString>
#include <cstdint>
#include <random>

#include "monkey_action.h"

namespace monkey {

// What the monkey sees of the window when it picks its next action.
struct Scene {
  bool pictureEmpty = false;  // a collapsed picture, where every drag fails
  QPointF particle;           // screen points as last drawn
  QPointF handle;
  QSize image;  // the picture's widget
  QSize panel;  // the drawing panel
};

class Generator {
 public:
  explicit Generator(std::uint32_t seed) : rng_(seed) {}

  Action Next(const Scene& scene);

  // Actions picked while the picture was empty.
  int Degenerate() const { return degenerate_; }

 private:
  // Random numbers that do not depend on the standard library's distributions, so that the same
  // seed makes the same choices everywhere. How many ticks come while the monkey waits depends on
  // the machine's speed, and with them where the particle is when a later drag aims at it.
  std::uint32_t Below(std::uint32_t n) { return rng_() % n; }
  bool Chance(int percent) { return Below(100) < static_cast<std::uint32_t>(percent); }
  double Uniform(double low, double high) { return low + (high - low) * (rng_() / 4294967296.0); }
  int Between(int low, int high) { return low + static_cast<int>(Below(high - low + 1)); }

  // Buttons.
  Press AnyPress() { return Chance(85) ? Press::Mouse : Press::Space; }

  // Edits.
  TypeText Typing();
  QString Token();
  QString Garbage();
  QString Oddity();
  QString AnyMagnitude();
  QString RealText(int edit);
  QString WaitText();

  // Table choice.
  Action TableChange();

  // Mouse.
  QPoint Near(const QPointF& p, int reach);
  QPoint Anywhere(const Scene& scene);
  QPoint DragStart(const Scene& scene);
  Qt::MouseButton AnyButton();
  QPoint HoverPoint(const Scene& scene);
  Drag Dragging(const Scene& scene);

  // Sizes and time.
  ResizeWindow WindowSize();
  ResizePanel Collapse(const Scene& scene);
  ProcessEvents Events();

  std::mt19937 rng_;
  int degenerate_ = 0;
};

}  // namespace monkey
