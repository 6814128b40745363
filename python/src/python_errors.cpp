#include "python/src/python_errors.h"

#include "model/tables/table.h"
#include "model/tables/table_file.h"
#include "runtime/exceptions.h"

namespace py = pybind11;

namespace tarvel_python {
namespace {

// The classes live as long as the interpreter: they are never released, so that no reference
// is dropped after it has gone.
struct ErrorClasses {
  PyObject* floatingPoint;
  PyObject* zeroDivide;
  PyObject* invalidOp;
  PyObject* overflow;
};

ErrorClasses& Classes() {
  static ErrorClasses classes{};
  return classes;
}

PyObject* ClassOf(const EMathError& error) {
  const ErrorClasses& classes = Classes();
  if (dynamic_cast<const EZeroDivide*>(&error) != nullptr) {
    return classes.zeroDivide;
  }
  if (dynamic_cast<const EInvalidOp*>(&error) != nullptr) {
    return classes.invalidOp;
  }
  if (dynamic_cast<const EOverflow*>(&error) != nullptr) {
    return classes.overflow;
  }
  return classes.floatingPoint;
}

}  // namespace

void RegisterErrorTranslation() {
  const py::module_ errors = py::module_::import("tarvel._errors");
  const auto kept = [&errors](const char* name) {
    return py::object(errors.attr(name)).release().ptr();
  };
  Classes() = {kept("FloatingPointError"), kept("ZeroDivisionError"), kept("InvalidOperationError"),
               kept("OverflowError")};
  py::register_exception_translator([](std::exception_ptr raised) {
    try {
      std::rethrow_exception(raised);
    } catch (const TableFileError& error) {
      PyErr_SetString(PyExc_ValueError, error.what());
    } catch (const TableError& error) {
      PyErr_SetString(PyExc_ValueError, error.what());
    } catch (const EMathError& error) {
      PyErr_SetString(ClassOf(error), error.what());
    } catch (const Exception& error) {
      PyErr_SetString(PyExc_RuntimeError, error.what());
    }
  });
}

}  // namespace tarvel_python
