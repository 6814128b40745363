#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include <pybind11/numpy.h>

// The NumPy records that hold the lines of tarvel-orbit's CSV: one field a column, named as the
// tool's header names it, in its order, packed.
namespace tarvel_python {

// How a column's value is held. A field that the tool may leave empty is an integer of -1 or a
// real NaN there (see Missing), so that every record has every field.
enum class FieldKind {
  kCount,    // <u8
  kInteger,  // <i8
  kReal,     // <f8
  kFlag,     // ?
};

struct Field {
  std::string name;
  FieldKind kind;
  std::size_t offset;
};

struct RecordLayout {
  std::vector<Field> fields;
  std::size_t itemSize = 0;

  pybind11::dtype Dtype() const;
};

// The layout of the lines under a header line of the tool ("orbit,bounce,...", its line end
// optional). Throws std::logic_error for a column whose kind is not known here.
RecordLayout LayoutOf(std::string_view header);

}  // namespace tarvel_python
