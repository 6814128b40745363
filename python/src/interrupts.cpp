#include "python/src/interrupts.h"

#include <pybind11/pybind11.h>

namespace tarvel_python {

void CheckSignals() {
  const pybind11::gil_scoped_acquire gil;
  if (PyErr_CheckSignals() != 0) {
    throw Interrupted{};
  }
}

}  // namespace tarvel_python
