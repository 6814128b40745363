#include "tools/orbit/orbit_mpi.h"

#include <mpi.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <exception>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tools/orbit/orbit_process.h"
#include "tools/orbit/orbit_ranks.h"
#include "tools/orbit/orbit_run.h"
#include "tools/orbit/orbit_table.h"

// Rank 0 reads the command line, the table file and the states, and sends the other ranks its
// arguments, the table file's bytes and each rank its block of states. No other rank reads a file
// or takes its own arguments, so every rank runs rank 0's job on rank 0's table, whatever its
// working directory or node holds. Each rank runs its block, rank 0 writing its own output
// straight away; the others send theirs to rank 0 as messages, in order, which rank 0 writes rank
// after rank once its own block is done. When the run fails as a whole (standard output, or a
// rank's run), rank 0 tells the ranks still running to stop, lets their remaining messages go,
// and everybody ends with its status.
namespace orbit {
namespace {

const MPI_Comm kWorld = MPI_COMM_WORLD;

// The messages between rank 0 and the others, besides the collective steps.
enum Tag : int {
  kStatesTag = 1,  // to a rank: its initial states
  kTextTag,        // to rank 0: bytes of standard output
  kFaultTag,       // to rank 0: the error line of an orbit
  kFailureTag,     // to rank 0: the rank's run failed as a whole, and why
  kDoneTag,        // to rank 0: the rank's last message
  kStopTag,        // to a rank: rank 0 takes no more output
};

// A rank sends its text in messages of about this size, and keeps at most about this much of
// it in flight: beyond, it waits for rank 0 to take some, so that its memory stays bounded
// while rank 0 is busy with the ranks before it.
constexpr std::size_t kChunkBytes = std::size_t{1} << 20;
constexpr std::size_t kInFlightBytes = std::size_t{64} << 20;
// The most bytes of one message of states, whose size MPI counts in an int.
constexpr std::size_t kMaxMessageBytes = std::size_t{1} << 30;

void SendBytes(const char* data, std::size_t size, int to) {
  do {
    const std::size_t part = std::min(size, kMaxMessageBytes);
    MPI_Send(data, static_cast<int>(part), MPI_BYTE, to, kStatesTag, kWorld);
    data += part;
    size -= part;
  } while (size > 0);
}

void ReceiveBytes(char* data, std::size_t size, int from) {
  do {
    const std::size_t part = std::min(size, kMaxMessageBytes);
    MPI_Recv(data, static_cast<int>(part), MPI_BYTE, from, kStatesTag, kWorld, MPI_STATUS_IGNORE);
    data += part;
    size -= part;
  } while (size > 0);
}

// From rank 0 to every rank: rank 0's `text`, its length first, then its bytes.
void BroadcastText(std::string& text) {
  std::uint64_t size = text.size();
  MPI_Bcast(&size, 1, MPI_UINT64_T, 0, kWorld);
  text.resize(size);
  for (std::size_t done = 0; done < size;) {
    const std::size_t part = std::min(size - done, kMaxMessageBytes);
    MPI_Bcast(text.data() + done, static_cast<int>(part), MPI_BYTE, 0, kWorld);
    done += part;
  }
}

// What the other ranks build their job from, rank 0's: its arguments, each ended by a NUL
// (which no argument holds), and the bytes of its table file (empty without one).
struct SharedInput {
  std::string arguments;
  std::string tableText;
};

// Collective: from rank 0 to every rank.
void Broadcast(SharedInput& input) {
  BroadcastText(input.arguments);
  BroadcastText(input.tableText);
}

// On rank 0: the input of its loaded job, which gives the job up its table file's bytes.
SharedInput InputOf(std::span<const std::string_view> args, Job& job) {
  SharedInput input;
  for (const std::string_view arg : args) {
    input.arguments.append(arg).push_back('\0');
  }
  input.tableText = std::exchange(job.tableText, std::nullopt).value_or("");
  return input;
}

// On a rank other than 0: rank 0's job, built from its input. Only --jobs, when not given, is
// the rank's own: the number of processors it may use.
Job JobFrom(SharedInput input) {
  std::vector<std::string_view> args;
  for (std::string_view rest = input.arguments; !rest.empty();) {
    const std::size_t end = rest.find('\0');
    args.push_back(rest.substr(0, end));
    rest.remove_prefix(end + 1);
  }
  Job job;
  job.options = ParseArguments(args, DefaultJobs());
  if (job.options.tableFile) {
    job.tableText = std::move(input.tableText);
  }
  job.table = TableFor(job.options, job.tableText);
  return job;
}

// The next message of rank `from` to rank 0, whatever its tag.
struct Message {
  int tag;
  std::vector<char> bytes;

  std::string_view View() const { return {bytes.data(), bytes.size()}; }
};

Message Receive(int from) {
  MPI_Message handle;
  MPI_Status status;
  MPI_Mprobe(from, MPI_ANY_TAG, kWorld, &handle, &status);
  int count = 0;
  MPI_Get_count(&status, MPI_BYTE, &count);
  Message message{status.MPI_TAG, std::vector<char>(static_cast<std::size_t>(count))};
  MPI_Mrecv(message.bytes.data(), count, MPI_BYTE, &handle, MPI_STATUS_IGNORE);
  return message;
}

// Raised on rank 0 when another rank's run failed as a whole.
struct RankFailure {
  std::string what;
};

// On rank 0: the messages of rank `from`, up to its last, onto standard output and error.
// Returns the number of orbits that ended in an error.
std::uint64_t Forward(int from, StandardOutput& output) {
  std::uint64_t faults = 0;
  for (;;) {
    const Message message = Receive(from);
    switch (message.tag) {
      case kTextTag:
        output.Write(message.View());
        break;
      case kFaultTag:
        ++faults;
        output.Fault(message.View());
        break;
      case kFailureTag:
        throw RankFailure{std::string(message.View())};
      default:
        return faults;
    }
  }
}

// The output of a rank other than 0, sent to rank 0 in order.
class RankOutput : public OutputSink {
 public:
  // Raised by Write and Fault once rank 0 has asked the rank to stop.
  struct Stopped {};

  RankOutput() = default;
  RankOutput(const RankOutput&) = delete;
  RankOutput& operator=(const RankOutput&) = delete;
  ~RankOutput() override { WaitAll(); }

  void Write(std::string_view text) override {
    PollStop();
    chunk_.insert(chunk_.end(), text.begin(), text.end());
    if (chunk_.size() >= kChunkBytes) {
      SendChunk();
    }
  }

  void Fault(std::string_view line) override {
    PollStop();
    SendChunk();
    Send(std::vector<char>(line.begin(), line.end()), kFaultTag);
  }

  // The text still held, then why the run failed when it did, then the end.
  void Finish(const std::optional<std::string>& failure) {
    if (!stopped_) {
      SendChunk();
    }
    if (failure) {
      Send(std::vector<char>(failure->begin(), failure->end()), kFailureTag);
    }
    Send({}, kDoneTag);
    WaitAll();
  }

  bool StopReceived() const { return stopped_; }

 private:
  struct InFlight {
    std::vector<char> bytes;
    MPI_Request request;
  };

  void PollStop() {
    if (!stopped_) {
      int flag = 0;
      MPI_Iprobe(0, kStopTag, kWorld, &flag, MPI_STATUS_IGNORE);
      if (flag != 0) {
        MPI_Recv(nullptr, 0, MPI_BYTE, 0, kStopTag, kWorld, MPI_STATUS_IGNORE);
        stopped_ = true;
      }
    }
    if (stopped_) {
      throw Stopped{};
    }
  }

  void SendChunk() {
    if (!chunk_.empty()) {
      Send(std::exchange(chunk_, {}), kTextTag);
    }
  }

  void Send(std::vector<char> bytes, int tag) {
    // Messages rank 0 has taken give back their memory; past the bound, wait for it to take more.
    for (int done = 1; done != 0 && !inFlight_.empty();) {
      MPI_Test(&inFlight_.front().request, &done, MPI_STATUS_IGNORE);
      if (done != 0) {
        PopOldest();
      }
    }
    while (!inFlight_.empty() && inFlightBytes_ + bytes.size() > kInFlightBytes) {
      MPI_Wait(&inFlight_.front().request, MPI_STATUS_IGNORE);
      PopOldest();
    }
    inFlightBytes_ += bytes.size();
    InFlight& sent = inFlight_.emplace_back(InFlight{std::move(bytes), MPI_REQUEST_NULL});
    MPI_Isend(sent.bytes.data(), static_cast<int>(sent.bytes.size()), MPI_BYTE, 0, tag, kWorld,
              &sent.request);
  }

  void PopOldest() {
    inFlightBytes_ -= inFlight_.front().bytes.size();
    inFlight_.pop_front();
  }

  void WaitAll() {
    while (!inFlight_.empty()) {
      MPI_Wait(&inFlight_.front().request, MPI_STATUS_IGNORE);
      PopOldest();
    }
  }

  std::vector<char> chunk_;
  std::deque<InFlight> inFlight_;  // in the order sent; the deque keeps each buffer in place
  std::size_t inFlightBytes_ = 0;
  bool stopped_ = false;
};

// What rank 0 tells everybody at the end: the exit status, and the first rank that was told to
// stop (the number of ranks when none was).
struct Ending {
  int status;
  int firstStopped;
};

Ending BroadcastEnding(Ending ending) {
  int values[2] = {ending.status, ending.firstStopped};
  MPI_Bcast(values, 2, MPI_INT, 0, kWorld);
  return {values[0], values[1]};
}

int RunRoot(std::span<const std::string_view> args, int ranks) {
  Job job;
  std::optional<int> early = LoadJob(args, job);
  if (!early && job.options.diffusion) {
    ReportUsageError("--diffusion does not run as an MPI job: run it in one process with --jobs");
    early = 2;
  }
  if (!early && job.options.analysis.Any()) {
    // An analysis (--periodic, --survival) runs on this rank alone, with its threads, as one
    // process would; the other ranks end with its status.
    early = RunJob(job);
  }
  int go = early.value_or(-1);  // an exit status, or -1 to run
  MPI_Bcast(&go, 1, MPI_INT, 0, kWorld);
  if (early) {
    return *early;
  }
  {
    SharedInput input = InputOf(args, job);
    Broadcast(input);
  }
  std::uint64_t orbits = job.states.size();
  MPI_Bcast(&orbits, 1, MPI_UINT64_T, 0, kWorld);
  for (int rank = 1; rank < ranks; ++rank) {
    const OrbitBlock block =
        RankBlock(orbits, static_cast<unsigned>(rank), static_cast<unsigned>(ranks));
    SendBytes(reinterpret_cast<const char*>(job.states.data() + block.first),
              block.Count() * sizeof(ParticleState), rank);
  }
  const OrbitBlock own = RankBlock(orbits, 0, static_cast<unsigned>(ranks));
  const std::span<const ParticleState> states(job.states.data(), own.Count());

  StandardOutput output;
  int unfinished = 1;  // the first rank whose last message has not come
  int status = 0;
  try {
    std::uint64_t faults = RunOrbits(ConfigFor(job), states, output);
    for (; unfinished < ranks; ++unfinished) {
      faults += Forward(unfinished, output);
    }
    output.Flush();
    status = ExitStatus(faults);
  } catch (const WriteFailure& failure) {
    status = ReportWriteFailure(failure);
  } catch (const RankFailure& failure) {
    status = ReportRunFailure(failure.what);
  } catch (const std::exception& error) {
    status = ReportRunFailure(error.what());
  }
  // After a failure the ranks still running stop at their next output, which is let go.
  for (int rank = unfinished; rank < ranks; ++rank) {
    MPI_Send(nullptr, 0, MPI_BYTE, rank, kStopTag, kWorld);
  }
  for (int rank = unfinished; rank < ranks; ++rank) {
    while (Receive(rank).tag != kDoneTag) {
    }
  }
  return BroadcastEnding({status, unfinished}).status;
}

int RunRank(int rank, int ranks) {
  // A usage error or an unreadable table file is rank 0's to report, and comes back as its
  // status; this rank reads no file and takes no argument of its own.
  int go = 0;
  MPI_Bcast(&go, 1, MPI_INT, 0, kWorld);
  if (go >= 0) {
    return go;
  }
  SharedInput input;
  Broadcast(input);
  std::uint64_t orbits = 0;
  MPI_Bcast(&orbits, 1, MPI_UINT64_T, 0, kWorld);
  const OrbitBlock block =
      RankBlock(orbits, static_cast<unsigned>(rank), static_cast<unsigned>(ranks));
  std::vector<ParticleState> states(block.Count());
  ReceiveBytes(reinterpret_cast<char*>(states.data()), states.size() * sizeof(ParticleState), 0);

  std::optional<Job> job;
  std::optional<std::string> failure;
  try {
    job = JobFrom(std::move(input));
  } catch (const std::exception& error) {
    // From what rank 0 took: only a lack of resources fails here.
    failure = error.what();
  }
  RankOutput output;
  if (!failure) {
    try {
      RunConfig config = ConfigFor(*job);
      config.firstOrbit = block.first;
      config.header = false;
      RunOrbits(config, states, output);
    } catch (const RankOutput::Stopped&) {
    } catch (const std::exception& error) {
      failure = error.what();
    }
  }
  output.Finish(failure);
  const Ending ending = BroadcastEnding({});
  if (rank >= ending.firstStopped && !output.StopReceived()) {
    // Told to stop after it had finished: the message is still to be taken.
    MPI_Recv(nullptr, 0, MPI_BYTE, 0, kStopTag, kWorld, MPI_STATUS_IGNORE);
  }
  return ending.status;
}

}  // namespace

bool LaunchedAsRank() {
  // Open MPI's mpirun; PMIx (Open MPI, srun --mpi=pmix); PMI-1 and PMI-2 (srun, MPICH's mpiexec).
  for (const char* name : {"OMPI_COMM_WORLD_SIZE", "PMIX_RANK", "PMI_RANK", "PMI_SIZE"}) {
    if (std::getenv(name) != nullptr) {
      return true;
    }
  }
  return false;
}

int RunAsRank(int argc, char** argv) {
  int provided = 0;
  MPI_Init_thread(&argc, &argv, MPI_THREAD_FUNNELED, &provided);
  int rank = 0;
  int ranks = 1;
  MPI_Comm_rank(kWorld, &rank);
  MPI_Comm_size(kWorld, &ranks);
  const std::vector<std::string_view> args(argv + 1, argv + argc);
  const int status = rank == 0 ? RunRoot(args, ranks) : RunRank(rank, ranks);
  MPI_Finalize();
  return status;
}

}  // namespace orbit
