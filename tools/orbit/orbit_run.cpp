#include "tools/orbit/orbit_run.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "runtime/checked_math.h"
#include "runtime/exceptions.h"
#include "tools/orbit/orbit_text.h"

namespace orbit {
namespace {

// The longest CSV row: three integers and five reals with their separators.
constexpr std::size_t kMaxRowChars = 3 * kMaxCountChars + 5 * kMaxRealChars + 16;

// Bounces between two looks at the cancel flag in the summary loop.
constexpr std::uint64_t kCancelStride = std::uint64_t{1} << 16;

// A batch is a run of consecutive orbits handed to one worker at a time. Its size keeps the
// bookkeeping per batch small next to the work: about this many bounces with --stats, or this
// many rows without.
constexpr std::uint64_t kBatchBounces = std::uint64_t{1} << 16;
constexpr std::uint64_t kBatchRows = 1024;
constexpr std::uint64_t kMaxBatchOrbits = 1024;

// Text chunks that a batch may have waiting for the output; a worker that gets ahead of the
// output waits here, which is what keeps memory bounded.
constexpr std::size_t kQueuedChunksPerBatch = 4;

// Batches in flight per worker: the window between the batch being written and the last one a
// worker may start.
constexpr std::uint64_t kWindowPerWorker = 4;

// Thrown inside a worker when the run is being abandoned.
struct Cancelled {};

// |(x, y)| for finite components. The plain square root serves while the sum of squares is
// safely normal; otherwise hypot avoids the overflow or underflow of the squares.
double Norm(double x, double y) {
  const double squares = x * x + y * y;
  if (squares >= 0x1p-900 && squares <= 0x1p1000) [[likely]] {
    return std::sqrt(squares);
  }
  return std::hypot(x, y);
}

// |sin| of the angle between (vx, vy), of length speed, and the normal (nx, ny).
double AbsSin(double vx, double vy, double speed, double nx, double ny) {
  const double normal = Norm(nx, ny);
  const double lengths = speed * normal;
  double sine;
  if (lengths >= 0x1p-900 && lengths <= 0x1p1000) [[likely]] {
    sine = std::fabs(vx * ny - vy * nx) / lengths;
  } else {
    // Through the unit vectors, so that the cross product can neither overflow nor vanish.
    const double ux = checked::Div(vx, speed);
    const double uy = checked::Div(vy, speed);
    const double mx = checked::Div(nx, normal);
    const double my = checked::Div(ny, normal);
    sine = std::fabs(ux * my - uy * mx);
  }
  return std::min(sine, 1.0);
}

// Kahan summation: the means of orbits of billions of bounces keep their digits. The new total
// is checked before it is stored, so a sum that would overflow raises EOverflow and stays as it
// was.
struct CompensatedSum {
  double total = 0.0;
  double carry = 0.0;

  void Add(double value) {
    const double adjusted = value - carry;
    const double next = checked::Finite(total + adjusted);
    carry = (next - total) - adjusted;
    total = next;
  }
  double Value() const { return total - carry; }
};

OrbitSummary Summarise(const RunConfig& config, const ParticleState& initial,
                       std::optional<OrbitFault>& fault, const std::atomic<bool>* cancel) {
  CompensatedSum chords;
  CompensatedSum sines;
  std::uint64_t done = 0;
  std::uint64_t hits = 0;
  bool escaped = false;
  ParticleState state = initial;
  fault.reset();
  try {
    double speed = Norm(state.vx, state.vy);
    while (done < config.bounces) {
      if (cancel != nullptr && cancel->load(std::memory_order_relaxed)) {
        throw Cancelled{};
      }
      const std::uint64_t stop = done + std::min(config.bounces - done, kCancelStride);
      for (; done < stop; ++done) {
        const Bounce bounce = config.search(config.walls, config.wallCount, config.radius, state);
        const double chord = checked::Finite(speed * bounce.time);
        const double outSpeed = Norm(bounce.state.vx, bounce.state.vy);
        if (bounce.wall >= 0) {
          const double sine =
              AbsSin(bounce.state.vx, bounce.state.vy, outSpeed, bounce.normalX, bounce.normalY);
          chords.Add(chord);
          sines.Add(sine);
          ++hits;
        } else {
          chords.Add(chord);
          escaped = true;
        }
        speed = outSpeed;
        state = bounce.state;
      }
    }
  } catch (const EMathError& error) {
    fault = OrbitFault{done + 1, error.Message()};
  }
  OrbitSummary summary;
  summary.bounces = done;
  summary.escaped = escaped;
  if (done > 0) {
    summary.meanFreePath = chords.Value() / static_cast<double>(done);
  }
  if (hits > 0) {
    summary.meanAbsSin = sines.Value() / static_cast<double>(hits);
  }
  return summary;
}

std::string FaultLine(std::uint64_t orbitIndex, const OrbitFault& fault) {
  return "orbit " + std::to_string(orbitIndex) + ", bounce " + std::to_string(fault.bounce) + ": " +
         fault.message;
}

// One piece of output: bytes for standard output, or (bytes null) an error line.
struct Chunk {
  std::unique_ptr<char[]> bytes;
  std::size_t size = 0;
  std::string fault;
};

// The output of one batch as it is produced.
struct Slot {
  std::deque<Chunk> chunks;
  bool done = false;
  bool producerWaiting = false;  // its worker waits for room in `chunks`
  std::condition_variable room;
};

// Hands batches to the workers and brings their output to the sink in batch order. One mutex
// guards everything shared; the work between two lockings is a whole chunk or batch.
class Runner {
 public:
  Runner(const RunConfig& config, std::span<const ParticleState> initial)
      : config_(config), initial_(initial) {
    const std::uint64_t perOrbit =
        config.stats ? config.bounces + 1 : std::max<std::uint64_t>(config.bounces, 1);
    const std::uint64_t target = config.stats ? kBatchBounces : kBatchRows;
    batchOrbits_ = std::clamp<std::uint64_t>(target / perOrbit, 1, kMaxBatchOrbits);
    batchCount_ = (initial.size() + batchOrbits_ - 1) / batchOrbits_;
    const std::uint64_t jobs = std::max(1u, config.jobs);
    workerCount_ = static_cast<unsigned>(std::min<std::uint64_t>(jobs, batchCount_));
    window_ = std::max<std::uint64_t>(workerCount_, 1) * kWindowPerWorker;
    slots_ = std::make_unique<Slot[]>(window_);
    chunkBytes_ = std::max(config.chunkBytes, 2 * kMaxRowChars);
  }

  std::uint64_t Run(OutputSink& sink) {
    std::vector<std::thread> workers;
    workers.reserve(workerCount_);
    try {
      for (unsigned i = 0; i < workerCount_; ++i) {
        workers.emplace_back([this] { Work(); });
      }
      sink.Write(CsvHeader(config_.stats));
      Emit(sink);
    } catch (...) {
      Cancel();
      for (std::thread& worker : workers) {
        worker.join();
      }
      throw;
    }
    for (std::thread& worker : workers) {
      worker.join();
    }
    if (workerError_) {
      std::rethrow_exception(workerError_);
    }
    return faults_;
  }

 private:
  // Fills chunks for one batch and queues them on its slot.
  class Writer {
   public:
    Writer(Runner& runner, Slot& slot) : runner_(runner), slot_(slot) { Fresh(); }

    // Room for at least `size` bytes at the returned position; Commit the new end.
    char* Reserve(std::size_t size) {
      if (static_cast<std::size_t>(end_ - pos_) < size) {
        Flush();
      }
      return pos_;
    }
    void Commit(char* newEnd) { pos_ = newEnd; }

    void Fault(std::string line) {
      Flush();
      Chunk chunk;
      chunk.fault = std::move(line);
      runner_.Queue(slot_, std::move(chunk));
    }

    void Flush() {
      if (pos_ == start_) {
        return;
      }
      Chunk chunk;
      chunk.size = static_cast<std::size_t>(pos_ - start_);
      chunk.bytes = std::move(buffer_);
      buffer_ = runner_.Queue(slot_, std::move(chunk));
      Fresh();
    }

   private:
    void Fresh() {
      if (!buffer_) {
        buffer_ = std::make_unique_for_overwrite<char[]>(runner_.chunkBytes_);
      }
      start_ = pos_ = buffer_.get();
      end_ = start_ + runner_.chunkBytes_;
    }

    Runner& runner_;
    Slot& slot_;
    std::unique_ptr<char[]> buffer_;
    char* start_ = nullptr;
    char* pos_ = nullptr;
    char* end_ = nullptr;
  };

  void Work() {
    try {
      for (;;) {
        std::uint64_t batch;
        {
          std::unique_lock lock(mutex_);
          if (nextBatch_ >= batchCount_ || cancelled_) {
            return;
          }
          batch = nextBatch_++;
          windowCv_.wait(lock, [&] { return cancelled_ || batch < emitted_ + window_; });
          if (cancelled_) {
            return;
          }
        }
        Slot& slot = slots_[batch % window_];
        RunBatch(batch, slot);
        bool wake;
        {
          std::lock_guard lock(mutex_);
          slot.done = true;
          wake = emitterWaiting_;
        }
        if (wake) {
          emitterCv_.notify_one();
        }
      }
    } catch (const Cancelled&) {
    } catch (...) {
      {
        std::lock_guard lock(mutex_);
        if (!workerError_) {
          workerError_ = std::current_exception();
        }
      }
      Cancel();
    }
  }

  void RunBatch(std::uint64_t batch, Slot& slot) {
    Writer writer(*this, slot);
    const std::uint64_t first = batch * batchOrbits_;
    const std::uint64_t last = std::min<std::uint64_t>(first + batchOrbits_, initial_.size());
    for (std::uint64_t orbit = first; orbit < last; ++orbit) {
      if (config_.stats) {
        SummaryLine(orbit, writer);
      } else {
        Rows(orbit, writer);
      }
    }
    writer.Flush();
  }

  void SummaryLine(std::uint64_t orbit, Writer& writer) {
    std::optional<OrbitFault> fault;
    const OrbitSummary summary = Summarise(config_, initial_[orbit], fault, &cancelFlag_);
    char* out = writer.Reserve(kMaxRowChars);
    out = AppendCount(out, orbit);
    *out++ = ',';
    out = AppendCount(out, summary.bounces);
    *out++ = ',';
    out = AppendReal(out, summary.meanFreePath);
    *out++ = ',';
    out = AppendReal(out, summary.meanAbsSin);
    *out++ = ',';
    *out++ = summary.escaped ? '1' : '0';
    *out++ = '\n';
    writer.Commit(out);
    if (fault) {
      writer.Fault(FaultLine(orbit, *fault));
    }
  }

  void Rows(std::uint64_t orbit, Writer& writer) {
    ParticleState state = initial_[orbit];
    std::uint64_t bounceIndex = 1;
    try {
      for (; bounceIndex <= config_.bounces; ++bounceIndex) {
        const Bounce bounce =
            config_.search(config_.walls, config_.wallCount, config_.radius, state);
        char* out = writer.Reserve(kMaxRowChars);
        out = AppendCount(out, orbit);
        *out++ = ',';
        out = AppendCount(out, bounceIndex);
        *out++ = ',';
        out = AppendInt(out, bounce.wall);
        *out++ = ',';
        out = AppendReal(out, bounce.time);
        *out++ = ',';
        out = AppendReal(out, bounce.state.x);
        *out++ = ',';
        out = AppendReal(out, bounce.state.y);
        *out++ = ',';
        out = AppendReal(out, bounce.state.vx);
        *out++ = ',';
        out = AppendReal(out, bounce.state.vy);
        *out++ = '\n';
        writer.Commit(out);
        state = bounce.state;
      }
    } catch (const EMathError& error) {
      writer.Fault(FaultLine(orbit, OrbitFault{bounceIndex, error.Message()}));
    }
  }

  // Queues a chunk on the slot, waiting while the slot has its fill; returns a buffer for the
  // next chunk when one is free.
  std::unique_ptr<char[]> Queue(Slot& slot, Chunk chunk) {
    std::unique_ptr<char[]> spare;
    bool wake;
    {
      std::unique_lock lock(mutex_);
      slot.producerWaiting = true;
      slot.room.wait(lock,
                     [&] { return cancelled_ || slot.chunks.size() < kQueuedChunksPerBatch; });
      slot.producerWaiting = false;
      if (cancelled_) {
        throw Cancelled{};
      }
      slot.chunks.push_back(std::move(chunk));
      if (!spares_.empty()) {
        spare = std::move(spares_.back());
        spares_.pop_back();
      }
      wake = emitterWaiting_;
    }
    if (wake) {
      emitterCv_.notify_one();
    }
    return spare;
  }

  void Emit(OutputSink& sink) {
    for (std::uint64_t batch = 0; batch < batchCount_; ++batch) {
      Slot& slot = slots_[batch % window_];
      for (;;) {
        Chunk chunk;
        bool wakeProducer;
        {
          std::unique_lock lock(mutex_);
          emitterWaiting_ = true;
          emitterCv_.wait(lock, [&] { return cancelled_ || !slot.chunks.empty() || slot.done; });
          emitterWaiting_ = false;
          if (cancelled_) {
            return;
          }
          if (slot.chunks.empty()) {
            slot.done = false;
            ++emitted_;
            lock.unlock();
            windowCv_.notify_all();
            break;
          }
          chunk = std::move(slot.chunks.front());
          slot.chunks.pop_front();
          wakeProducer = slot.producerWaiting;
        }
        if (wakeProducer) {
          slot.room.notify_one();
        }
        if (chunk.bytes) {
          sink.Write(std::string_view(chunk.bytes.get(), chunk.size));
          std::lock_guard lock(mutex_);
          spares_.push_back(std::move(chunk.bytes));
        } else {
          ++faults_;
          sink.Fault(chunk.fault);
        }
      }
    }
  }

  void Cancel() {
    {
      std::lock_guard lock(mutex_);
      cancelled_ = true;
    }
    cancelFlag_.store(true, std::memory_order_relaxed);
    windowCv_.notify_all();
    emitterCv_.notify_all();
    for (std::uint64_t i = 0; i < window_; ++i) {
      slots_[i].room.notify_all();
    }
  }

  const RunConfig config_;
  const std::span<const ParticleState> initial_;
  std::uint64_t batchOrbits_ = 1;
  std::uint64_t batchCount_ = 0;
  unsigned workerCount_ = 0;
  std::uint64_t window_ = 1;
  std::size_t chunkBytes_ = 0;

  std::mutex mutex_;
  std::condition_variable windowCv_;   // a batch left the window, or cancel
  std::condition_variable emitterCv_;  // a chunk or the end of a batch, or cancel
  bool emitterWaiting_ = false;
  std::unique_ptr<Slot[]> slots_;  // batch b uses slot b % window_
  std::vector<std::unique_ptr<char[]>> spares_;
  std::uint64_t nextBatch_ = 0;  // the next batch to hand out
  std::uint64_t emitted_ = 0;    // batches fully written
  bool cancelled_ = false;
  std::exception_ptr workerError_;
  std::atomic<bool> cancelFlag_{false};  // cancelled_, for the summary loop to poll
  std::uint64_t faults_ = 0;             // emitter only
};

}  // namespace

OrbitSummary SummariseOrbit(const RunConfig& config, const ParticleState& initial,
                            std::optional<OrbitFault>& fault) {
  return Summarise(config, initial, fault, nullptr);
}

std::string_view CsvHeader(bool stats) {
  return stats ? "orbit,bounces,mean_free_path,mean_abs_sin,escaped\n"
               : "orbit,bounce,wall,t,x,y,vx,vy\n";
}

std::uint64_t RunOrbits(const RunConfig& config, std::span<const ParticleState> initial,
                        OutputSink& sink) {
  Runner runner(config, initial);
  return runner.Run(sink);
}

}  // namespace orbit
