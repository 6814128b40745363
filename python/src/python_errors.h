#pragma once

#include <pybind11/pybind11.h>

// The program's exceptions as Python's: a table's problems as ValueError, the floating-point
// faults (runtime/exceptions.h) as the classes of tarvel._errors, each with the program's message.
namespace tarvel_python {

// Registers the translation for every function of the module. Imports tarvel._errors.
void RegisterErrorTranslation();

}  // namespace tarvel_python
