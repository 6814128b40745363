#pragma once

// Ctrl+C during a computation that runs without the GIL. The computation looks now and then;
// a signal handler that raised (KeyboardInterrupt) leaves its exception set in Python, and
// Interrupted unwinds the computation to where the GIL is held again.
namespace tarvel_python {

struct Interrupted {};

// Takes the GIL for a moment and runs the pending signal handlers; throws Interrupted when one
// raised. Only the main thread runs handlers: elsewhere it does nothing.
void CheckSignals();

}  // namespace tarvel_python
