#pragma once

#include <optional>
#include <string>

#include "model/tables/table.h"
#include "tools/orbit/orbit_options.h"

// The table that tarvel-orbit runs on. A table file is read in one step and its table built in
// another, so that under MPI one rank reads the file and every rank builds the table from the
// same bytes.
namespace orbit {

// The bytes of the file of --table-file, read whole and unchecked; none when the options choose
// a table by name. A file that cannot be read raises UsageError, naming the file as the command
// line did.
std::optional<std::string> TableFileText(const Options& options);

// The table that the options name: one of the table choice (--table), or the table in
// `fileText`, the bytes of the file of --table-file as TableFileText read them. Text that holds
// no table raises UsageError, whose message is the file's problems, one a line, each naming the
// file as the command line did.
Table TableFor(const Options& options, const std::optional<std::string>& fileText);

}  // namespace orbit
