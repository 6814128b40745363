// --stats in lanes, for each instruction set (Highway's foreach_target compiles the part between
// HWY_BEFORE_NAMESPACE and HWY_AFTER_NAMESPACE once per target). Compiled with
// -ffp-contract=off: every lane rounds as OrbitTally does.

#include "tools/orbit/orbit_lanes.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "tools/orbit/orbit_lanes.cpp"
#include "hwy/foreach_target.h"  // IWYU pragma: keep

#include "hwy/highway.h"
#include "model/search/bounce_lanes-inl.h"
#include "runtime/exceptions.h"
#include "tools/orbit/orbit_tally.h"

HWY_BEFORE_NAMESPACE();
namespace orbit {
namespace HWY_NAMESPACE {

namespace hn = hwy::HWY_NAMESPACE;
using bounce_lanes::LaneTable;
using bounce_lanes::HWY_NAMESPACE::LaneFound;
using bounce_lanes::HWY_NAMESPACE::LaneMask;
using bounce_lanes::HWY_NAMESPACE::LaneStates;
using bounce_lanes::HWY_NAMESPACE::LaneTag;
using bounce_lanes::HWY_NAMESPACE::LaneVec;
using bounce_lanes::HWY_NAMESPACE::SearchInLanes;
using CountTag = hn::RebindToUnsigned<LaneTag>;
using CountVec = hn::Vec<CountTag>;

// A worker runs up to four groups of lanes side by side: the processor overlaps their steps.
constexpr int kMaxGroups = 4;
constexpr std::size_t kRoom = bounce_lanes::kMaxLanes * kMaxGroups;

// Bounces between two looks at the stop flag.
constexpr std::uint64_t kStopStride = std::uint64_t{1} << 16;

// The lanes between two runs: each lane's state and summary so far, as arrays of one value a
// lane, and which orbit it runs. Group g holds the lanes from g times the lanes of a vector.
struct LaneSlots {
  alignas(64) double x[kRoom];
  alignas(64) double y[kRoom];
  alignas(64) double vx[kRoom];
  alignas(64) double vy[kRoom];
  alignas(64) double chordTotal[kRoom];
  alignas(64) double chordCarry[kRoom];
  alignas(64) double sineTotal[kRoom];
  alignas(64) double sineCarry[kRoom];
  alignas(64) double speed[kRoom];
  bool escaped[kRoom];               // once some bounce reached no wall
  alignas(64) double active[kRoom];  // 1 while the lane runs an orbit, else 0
  alignas(64) std::uint64_t hits[kRoom];
  std::uint64_t done[kRoom];  // bounces of the lane's orbit completed
  std::size_t orbit[kRoom];   // the lane's orbit, an index into the run's

  OrbitTally Tally(std::size_t j) const {
    OrbitTally tally;
    tally.chords = {chordTotal[j], chordCarry[j]};
    tally.sines = {sineTotal[j], sineCarry[j]};
    tally.hits = hits[j];
    tally.escaped = escaped[j];
    tally.speed = speed[j];
    return tally;
  }

  void SetTally(std::size_t j, const OrbitTally& tally) {
    chordTotal[j] = tally.chords.total;
    chordCarry[j] = tally.chords.carry;
    sineTotal[j] = tally.sines.total;
    sineCarry[j] = tally.sines.carry;
    hits[j] = tally.hits;
    escaped[j] = tally.escaped;
    speed[j] = tally.speed;
  }

  ParticleState State(std::size_t j) const { return {x[j], y[j], vx[j], vy[j]}; }

  void SetState(std::size_t j, const ParticleState& s) {
    x[j] = s.x;
    y[j] = s.y;
    vx[j] = s.vx;
    vy[j] = s.vy;
  }
};

// The sums so far of every lane, in vector registers. Whether a lane's orbit escaped is only
// ever changed by OrbitTally::Add itself, in the lane's slot.
struct LaneTally {
  LaneVec chordTotal, chordCarry, sineTotal, sineCarry, speed;
  CountVec hits;

  // The lanes from `base` on.
  void Load(LaneTag d, const LaneSlots& s, std::size_t base) {
    chordTotal = hn::Load(d, s.chordTotal + base);
    chordCarry = hn::Load(d, s.chordCarry + base);
    sineTotal = hn::Load(d, s.sineTotal + base);
    sineCarry = hn::Load(d, s.sineCarry + base);
    speed = hn::Load(d, s.speed + base);
    hits = hn::Load(CountTag(), s.hits + base);
  }

  void Store(LaneTag d, LaneSlots& s, std::size_t base) const {
    hn::Store(chordTotal, d, s.chordTotal + base);
    hn::Store(chordCarry, d, s.chordCarry + base);
    hn::Store(sineTotal, d, s.sineTotal + base);
    hn::Store(sineCarry, d, s.sineCarry + base);
    hn::Store(speed, d, s.speed + base);
    hn::Store(hits, CountTag(), s.hits + base);
  }
};

// OrbitTally::Add of the bounces of the lanes of `fresh`, lane by lane in its order of
// operations, where it takes its direct path; returns the lanes of `fresh` left unchanged, for
// OrbitTally::Add itself. Those lanes hold a bounce of the lanes' search, which hit a wall (the
// search marks one that finds none), and whose bounds (model/bounce_lanes-inl.h) keep the chord
// below 2^730 and so the sum of chords, and the sines' sum, far from overflow: of the checks of
// Add only the bounds of the norms' direct path remain.
HWY_INLINE LaneMask AddToTally(LaneTag d, const LaneFound& f, LaneMask fresh, LaneTally& t) {
  const LaneVec chord = hn::Mul(t.speed, f.time);
  const LaneVec vx = f.state.vx;
  const LaneVec vy = f.state.vy;
  const LaneVec squares = hn::Add(hn::Mul(vx, vx), hn::Mul(vy, vy));
  const LaneVec outSpeed = hn::Sqrt(squares);
  const LaneVec nx = f.normalX;
  const LaneVec ny = f.normalY;
  const LaneVec normalSquares = hn::Add(hn::Mul(nx, nx), hn::Mul(ny, ny));
  const LaneVec lengths = hn::Mul(outSpeed, hn::Sqrt(normalSquares));
  // Within the direct path the quotient is a number, and the lesser of it and 1 is min's.
  const LaneVec sine = hn::Min(hn::Div(hn::Abs(hn::Sub(hn::Mul(vx, ny), hn::Mul(vy, nx))), lengths),
                               hn::Set(d, 1.0));
  const LaneVec adjusted = hn::Sub(chord, t.chordCarry);
  const LaneVec total = hn::Add(t.chordTotal, adjusted);
  const LaneVec carry = hn::Sub(hn::Sub(total, t.chordTotal), adjusted);
  const LaneVec sineAdjusted = hn::Sub(sine, t.sineCarry);
  const LaneVec sineTotal = hn::Add(t.sineTotal, sineAdjusted);
  const LaneVec sineCarry = hn::Sub(hn::Sub(sineTotal, t.sineTotal), sineAdjusted);
  // The norms' direct path, for the squares, the normal's squares and the product of the
  // lengths within the bounds of Norm: this holds where both squares lie within
  // 2^-400 .. 2^400.
  const LaneMask direct = hn::And(hn::Ge(hn::Min(squares, normalSquares), hn::Set(d, 0x1p-400)),
                                  hn::Le(hn::Max(squares, normalSquares), hn::Set(d, 0x1p400)));
  const LaneMask commit = hn::And(direct, fresh);
  const CountTag du;
  if (hn::AllTrue(d, commit)) [[likely]] {
    t.chordTotal = total;
    t.chordCarry = carry;
    t.sineTotal = sineTotal;
    t.sineCarry = sineCarry;
    t.speed = outSpeed;
    t.hits = hn::Add(t.hits, hn::Set(du, 1));
    return hn::FirstN(d, 0);
  }
  t.chordTotal = hn::IfThenElse(commit, total, t.chordTotal);
  t.chordCarry = hn::IfThenElse(commit, carry, t.chordCarry);
  t.sineTotal = hn::IfThenElse(commit, sineTotal, t.sineTotal);
  t.sineCarry = hn::IfThenElse(commit, sineCarry, t.sineCarry);
  t.speed = hn::IfThenElse(commit, outSpeed, t.speed);
  t.hits = hn::Add(t.hits, hn::IfThenElseZero(hn::RebindMask(du, commit), hn::Set(du, 1)));
  return hn::AndNot(direct, fresh);
}

// The bounces of the lanes of a group, lane by lane.
struct LaneBounces {
  alignas(64) double x[kRoom], y[kRoom], vx[kRoom], vy[kRoom];
  alignas(64) double time[kRoom], wall[kRoom], nx[kRoom], ny[kRoom];

  LaneBounces(LaneTag d, const LaneFound& f) {
    hn::Store(f.state.x, d, x);
    hn::Store(f.state.y, d, y);
    hn::Store(f.state.vx, d, vx);
    hn::Store(f.state.vy, d, vy);
    hn::Store(f.time, d, time);
    hn::Store(f.wall, d, wall);
    hn::Store(f.normalX, d, nx);
    hn::Store(f.normalY, d, ny);
  }

  // Into the lanes' results, the marks to redo left as they are.
  void Into(LaneTag d, LaneFound& f) const {
    f.state.x = hn::Load(d, x);
    f.state.y = hn::Load(d, y);
    f.state.vx = hn::Load(d, vx);
    f.state.vy = hn::Load(d, vy);
    f.time = hn::Load(d, time);
    f.wall = hn::Load(d, wall);
    f.normalX = hn::Load(d, nx);
    f.normalY = hn::Load(d, ny);
  }

  Bounce At(std::size_t j) const {
    return {{x[j], y[j], vx[j], vy[j]}, time[j], static_cast<std::int32_t>(wall[j]), nx[j], ny[j]};
  }

  void Set(std::size_t j, const Bounce& b) {
    x[j] = b.state.x;
    y[j] = b.state.y;
    vx[j] = b.state.vx;
    vy[j] = b.state.vy;
    time[j] = b.time;
    wall[j] = b.wall;
    nx[j] = b.normalX;
    ny[j] = b.normalY;
  }
};

// each(j) for the lanes j of `lanes`, in order.
template <class Each>
void ForEachLane(LaneTag d, LaneMask lanes, const Each& each) {
  alignas(64) double flags[kRoom];
  hn::Store(hn::VecFromMask(d, lanes), d, flags);
  for (std::size_t j = 0; j < hn::Lanes(d); ++j) {
    if (flags[j] != 0.0) {
      each(j);
    }
  }
}

// What a run of the lanes needs besides their slots.
struct LaneRun {
  const RunConfig& config;
  const LaneTable& table;
  std::span<OrbitSummary> summaries;
  std::span<std::optional<OrbitFault>> faults;
  LaneSlots& slots;

  // Ends lane j's orbit with the error raised at the given bounce of this run.
  void EndInFault(std::size_t j, std::uint64_t step, const EMathError& error,
                  const OrbitTally& tally) {
    const std::size_t orbit = slots.orbit[j];
    summaries[orbit] = tally.Summary(slots.done[j] + step);
    faults[orbit] = FaultAt(slots.done[j] + step + 1, error);
    slots.active[j] = 0.0;
  }

  // The bounce of every marked lane of the group from `base` by the scalar search, in place of
  // the lanes' in `f`. Sets `ended` where an orbit ended in a fault. Apart, and taking `f` by
  // value, so that the search's results stay in registers on the way that needs none of this.
  HWY_NOINLINE LaneFound Redo(LaneTag d, std::size_t base, LaneMask marked, std::uint64_t step,
                              LaneFound f, bool& ended) {
    LaneBounces bounces(d, f);
    ForEachLane(d, marked, [&](std::size_t j) {
      const std::size_t lane = base + j;
      try {
        bounces.Set(j, Search(config, slots.State(lane)));
      } catch (const EMathError& error) {
        EndInFault(lane, step, error, slots.Tally(lane));
        ended = true;
      }
    });
    bounces.Into(d, f);
    return f;
  }

  // OrbitTally::Add of the bounces of the lanes of `left` of the group from `base`, as `f`
  // holds them. Sets `ended` where an orbit ended in a fault.
  HWY_NOINLINE void AddOneByOne(LaneTag d, std::size_t base, LaneMask left, std::uint64_t step,
                                LaneFound f, bool& ended) {
    const LaneBounces bounces(d, f);
    ForEachLane(d, left, [&](std::size_t j) {
      const std::size_t lane = base + j;
      OrbitTally tally = slots.Tally(lane);
      try {
        tally.Add(bounces.At(j));
        slots.SetTally(lane, tally);
      } catch (const EMathError& error) {
        EndInFault(lane, step, error, tally);
        ended = true;
      }
    });
  }

  // Runs the active lanes of the first kGroups groups on by up to `steps` bounces. Returns the
  // bounces done: fewer when an orbit ended in a fault, after the bounce of that fault.
  template <int kGroups>
  std::uint64_t Run(std::uint64_t steps) {
    const LaneTag d;
    const std::size_t lanes = hn::Lanes(d);
    LaneStates p[kGroups];
    LaneTally tally[kGroups];
    LaneMask active[kGroups];
    const auto activeOf = [&](int g) {
      return hn::Ne(hn::Load(d, slots.active + g * lanes), hn::Zero(d));
    };
    for (int g = 0; g < kGroups; ++g) {
      const std::size_t base = g * lanes;
      p[g] = {hn::Load(d, slots.x + base), hn::Load(d, slots.y + base),
              hn::Load(d, slots.vx + base), hn::Load(d, slots.vy + base)};
      tally[g].Load(d, slots, base);
      active[g] = activeOf(g);
    }
    std::uint64_t step = 0;
    while (step < steps) {
      LaneFound f[kGroups];
      SearchInLanes<kGroups, false>(d, table, p, f);
      bool ended = false;
      for (int g = 0; g < kGroups; ++g) {
        const std::size_t base = g * lanes;
        const LaneMask marked = hn::And(f[g].redo, active[g]);
        if (!hn::AllFalse(d, marked)) [[unlikely]] {
          // The scalar search starts from the lanes' states before this bounce, and an orbit
          // that it ends has the summary of the bounces before.
          hn::Store(p[g].x, d, slots.x + base);
          hn::Store(p[g].y, d, slots.y + base);
          hn::Store(p[g].vx, d, slots.vx + base);
          hn::Store(p[g].vy, d, slots.vy + base);
          tally[g].Store(d, slots, base);
          f[g] = Redo(d, base, marked, step, f[g], ended);
          active[g] = activeOf(g);
        }
        // The scalar search's bounces go to OrbitTally too: they are not bound as the lanes'.
        const LaneMask left = hn::Or(AddToTally(d, f[g], hn::AndNot(marked, active[g]), tally[g]),
                                     hn::And(marked, active[g]));
        if (!hn::AllFalse(d, left)) [[unlikely]] {
          tally[g].Store(d, slots, base);
          AddOneByOne(d, base, left, step, f[g], ended);
          tally[g].Load(d, slots, base);
          active[g] = activeOf(g);
        }
        // Vector by vector: a copy of the whole struct may go by halves, which the next
        // step's loads of whole vectors would wait for.
        p[g].x = f[g].state.x;
        p[g].y = f[g].state.y;
        p[g].vx = f[g].state.vx;
        p[g].vy = f[g].state.vy;
      }
      ++step;
      if (ended) {
        break;
      }
    }
    for (int g = 0; g < kGroups; ++g) {
      const std::size_t base = g * lanes;
      hn::Store(p[g].x, d, slots.x + base);
      hn::Store(p[g].y, d, slots.y + base);
      hn::Store(p[g].vx, d, slots.vx + base);
      hn::Store(p[g].vy, d, slots.vy + base);
      tally[g].Store(d, slots, base);
    }
    return step;
  }
};

int LanesHere() {
  return static_cast<int>(hn::Lanes(LaneTag()) * kMaxGroups);
}

void SummariseHere(const RunConfig& config, const LaneTable& table,
                   std::span<const ParticleState> initial, std::span<OrbitSummary> summaries,
                   std::span<std::optional<OrbitFault>> faults, const std::atomic<bool>* stop) {
  const LaneTag d;
  // Groups only as far as there are orbits for them.
  const int groups = static_cast<int>(
      std::min<std::size_t>(kMaxGroups, (initial.size() + hn::Lanes(d) - 1) / hn::Lanes(d)));
  const std::size_t lanes = hn::Lanes(d) * groups;
  LaneSlots slots{};
  LaneRun run{config, table, summaries, faults, slots};
  std::size_t next = 0;  // the next orbit to start
  // Lane j takes the next orbit, if any; an idle lane copies the state of a running one, so
  // that its search, whose results nobody reads, is an ordinary one.
  const auto refill = [&](std::size_t j) {
    if (next < initial.size()) {
      const std::size_t orbit = next++;
      slots.orbit[j] = orbit;
      slots.done[j] = 0;
      slots.active[j] = 1.0;
      slots.SetState(j, initial[orbit]);
      slots.SetTally(j, OrbitTally::Start(initial[orbit]));
      faults[orbit].reset();
    } else {
      slots.active[j] = 0.0;
      slots.SetState(j, initial.empty() ? ParticleState{} : initial.back());
      slots.SetTally(j, OrbitTally{});
    }
  };
  for (std::size_t j = 0; j < lanes; ++j) {
    refill(j);
  }
  for (;;) {
    std::uint64_t steps = kStopStride;
    bool running = false;
    for (std::size_t j = 0; j < lanes; ++j) {
      if (slots.active[j] != 0.0) {
        running = true;
        steps = std::min(steps, config.bounces - slots.done[j]);
      }
    }
    if (!running) {
      return;
    }
    if (stop != nullptr && stop->load(std::memory_order_relaxed)) {
      for (std::size_t j = 0; j < lanes; ++j) {
        if (slots.active[j] != 0.0) {
          summaries[slots.orbit[j]] = slots.Tally(j).Summary(slots.done[j]);
        }
      }
      for (; next < initial.size(); ++next) {
        summaries[next] = OrbitTally::Start(initial[next]).Summary(0);
        faults[next].reset();
      }
      return;
    }
    bool activeBefore[kRoom];
    for (std::size_t j = 0; j < lanes; ++j) {
      activeBefore[j] = slots.active[j] != 0.0;
    }
    std::uint64_t ran = 0;
    if (steps > 0) {
      switch (groups) {
        case 4:
          ran = run.Run<4>(steps);
          break;
        case 3:
          ran = run.Run<3>(steps);
          break;
        case 2:
          ran = run.Run<2>(steps);
          break;
        default:
          ran = run.Run<1>(steps);
          break;
      }
    }
    for (std::size_t j = 0; j < lanes; ++j) {
      if (!activeBefore[j]) {
        continue;
      }
      if (slots.active[j] == 0.0) {
        refill(j);  // ended in a fault, its summary written
        continue;
      }
      slots.done[j] += ran;
      if (slots.done[j] == config.bounces) {
        summaries[slots.orbit[j]] = slots.Tally(j).Summary(slots.done[j]);
        refill(j);
      }
    }
  }
}

}  // namespace HWY_NAMESPACE
}  // namespace orbit
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace orbit {

HWY_EXPORT(SummariseHere);
HWY_EXPORT(LanesHere);

int SideBySide() {
  return HWY_DYNAMIC_DISPATCH(LanesHere)();
}

void SummariseInLanes(const RunConfig& config, const bounce_lanes::LaneTable& lanes,
                      std::span<const ParticleState> initial, std::span<OrbitSummary> summaries,
                      std::span<std::optional<OrbitFault>> faults, const std::atomic<bool>* stop) {
  HWY_DYNAMIC_DISPATCH(SummariseHere)(config, lanes, initial, summaries, faults, stop);
}

void TraceInLanes(const RunConfig& config, const bounce_lanes::LaneTable& lanes,
                  std::span<const ParticleState> initial, std::uint64_t firstOrbit,
                  std::span<std::vector<BounceRow>> rows,
                  std::span<std::optional<OrbitFault>> faults) {
  std::vector<std::size_t> running(initial.size());  // the orbits still running, in order
  std::vector<ParticleState> states(initial.begin(), initial.end());
  for (std::size_t i = 0; i < initial.size(); ++i) {
    running[i] = i;
    rows[i].clear();
    rows[i].reserve(config.bounces);
    faults[i].reset();
  }
  std::vector<ParticleState> now;
  std::vector<Bounce> found;
  std::unique_ptr<bool[]> redo;
  for (std::uint64_t bounce = 1; bounce <= config.bounces && !running.empty(); ++bounce) {
    now.resize(running.size());
    found.resize(running.size());
    redo = std::make_unique<bool[]>(running.size());
    for (std::size_t k = 0; k < running.size(); ++k) {
      now[k] = states[running[k]];
    }
    bounce_lanes::SearchLanes(lanes, now, found, {redo.get(), running.size()});
    std::size_t kept = 0;
    for (std::size_t k = 0; k < running.size(); ++k) {
      const std::size_t i = running[k];
      if (redo[k]) {
        try {
          found[k] = Search(config, now[k]);
        } catch (const EMathError& error) {
          faults[i] = FaultAt(bounce, error);
          continue;
        }
      }
      rows[i].push_back(
          {firstOrbit + i, bounce, found[k].wall, found[k].time, found[k].state, std::nullopt});
      states[i] = found[k].state;
      running[kept++] = i;
    }
    running.resize(kept);
  }
}

}  // namespace orbit
#endif  // HWY_ONCE
