#pragma once

// tarvel-orbit as one rank of an MPI job: rank 0 reads the arguments, the table file and the
// states, and every rank runs that job, the other ranks reading nothing themselves. The orbits of
// --states are shared out among the ranks in contiguous blocks (see orbit_ranks.h), each rank
// computes its block with its own --jobs threads, and rank 0 writes everybody's output in orbit
// order: on its standard output the bytes that a single process writes, on its standard error
// the same lines, and every rank ends with the same exit status. The other ranks write nothing
// themselves.
namespace orbit {

// True when an MPI launcher (mpirun, mpiexec, Slurm's srun) started this process, as its
// environment shows; a process started by hand runs alone without MPI.
bool LaunchedAsRank();

// The whole process as one rank, MPI's initialisation to its end; returns the exit status.
int RunAsRank(int argc, char** argv);

}  // namespace orbit
