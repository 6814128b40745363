#pragma once

#include <QString>

class OrbitDocument;

// Reads the table file at `path`, checks it and makes its table the document's: a new entry of
// its tables (or, for a file opened before, that entry with the table read anew), chosen, which
// the window shows. A file that holds no table raises TableFileError, whose lines name the file,
// and changes nothing.
void OpenTableFile(OrbitDocument& document, const QString& path);
