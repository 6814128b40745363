#pragma once

#include "model/tables/table.h"
#include "tools/orbit/orbit_options.h"

// The table that tarvel-orbit runs on.
namespace orbit {

// The table that the options name: one of the table choice (--table), or the table of the file
// of --table-file. A file that cannot be read or holds no table raises UsageError, whose message
// is the file's problems, one a line, each naming the file as the command line did.
Table TableFor(const Options& options);

}  // namespace orbit
