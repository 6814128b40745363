#pragma once

#include <QByteArray>
#include <QString>
#include <string>

class OrbitDocument;
class QFile;

// The bytes of a table or session file, opened for reading, up to kMaxFileTextBytes
// (runtime/file_text.h) as the tool reads them too: a device or a huge file named by mistake is
// refused once past the limit, not read into the memory. Raises FileUnreadable, naming the file
// as `shownName`, when it cannot be read, and FileTooLarge when it holds more.
QByteArray ReadOpenedFile(QFile& file, const std::string& shownName);

// Reads the table file at `path`, checks it and makes its table the document's: a new entry of
// its tables (or, for a file opened before, that entry with the table read anew), chosen, which
// the window shows. A file that holds no table raises TableFileError, whose lines name the file,
// and changes nothing.
void OpenTableFile(OrbitDocument& document, const QString& path);
