#include "tools/orbit/orbit_run.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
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

// A batch is a run of consecutive orbits handed to one worker at a time. With --stats it holds
// about this many bounces, so that the bookkeeping per batch is small next to the work; without,
// about one block of rows.
constexpr std::uint64_t kBatchBounces = std::uint64_t{1} << 16;
constexpr std::uint64_t kMaxBatchOrbits = 1024;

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

// The statistics of one orbit, gathered bounce by bounce in the orbit's order.
class OrbitTally {
 public:
  explicit OrbitTally(const ParticleState& initial) : speed_(Norm(initial.vx, initial.vy)) {}

  // The bounce that follows those added so far. Raises EOverflow where the chord or its sum
  // would overflow, and then adds nothing.
  void Add(const Bounce& bounce) {
    const double chord = checked::Finite(speed_ * bounce.time);
    const double outSpeed = Norm(bounce.state.vx, bounce.state.vy);
    if (bounce.wall >= 0) {
      const double sine =
          AbsSin(bounce.state.vx, bounce.state.vy, outSpeed, bounce.normalX, bounce.normalY);
      chords_.Add(chord);
      sines_.Add(sine);
      ++hits_;
    } else {
      chords_.Add(chord);
      escaped_ = true;
    }
    speed_ = outSpeed;
  }

  OrbitSummary Summary(std::uint64_t bounces) const {
    OrbitSummary summary;
    summary.bounces = bounces;
    summary.escaped = escaped_;
    if (bounces > 0) {
      summary.meanFreePath = chords_.Value() / static_cast<double>(bounces);
    }
    if (hits_ > 0) {
      summary.meanAbsSin = sines_.Value() / static_cast<double>(hits_);
    }
    return summary;
  }

 private:
  CompensatedSum chords_;
  CompensatedSum sines_;
  std::uint64_t hits_ = 0;
  bool escaped_ = false;
  double speed_;  // of the particle before the next bounce
};

// Bounces searched in a row before they are tallied. The orbit is one long chain of dependent
// searches; kept apart from it, the tally runs at full speed instead of crowding the chain's
// speculative work, which a mispredicted branch throws away.
constexpr std::size_t kTallyBlock = 256;

OrbitSummary Summarise(const RunConfig& config, const ParticleState& initial,
                       std::optional<OrbitFault>& fault, const std::atomic<bool>* cancel) {
  OrbitTally tally(initial);
  std::uint64_t done = 0;
  ParticleState state = initial;
  fault.reset();
  std::array<Bounce, kTallyBlock> block;
  try {
    while (done < config.bounces) {
      if (cancel != nullptr && cancel->load(std::memory_order_relaxed)) {
        throw Cancelled{};
      }
      const std::uint64_t stop = done + std::min(config.bounces - done, kCancelStride);
      while (done < stop) {
        const std::size_t want =
            static_cast<std::size_t>(std::min<std::uint64_t>(stop - done, kTallyBlock));
        std::size_t found = 0;
        std::optional<std::string> searchError;
        try {
          for (; found < want; ++found) {
            block[found] = Search(config, state);
            state = block[found].state;
          }
        } catch (const EMathError& error) {
          searchError = error.Message();
        }
        // The bounces before a failed search count, unless the tally itself fails first.
        for (std::size_t i = 0; i < found; ++i) {
          tally.Add(block[i]);
          ++done;
        }
        if (searchError) {
          fault = OrbitFault{done + 1, *searchError};
          return tally.Summary(done);
        }
      }
    }
  } catch (const EMathError& error) {
    fault = OrbitFault{done + 1, error.Message()};
  }
  return tally.Summary(done);
}

std::string FaultLine(std::uint64_t orbitIndex, const OrbitFault& fault) {
  return "orbit " + std::to_string(orbitIndex) + ", bounce " + std::to_string(fault.bounce) + ": " +
         fault.message;
}

// One bounce as computed, before it is written as text.
struct Record {
  std::uint64_t orbit;
  std::uint64_t bounce;
  std::int64_t wall;
  double t;
  ParticleState state;
};

char* AppendRow(char* out, const Record& r) {
  out = AppendCount(out, r.orbit);
  *out++ = ',';
  out = AppendCount(out, r.bounce);
  *out++ = ',';
  out = AppendInt(out, r.wall);
  for (double value : {r.t, r.state.x, r.state.y, r.state.vx, r.state.vy}) {
    *out++ = ',';
    out = AppendReal(out, value);
  }
  *out++ = '\n';
  return out;
}

// One piece of the output, in its place in the order: text for standard output, records still
// to be turned into such text, or an error line.
struct Chunk {
  enum class Kind { kText, kRecords, kFault };
  Kind kind = Kind::kText;
  bool claimed = false;  // records: a thread is formatting them
  std::vector<Record> records;
  std::unique_ptr<char[]> text;
  std::size_t size = 0;
  std::string fault;

  // Records to text; needs no lock, the chunk being claimed.
  void Format() {
    text = std::make_unique_for_overwrite<char[]>(records.size() * kMaxRowChars);
    char* out = text.get();
    for (const Record& record : records) {
      out = AppendRow(out, record);
    }
    size = static_cast<std::size_t>(out - text.get());
    records = {};
  }
};

// The output of one batch as it is produced.
struct Slot {
  std::deque<std::unique_ptr<Chunk>> chunks;
  bool done = false;
};

// Computes the orbits on worker threads and brings their output to the sink in orbit order, on
// the calling thread.
//
// Work comes in two kinds. A batch of orbits is computed by one worker, in order; with --stats it
// yields summary lines, otherwise blocks of records. Turning a block of records into text is a
// task of its own that any idle worker, or the writer itself, may take: formatting costs several
// times the search, so one long orbit would otherwise run at the pace of one formatting thread.
//
// Memory: workers start batches only within a window of the batch being written, and a chunk
// may be queued only while fewer than `budget_` chunks wait in all, or `slotCap_` in its own
// batch. The batch being written is exempt from the overall budget, so it always progresses.
// Both bounds are fixed by the number of workers alone.
//
// One mutex guards all shared state; between two lockings lies a whole block of work.
class Runner {
 public:
  Runner(const RunConfig& config, std::span<const ParticleState> initial)
      : config_(config), initial_(initial) {
    blockRows_ = std::max<std::size_t>(config.blockRows, 1);
    const std::uint64_t target = config.stats ? kBatchBounces : blockRows_;
    // Orbits of `target` bounces or more make batches of one (and bounces + 1 cannot wrap).
    batchOrbits_ =
        config.bounces >= target
            ? 1
            : std::clamp<std::uint64_t>(target / (config.bounces + 1), 1, kMaxBatchOrbits);
    batchCount_ = (initial.size() + batchOrbits_ - 1) / batchOrbits_;
    const std::uint64_t jobs = std::max(1u, config.jobs);
    // With --stats there is nothing to do but whole batches; rows also need formatting, which
    // every worker can help with even when there are fewer batches than workers.
    workerCount_ = batchCount_ == 0 ? 0
                   : config.stats
                       ? static_cast<unsigned>(std::min<std::uint64_t>(jobs, batchCount_))
                       : static_cast<unsigned>(jobs);
    const std::size_t workers = std::max(workerCount_, 1u);
    window_ = workers * kWindowPerWorker;
    slots_ = std::make_unique<Slot[]>(window_);
    budget_ = 4 * workers + 4;
    slotCap_ = 2 * workers + 2;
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
  // Collects one batch's output into chunks and queues them in order.
  class Writer {
   public:
    Writer(Runner& runner, std::uint64_t batch)
        : runner_(runner), batch_(batch), textCapacity_(runner.blockRows_ * kMaxRowChars) {}

    // One row of the per-bounce output.
    void Add(const Record& record) {
      if (!records_) {
        records_ = std::make_unique<Chunk>();
        records_->kind = Chunk::Kind::kRecords;
        records_->records.reserve(runner_.blockRows_);
      }
      records_->records.push_back(record);
      if (records_->records.size() == runner_.blockRows_) {
        runner_.Queue(batch_, std::move(records_));
      }
    }

    // Room for `size` bytes of text at the returned position; Commit the new end.
    char* Reserve(std::size_t size) {
      if (text_ && text_->size + size > textCapacity_) {
        runner_.Queue(batch_, std::move(text_));
      }
      if (!text_) {
        text_ = std::make_unique<Chunk>();
        text_->text = std::make_unique_for_overwrite<char[]>(textCapacity_);
      }
      return text_->text.get() + text_->size;
    }
    void Commit(char* end) { text_->size = static_cast<std::size_t>(end - text_->text.get()); }

    void Fault(std::string line) {
      Flush();
      auto chunk = std::make_unique<Chunk>();
      chunk->kind = Chunk::Kind::kFault;
      chunk->fault = std::move(line);
      runner_.Queue(batch_, std::move(chunk));
    }

    void Flush() {
      if (records_) {
        runner_.Queue(batch_, std::move(records_));
      }
      if (text_) {
        runner_.Queue(batch_, std::move(text_));
      }
    }

   private:
    Runner& runner_;
    const std::uint64_t batch_;
    const std::size_t textCapacity_;
    std::unique_ptr<Chunk> records_;
    std::unique_ptr<Chunk> text_;
  };

  void Work() {
    try {
      std::unique_lock lock(mutex_);
      for (;;) {
        if (cancelled_ || finished_) {
          return;
        }
        if (FormatOne(lock)) {
          continue;
        }
        if (nextBatch_ < batchCount_ && nextBatch_ < emitted_ + window_) {
          const std::uint64_t batch = nextBatch_++;
          lock.unlock();
          RunBatch(batch);
          lock.lock();
          slots_[batch % window_].done = true;
          WakeEmitter();
          continue;
        }
        ++idleWorkers_;
        idleCv_.wait(lock);
        --idleWorkers_;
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

  // Formats the oldest block waiting for it, if any; called and returning with the lock held.
  bool FormatOne(std::unique_lock<std::mutex>& lock) {
    if (unformatted_.empty()) {
      return false;
    }
    Chunk* chunk = unformatted_.front();
    unformatted_.pop_front();
    chunk->claimed = true;
    lock.unlock();
    chunk->Format();
    lock.lock();
    chunk->kind = Chunk::Kind::kText;
    WakeEmitter();
    return true;
  }

  void RunBatch(std::uint64_t batch) {
    Writer writer(*this, batch);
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
        const Bounce bounce = Search(config_, state);
        writer.Add({orbit, bounceIndex, bounce.wall, bounce.time, bounce.state});
        state = bounce.state;
      }
    } catch (const EMathError& error) {
      writer.Fault(FaultLine(orbit, OrbitFault{bounceIndex, error.Message()}));
    }
  }

  // Queues a chunk of the batch, first waiting (and meanwhile formatting) while the bounds of
  // memory allow none.
  void Queue(std::uint64_t batch, std::unique_ptr<Chunk> chunk) {
    Slot& slot = slots_[batch % window_];
    std::unique_lock lock(mutex_);
    for (;;) {
      if (cancelled_) {
        throw Cancelled{};
      }
      if (slot.chunks.size() < slotCap_ && (batch == emitted_ || queued_ < budget_)) {
        break;
      }
      if (FormatOne(lock)) {
        continue;
      }
      ++blockedProducers_;
      roomCv_.wait(lock);
      --blockedProducers_;
    }
    if (chunk->kind == Chunk::Kind::kRecords) {
      unformatted_.push_back(chunk.get());
      // One more block to format: for an idle worker, else for one that waits for room.
      if (idleWorkers_ > 0) {
        idleCv_.notify_one();
      } else if (blockedProducers_ > 0) {
        roomCv_.notify_one();
      }
    }
    slot.chunks.push_back(std::move(chunk));
    ++queued_;
    WakeEmitter();
  }

  void Emit(OutputSink& sink) {
    for (std::uint64_t batch = 0; batch < batchCount_; ++batch) {
      Slot& slot = slots_[batch % window_];
      for (;;) {
        std::unique_ptr<Chunk> chunk;
        {
          std::unique_lock lock(mutex_);
          for (;;) {
            if (cancelled_) {
              return;
            }
            if (slot.chunks.empty()) {
              if (slot.done) {
                break;
              }
            } else {
              Chunk& head = *slot.chunks.front();
              if (head.kind != Chunk::Kind::kRecords) {
                break;
              }
              if (!head.claimed) {
                // Nobody has taken it yet: the writer formats it rather than wait.
                head.claimed = true;
                unformatted_.erase(std::find(unformatted_.begin(), unformatted_.end(), &head));
                lock.unlock();
                head.Format();
                lock.lock();
                head.kind = Chunk::Kind::kText;
                break;
              }
            }
            emitterWaiting_ = true;
            emitterCv_.wait(lock);
            emitterWaiting_ = false;
          }
          if (slot.chunks.empty()) {
            slot.done = false;
            ++emitted_;
            WakeAll();  // the window moved, and another batch is now exempt from the budget
            break;
          }
          chunk = std::move(slot.chunks.front());
          slot.chunks.pop_front();
          --queued_;
          // Waiting producers are woken at half the bounds rather than at every chunk, so
          // that a full pipeline does not wake them all each time it moves by one.
          if (blockedProducers_ > 0 &&
              (queued_ == budget_ / 2 || slot.chunks.size() == slotCap_ / 2)) {
            roomCv_.notify_all();
          }
        }
        if (chunk->kind == Chunk::Kind::kText) {
          sink.Write(std::string_view(chunk->text.get(), chunk->size));
        } else {
          ++faults_;
          sink.Fault(chunk->fault);
        }
      }
    }
    std::lock_guard lock(mutex_);
    finished_ = true;
    WakeAll();
  }

  // With the lock held.
  void WakeAll() {
    if (idleWorkers_ > 0) {
      idleCv_.notify_all();
    }
    if (blockedProducers_ > 0) {
      roomCv_.notify_all();
    }
  }
  void WakeEmitter() {
    if (emitterWaiting_) {
      emitterCv_.notify_one();
    }
  }

  void Cancel() {
    {
      std::lock_guard lock(mutex_);
      cancelled_ = true;
    }
    cancelFlag_.store(true, std::memory_order_relaxed);
    idleCv_.notify_all();
    roomCv_.notify_all();
    emitterCv_.notify_all();
  }

  const RunConfig config_;
  const std::span<const ParticleState> initial_;
  std::size_t blockRows_ = 1;
  std::uint64_t batchOrbits_ = 1;
  std::uint64_t batchCount_ = 0;
  unsigned workerCount_ = 0;
  std::uint64_t window_ = 1;
  std::size_t budget_ = 1;
  std::size_t slotCap_ = 1;

  std::mutex mutex_;
  std::condition_variable idleCv_;     // workers without work: a block or batch to take, the end
  std::condition_variable roomCv_;     // workers waiting to queue a chunk: room, or a block
  std::condition_variable emitterCv_;  // a chunk queued or formatted, a batch done, or cancel
  std::unique_ptr<Slot[]> slots_;      // batch b uses slot b % window_
  std::deque<Chunk*> unformatted_;     // queued record chunks that nobody has claimed
  std::size_t queued_ = 0;             // chunks in all slots
  unsigned idleWorkers_ = 0;
  unsigned blockedProducers_ = 0;
  bool emitterWaiting_ = false;
  std::uint64_t nextBatch_ = 0;  // the next batch to hand out
  std::uint64_t emitted_ = 0;    // batches fully written
  bool finished_ = false;        // everything written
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
