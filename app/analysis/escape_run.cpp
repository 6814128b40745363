#include "app/analysis/escape_run.h"

#include <QMetaObject>
#include <algorithm>
#include <atomic>
#include <exception>
#include <utility>
#include <vector>

#include "app/errors/guarded.h"

struct EscapeRun::Job {
  Job(const Table& t, double r, const EscapeOptions& o, std::uint64_t g)
      : table(t), radius(r), options(o), generation(g) {}

  const Table table;
  const double radius;
  const EscapeOptions options;
  const std::uint64_t generation;
  std::atomic<bool> cancel{false};
};

EscapeRun::EscapeRun(QObject* parent) : QObject(parent) {}

EscapeRun::~EscapeRun() {
  Cancel();
}

void EscapeRun::Start(const Table& table, double radius, const EscapeOptions& options) {
  Cancel();
  // What the model refuses is refused here, before any thread: the first start is drawn, and an
  // ensemble of one from it checks the table and the times.
  if (options.count < 1) {
    throw std::invalid_argument("an ensemble needs orbits");
  }
  const ParticleState first = EscapeStart(table, radius, options.starts, options.seed, 0);
  EscapeOptions check = options;
  check.maxTime = std::min(options.maxTime, 1e-9);
  RunEscapeFrom(table, radius, std::span(&first, 1), check);

  job_ = std::make_shared<Job>(table, radius, options, ++generation_);
  worker_ = std::thread([this, job = job_] { Work(*job); });
}

void EscapeRun::Work(Job& job) {
  const EscapeOptions& options = job.options;
  auto ensemble = std::make_shared<EscapeEnsemble>();
  ensemble->maxTime = options.maxTime;
  QString failure;
  try {
    std::vector<ParticleState> starts;
    for (std::int64_t from = 0; from < options.count && !job.cancel.load(); from += kBlock) {
      const std::int64_t to = std::min(from + kBlock, options.count);
      starts.clear();
      for (std::int64_t i = from; i < to; ++i) {
        starts.push_back(EscapeStart(job.table, job.radius, options.starts, options.seed, i));
      }
      const EscapeEnsemble block = RunEscapeFrom(job.table, job.radius, starts, options);
      ensemble->samples.insert(ensemble->samples.end(), block.samples.begin(), block.samples.end());
      ensemble->lost += block.lost;
      const std::uint64_t generation = job.generation;
      QMetaObject::invokeMethod(
          this,
          [this, generation, to, total = options.count] {
            if (generation == generation_ && Running()) {
              RunGuarded([&] { emit Progress(to, total); });
            }
          },
          Qt::QueuedConnection);
    }
  } catch (const std::exception& error) {
    failure = QString::fromUtf8(error.what());
  }
  const std::uint64_t generation = job.generation;
  QMetaObject::invokeMethod(
      this,
      [this, generation, ensemble = std::shared_ptr<const EscapeEnsemble>(std::move(ensemble)),
       failure] { Deliver(generation, ensemble, failure); },
      Qt::QueuedConnection);
}

void EscapeRun::Deliver(std::uint64_t generation, std::shared_ptr<const EscapeEnsemble> ensemble,
                        QString failure) {
  if (generation != generation_ || !Running()) {
    return;  // of a run cancelled since
  }
  worker_.join();
  RunGuarded([&] { emit Finished(std::move(ensemble), failure); });
}

void EscapeRun::Cancel() {
  if (job_) {
    job_->cancel.store(true);
  }
  if (worker_.joinable()) {
    worker_.join();
  }
}
