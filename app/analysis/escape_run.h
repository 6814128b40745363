#pragma once

#include <QObject>
#include <QString>
#include <cstdint>
#include <memory>
#include <thread>

#include "model/dynamics/escape_statistics.h"

// An escape ensemble (RunEscapeEnsemble) run in a worker thread while the window goes on. The
// worker runs the orbits in blocks, each from the starts that the seed and the orbits' indices
// give (EscapeStart), so that the result is the model's for the same options, and tells how far
// it has come between blocks. Cancel, a new Start and the destructor stop the worker and wait
// for it: none is left running after them, and what it still sent is dropped.
class EscapeRun : public QObject {
  Q_OBJECT
 public:
  explicit EscapeRun(QObject* parent = nullptr);
  ~EscapeRun() override;
  EscapeRun(const EscapeRun&) = delete;
  EscapeRun& operator=(const EscapeRun&) = delete;

  // Runs the ensemble on a copy of `table`; one under way is cancelled first. Throws
  // std::invalid_argument, running nothing, for options that RunEscapeEnsemble refuses.
  void Start(const Table& table, double radius, const EscapeOptions& options);
  void Cancel();
  bool Running() const { return worker_.joinable(); }

  // The orbits run in a block between two reports.
  static constexpr std::int64_t kBlock = 512;

 signals:
  void Progress(std::int64_t done, std::int64_t total);
  // The ensemble ran to its end, or failed with `failure`; the worker is gone.
  void Finished(std::shared_ptr<const EscapeEnsemble> ensemble, QString failure);

 private:
  struct Job;
  void Work(Job& job);
  void Deliver(std::uint64_t generation, std::shared_ptr<const EscapeEnsemble> ensemble,
               QString failure);

  std::thread worker_;
  std::shared_ptr<Job> job_;
  std::uint64_t generation_ = 0;
};
