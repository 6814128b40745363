#include "tools/orbit/ordered_pipeline.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "test_deadline.h"

namespace {

// A block names its place in the order; `finished` counts the passes through `finish`.
struct Block {
  std::uint64_t task = 0;
  std::uint64_t index = 0;
  bool unfinished = false;
  int finished = 0;
};

using Pipeline = orbit::OrderedPipeline<Block>;

void Finish(Block& block) {
  ++block.finished;
}

// Some work of varying length, so that the workers fall out of step.
void Dawdle(std::uint64_t seed) {
  std::uint64_t x = seed * 0x9E3779B97F4A7C15u + 1;
  const std::uint64_t steps = (x >> 40) % 2000;
  for (std::uint64_t i = 0; i < steps; ++i) {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
  }
  if (x % 5 == 0) {
    std::this_thread::yield();
  }
}

// Task t pushes t % 7 blocks, every third one unfinished.
std::uint64_t BlocksOf(std::uint64_t task) {
  return task % 7;
}

void ProduceTask(std::uint64_t task, Pipeline::Output& output) {
  for (std::uint64_t i = 0; i < BlocksOf(task); ++i) {
    Dawdle(task * 31 + i);
    Block block{task, i, i % 3 == 1, 0};
    if (block.unfinished) {
      output.PushUnfinished(block);
    } else {
      output.Push(block);
    }
  }
}

// Each run of a pipeline takes well under a second; one that deadlocks fails within seconds.
class OrderedPipeline : public ::testing::Test {
 protected:
  void SetUp() override {
    test_deadline::Set(std::chrono::seconds(10), "the pipeline's threads to finish the run");
  }
};

TEST_F(OrderedPipeline, TheConsumerGetsEveryBlockInOrderWithAnyNumberOfWorkers) {
  constexpr std::uint64_t kTasks = 300;
  for (unsigned workers = 1; workers <= 16; ++workers) {
    SCOPED_TRACE("workers " + std::to_string(workers));
    Pipeline pipeline(workers, &Finish);
    const std::thread::id caller = std::this_thread::get_id();
    std::vector<Block> received;
    bool onCaller = true;
    const bool complete = pipeline.Run(kTasks, &ProduceTask, [&](Block&& block) {
      onCaller = onCaller && std::this_thread::get_id() == caller;
      Dawdle(received.size());
      received.push_back(block);
    });
    EXPECT_TRUE(complete);
    EXPECT_TRUE(onCaller);
    std::size_t next = 0;
    for (std::uint64_t task = 0; task < kTasks; ++task) {
      for (std::uint64_t i = 0; i < BlocksOf(task); ++i, ++next) {
        ASSERT_LT(next, received.size());
        const Block& block = received[next];
        ASSERT_EQ(block.task, task);
        ASSERT_EQ(block.index, i);
        ASSERT_EQ(block.finished, block.unfinished ? 1 : 0);
      }
    }
    EXPECT_EQ(next, received.size());
  }
}

TEST_F(OrderedPipeline, NoTasksMeanNoBlocks) {
  Pipeline pipeline(4, &Finish);
  int received = 0;
  EXPECT_TRUE(pipeline.Run(0, &ProduceTask, [&](Block&&) { ++received; }));
  EXPECT_EQ(received, 0);
}

// Pushed blocks, counted once each push returns, less consumed ones, counted as each arrives:
// never more than the pipeline may queue and the one being consumed.
TEST_F(OrderedPipeline, ProducersRunOnlyABoundedWayAheadOfTheConsumer) {
  struct Workload {
    const char* name;
    std::uint64_t tasks;
    std::uint64_t blocksPerTask;
  };
  const Workload workloads[] = {{"one long task", 1, 3000}, {"many tasks", 300, 10}};
  for (const Workload& w : workloads) {
    for (unsigned workers : {1u, 4u, 16u}) {
      SCOPED_TRACE(std::string(w.name) + ", workers " + std::to_string(workers));
      std::atomic<std::uint64_t> pushed{0};
      std::uint64_t consumed = 0;
      std::int64_t maxAhead = 0;  // a push may return only after its block was consumed
      Pipeline pipeline(workers, &Finish);
      pipeline.Run(
          w.tasks,
          [&](std::uint64_t task, Pipeline::Output& output) {
            for (std::uint64_t i = 0; i < w.blocksPerTask; ++i) {
              output.PushUnfinished(Block{task, i, true, 0});
              ++pushed;
            }
          },
          [&](Block&& block) {
            ++consumed;
            maxAhead = std::max(maxAhead, static_cast<std::int64_t>(pushed.load() - consumed));
            Dawdle(block.task * 7 + block.index);
          });
      EXPECT_EQ(consumed, w.tasks * w.blocksPerTask);
      EXPECT_LE(maxAhead, static_cast<std::int64_t>(Pipeline::MaxQueuedBlocks(workers) + 1));
      EXPECT_GT(maxAhead, 1);  // the producers did run ahead
    }
  }
}

TEST_F(OrderedPipeline, CancellingInTheConsumerStopsTheRunEarly) {
  constexpr std::uint64_t kTasks = 1'000'000;
  constexpr std::uint64_t kWanted = 50;
  for (unsigned workers : {1u, 3u, 16u}) {
    SCOPED_TRACE("workers " + std::to_string(workers));
    Pipeline pipeline(workers, &Finish);
    std::atomic<std::uint64_t> started{0};
    std::uint64_t consumed = 0;
    const bool complete = pipeline.Run(
        kTasks,
        [&](std::uint64_t task, Pipeline::Output& output) {
          ++started;
          // Two blocks a task, so that producers also wait for room when cancelled.
          output.Push(Block{task, 0, false, 0});
          output.PushUnfinished(Block{task, 1, true, 0});
        },
        [&](Block&& block) {
          EXPECT_EQ(block.task, consumed / 2);
          if (++consumed == kWanted) {
            pipeline.Cancel();
          }
        });
    EXPECT_FALSE(complete);
    EXPECT_EQ(consumed, kWanted);
    // The window lets workers start only a few tasks beyond the consumed ones.
    EXPECT_LT(started.load(), kWanted + 100 * workers);
  }
}

TEST_F(OrderedPipeline, ProducersThatPollSeeACancelFromAnotherThread) {
  Pipeline pipeline(2, &Finish);
  std::atomic<bool> spinning{false};
  std::thread canceller([&] {
    while (!spinning.load()) {
      std::this_thread::yield();
    }
    pipeline.Cancel();
  });
  int received = 0;
  const bool complete = pipeline.Run(
      3,
      [&](std::uint64_t, Pipeline::Output& output) {
        // Never ends by itself.
        while (!output.Cancelled().load()) {
          spinning = true;
          std::this_thread::yield();
        }
      },
      [&](Block&&) { ++received; });
  canceller.join();
  EXPECT_FALSE(complete);
  EXPECT_EQ(received, 0);
}

TEST_F(OrderedPipeline, AnExceptionAnywhereStopsTheRunAndLeavesRun) {
  enum class Where { kProducer, kFinish, kConsumer };
  struct Case {
    const char* name;
    Where where;
  };
  const Case cases[] = {
      {"producer", Where::kProducer}, {"finish", Where::kFinish}, {"consumer", Where::kConsumer}};
  constexpr std::uint64_t kTasks = 1'000'000;
  constexpr std::uint64_t kFailingTask = 40;
  for (const Case& c : cases) {
    for (unsigned workers : {1u, 4u, 16u}) {
      SCOPED_TRACE(std::string(c.name) + ", workers " + std::to_string(workers));
      const auto failing = [&](const Block& block) { return block.task == kFailingTask; };
      Pipeline pipeline(workers, [&](Block& block) {
        if (c.where == Where::kFinish && failing(block)) {
          throw std::runtime_error("finish failed");
        }
        ++block.finished;
      });
      std::atomic<std::uint64_t> started{0};
      std::vector<std::uint64_t> consumedTasks;
      std::string raised;
      try {
        pipeline.Run(
            kTasks,
            [&](std::uint64_t task, Pipeline::Output& output) {
              ++started;
              if (c.where == Where::kProducer && task == kFailingTask) {
                throw std::runtime_error("producer failed");
              }
              output.PushUnfinished(Block{task, 0, true, 0});
            },
            [&](Block&& block) {
              if (c.where == Where::kConsumer && failing(block)) {
                throw std::runtime_error("consumer failed");
              }
              consumedTasks.push_back(block.task);
            });
      } catch (const std::runtime_error& error) {
        raised = error.what();
      }
      EXPECT_EQ(raised, std::string(c.name) + " failed");
      // What was consumed is the beginning of the order, and stops before the failing task.
      for (std::size_t i = 0; i < consumedTasks.size(); ++i) {
        ASSERT_EQ(consumedTasks[i], i);
      }
      EXPECT_LE(consumedTasks.size(), kFailingTask);
      EXPECT_LT(started.load(), kFailingTask + 100 * workers);
    }
  }
}

}  // namespace
