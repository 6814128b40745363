#pragma once

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

namespace orbit {

// Raised by OrderedPipeline's Output::Push once the run is being abandoned. Producers let it
// pass; the pipeline catches it.
struct PipelineCancelled {};

// Raised by OrderedPipeline::Run when the system starts fewer worker threads than asked for (too
// many threads, too little memory for their stacks), once those started have stopped: "cannot
// start worker thread 33 of the 1024 asked for: Resource temporarily unavailable".
class WorkerStartFailure : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A thread running `work`, the worker after `started` of `wanted`; raises WorkerStartFailure
// when the system will not start it. Out of line, with the words of its failure.
std::thread StartWorkerThread(std::function<void()> work, unsigned started, unsigned wanted);

// Tasks 0, 1, ..., n - 1 run on worker threads, each producing a sequence of blocks; the consumer
// receives every block on the thread that calls Run, in order: task by task, and each task's
// blocks in the order they were pushed. Which worker ran what, and when, never shows.
//
// A block may be pushed unfinished. Before the consumer receives it, some thread passes it
// through `finish`: an idle worker, a worker waiting for room, or the consumer itself when the
// block is next. An expensive last step (formatting) is so shared by every thread, even when
// one long task produces all the blocks.
//
// Memory: a worker starts a task only within a window of tasks after the one being consumed,
// and a block may be queued only while its task holds fewer than a cap and all tasks together
// fewer than a budget (the task being consumed is exempt from the budget, so it always
// progresses). Both bounds depend on the number of workers alone; MaxQueuedBlocks is their sum.
//
// Cancel, from any thread, ends the run early; so does an exception in a worker, in `finish` or
// in the consumer, which Run then raises again once every worker has stopped, and a worker that
// cannot be started (WorkerStartFailure).
template <typename Block>
class OrderedPipeline {
 public:
  // What a task's producer pushes its blocks through.
  class Output {
   public:
    // The next block of the task, ready for the consumer.
    void Push(Block block) { pipeline_.Queue(task_, std::move(block), false); }
    // The next block of the task, to pass through `finish` first.
    void PushUnfinished(Block block) { pipeline_.Queue(task_, std::move(block), true); }
    // True once the run is being abandoned; for long computations between two pushes to poll.
    const std::atomic<bool>& Cancelled() const { return pipeline_.cancelFlag_; }

   private:
    friend class OrderedPipeline;
    Output(OrderedPipeline& pipeline, std::uint64_t task) : pipeline_(pipeline), task_(task) {}

    OrderedPipeline& pipeline_;
    const std::uint64_t task_;
  };

  // `workers` threads (at least one whenever there is a task); `finish` for unfinished blocks,
  // needed only when some are pushed.
  explicit OrderedPipeline(unsigned workers, std::function<void(Block&)> finish = {})
      : workers_(std::max(workers, 1u)),
        finish_(std::move(finish)),
        window_(std::uint64_t{workers_} * kWindowPerWorker),
        budget_(BlockBudget(workers_)),
        taskCap_(TaskBlockCap(workers_)),
        slots_(std::make_unique<Slot[]>(window_)) {}

  OrderedPipeline(const OrderedPipeline&) = delete;
  OrderedPipeline& operator=(const OrderedPipeline&) = delete;

  // The most blocks queued at once with the given number of workers.
  static std::size_t MaxQueuedBlocks(unsigned workers) {
    workers = std::max(workers, 1u);
    return BlockBudget(workers) + TaskBlockCap(workers);
  }

  // Runs `taskCount` tasks: produce(task, output) on the workers, consume(Block&&) here. Once
  // per pipeline. Returns true when every block was consumed, false when cancelled.
  template <typename Produce, typename Consume>
  bool Run(std::uint64_t taskCount, Produce&& produce, Consume&& consume) {
    taskCount_ = taskCount;
    const unsigned threadCount = taskCount == 0 ? 0 : workers_;
    std::vector<std::thread> threads;
    threads.reserve(threadCount);
    bool complete = false;
    try {
      for (unsigned i = 0; i < threadCount; ++i) {
        threads.push_back(StartWorkerThread([this, &produce] { Work(produce); }, i, threadCount));
      }
      complete = ConsumeAll(consume);
    } catch (...) {
      Cancel();
      for (std::thread& thread : threads) {
        thread.join();
      }
      throw;
    }
    for (std::thread& thread : threads) {
      thread.join();
    }
    if (workerError_) {
      std::rethrow_exception(workerError_);
    }
    return complete;
  }

  // Ends the run: the consumer receives no further block, producers are stopped at their next
  // push and workers take no new task.
  void Cancel() {
    {
      std::lock_guard lock(mutex_);
      cancelled_ = true;
    }
    cancelFlag_.store(true, std::memory_order_relaxed);
    idleCv_.notify_all();
    roomCv_.notify_all();
    consumerCv_.notify_all();
  }

 private:
  // Tasks in flight per worker: the window between the task being consumed and the last one a
  // worker may start.
  static constexpr std::uint64_t kWindowPerWorker = 4;
  static std::size_t BlockBudget(unsigned workers) { return 4 * std::size_t{workers} + 4; }
  static std::size_t TaskBlockCap(unsigned workers) { return 2 * std::size_t{workers} + 2; }

  struct Entry {
    enum class State { kReady, kUnfinished, kFinishing };
    Block block;
    State state;
  };

  // The blocks of one task as they are produced.
  struct Slot {
    std::deque<std::unique_ptr<Entry>> entries;
    bool done = false;
  };

  template <typename Produce>
  void Work(Produce& produce) {
    try {
      std::unique_lock lock(mutex_);
      for (;;) {
        if (cancelled_ || finished_) {
          return;
        }
        if (FinishOne(lock)) {
          continue;
        }
        if (nextTask_ < taskCount_ && nextTask_ < consumedTasks_ + window_) {
          const std::uint64_t task = nextTask_++;
          lock.unlock();
          Output output(*this, task);
          produce(task, output);
          lock.lock();
          slots_[task % window_].done = true;
          WakeConsumer();
          continue;
        }
        ++idleWorkers_;
        idleCv_.wait(lock);
        --idleWorkers_;
      }
    } catch (const PipelineCancelled&) {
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

  // Finishes the oldest block waiting for it, if any; called and returning with the lock held.
  bool FinishOne(std::unique_lock<std::mutex>& lock) {
    if (unfinished_.empty()) {
      return false;
    }
    Entry* entry = unfinished_.front();
    unfinished_.pop_front();
    entry->state = Entry::State::kFinishing;
    lock.unlock();
    finish_(entry->block);
    lock.lock();
    entry->state = Entry::State::kReady;
    WakeConsumer();
    return true;
  }

  // Queues a block of the task, first waiting (and meanwhile finishing blocks) while the bounds
  // of memory allow none.
  void Queue(std::uint64_t task, Block block, bool unfinished) {
    auto entry = std::make_unique<Entry>(
        Entry{std::move(block), unfinished ? Entry::State::kUnfinished : Entry::State::kReady});
    Slot& slot = slots_[task % window_];
    std::unique_lock lock(mutex_);
    for (;;) {
      if (cancelled_) {
        throw PipelineCancelled{};
      }
      if (slot.entries.size() < taskCap_ && (task == consumedTasks_ || queued_ < budget_)) {
        break;
      }
      if (FinishOne(lock)) {
        continue;
      }
      ++blockedProducers_;
      roomCv_.wait(lock);
      --blockedProducers_;
    }
    if (unfinished) {
      unfinished_.push_back(entry.get());
      // One more block to finish: for an idle worker, else for one that waits for room.
      if (idleWorkers_ > 0) {
        idleCv_.notify_one();
      } else if (blockedProducers_ > 0) {
        roomCv_.notify_one();
      }
    }
    slot.entries.push_back(std::move(entry));
    ++queued_;
    WakeConsumer();
  }

  template <typename Consume>
  bool ConsumeAll(Consume& consume) {
    for (std::uint64_t task = 0; task < taskCount_; ++task) {
      Slot& slot = slots_[task % window_];
      for (;;) {
        std::unique_ptr<Entry> entry;
        {
          std::unique_lock lock(mutex_);
          for (;;) {
            if (cancelled_) {
              return false;
            }
            if (slot.entries.empty()) {
              if (slot.done) {
                break;
              }
            } else {
              Entry& head = *slot.entries.front();
              if (head.state == Entry::State::kReady) {
                break;
              }
              if (head.state == Entry::State::kUnfinished) {
                // Nobody has taken it yet: the consumer finishes it rather than wait.
                head.state = Entry::State::kFinishing;
                unfinished_.erase(std::find(unfinished_.begin(), unfinished_.end(), &head));
                lock.unlock();
                finish_(head.block);
                lock.lock();
                head.state = Entry::State::kReady;
                break;
              }
            }
            consumerWaiting_ = true;
            consumerCv_.wait(lock);
            consumerWaiting_ = false;
          }
          if (slot.entries.empty()) {
            slot.done = false;
            ++consumedTasks_;
            WakeAll();  // the window moved, and another task is now exempt from the budget
            break;
          }
          entry = std::move(slot.entries.front());
          slot.entries.pop_front();
          --queued_;
          // Waiting producers are woken at half the bounds rather than at every block, so that
          // a full pipeline does not wake them all each time it moves by one.
          if (blockedProducers_ > 0 &&
              (queued_ == budget_ / 2 || slot.entries.size() == taskCap_ / 2)) {
            roomCv_.notify_all();
          }
        }
        consume(std::move(entry->block));
      }
    }
    std::lock_guard lock(mutex_);
    finished_ = true;
    WakeAll();
    return true;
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
  void WakeConsumer() {
    if (consumerWaiting_) {
      consumerCv_.notify_one();
    }
  }

  const unsigned workers_;
  const std::function<void(Block&)> finish_;
  const std::uint64_t window_;
  const std::size_t budget_;
  const std::size_t taskCap_;

  std::mutex mutex_;
  std::condition_variable idleCv_;      // workers without work: a block or task to take, the end
  std::condition_variable roomCv_;      // producers waiting to queue a block: room, or a block
  std::condition_variable consumerCv_;  // a block queued or finished, a task done, or cancel
  std::unique_ptr<Slot[]> slots_;       // task t uses slot t % window_
  std::deque<Entry*> unfinished_;       // queued unfinished blocks that nobody has claimed
  std::uint64_t taskCount_ = 0;
  std::size_t queued_ = 0;  // blocks in all slots
  unsigned idleWorkers_ = 0;
  unsigned blockedProducers_ = 0;
  bool consumerWaiting_ = false;
  std::uint64_t nextTask_ = 0;       // the next task to hand out
  std::uint64_t consumedTasks_ = 0;  // tasks fully consumed
  bool finished_ = false;            // everything consumed
  bool cancelled_ = false;
  std::exception_ptr workerError_;
  std::atomic<bool> cancelFlag_{false};  // cancelled_, for producers to poll without the lock
};

}  // namespace orbit
