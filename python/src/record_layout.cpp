#include "python/src/record_layout.h"

#include <stdexcept>

namespace py = pybind11;

namespace tarvel_python {
namespace {

struct KnownColumn {
  std::string_view name;
  FieldKind kind;
};

// The kinds of the columns of the rows and of the summaries (tools/orbit/orbit_csv.cpp). The
// hole's bounce may be missing, so it is signed: -1 for an orbit that did not leave.
constexpr KnownColumn kKnownColumns[] = {
    {"orbit", FieldKind::kCount},
    {"bounce", FieldKind::kCount},
    {"wall", FieldKind::kInteger},
    {"t", FieldKind::kReal},
    {"x", FieldKind::kReal},
    {"y", FieldKind::kReal},
    {"vx", FieldKind::kReal},
    {"vy", FieldKind::kReal},
    {"s", FieldKind::kReal},
    {"sin_phi", FieldKind::kReal},
    {"bounces", FieldKind::kCount},
    {"mean_free_path", FieldKind::kReal},
    {"mean_abs_sin", FieldKind::kReal},
    {"escaped", FieldKind::kFlag},
    {"hole_bounce", FieldKind::kInteger},
    {"hole_time", FieldKind::kReal},
    {"lyapunov_per_bounce", FieldKind::kReal},
    {"lyapunov_per_length", FieldKind::kReal},
    {"cell_x", FieldKind::kInteger},
    {"cell_y", FieldKind::kInteger},
    {"displacement_x", FieldKind::kReal},
    {"displacement_y", FieldKind::kReal},
};

FieldKind KindOf(std::string_view name) {
  for (const KnownColumn& column : kKnownColumns) {
    if (column.name == name) {
      return column.kind;
    }
  }
  throw std::logic_error("tarvel-orbit's column '" + std::string(name) +
                         "' has no NumPy type in the module");
}

std::size_t SizeOf(FieldKind kind) {
  return kind == FieldKind::kFlag ? 1 : 8;
}

const char* FormatOf(FieldKind kind) {
  switch (kind) {
    case FieldKind::kCount:
      return "<u8";
    case FieldKind::kInteger:
      return "<i8";
    case FieldKind::kReal:
      return "<f8";
    case FieldKind::kFlag:
      break;
  }
  return "?";
}

}  // namespace

py::dtype RecordLayout::Dtype() const {
  py::list names;
  py::list formats;
  py::list offsets;
  for (const Field& field : fields) {
    names.append(field.name);
    formats.append(FormatOf(field.kind));
    offsets.append(field.offset);
  }
  return py::dtype(names, formats, offsets, static_cast<py::ssize_t>(itemSize));
}

RecordLayout LayoutOf(std::string_view header) {
  if (header.ends_with('\n')) {
    header.remove_suffix(1);
  }
  RecordLayout layout;
  for (;;) {
    const std::size_t comma = header.find(',');
    const std::string_view name = header.substr(0, comma);
    const FieldKind kind = KindOf(name);
    layout.fields.push_back({std::string(name), kind, layout.itemSize});
    layout.itemSize += SizeOf(kind);
    if (comma == std::string_view::npos) {
      return layout;
    }
    header.remove_prefix(comma + 1);
  }
}

}  // namespace tarvel_python
