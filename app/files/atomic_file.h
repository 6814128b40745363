#pragma once

#include <QByteArray>
#include <QString>

class QImage;
class QSaveFile;

// The one way the program writes a file that a user keeps (sessions, tables, pictures, the
// boundary map): whole or not at all.

// Writes `bytes` to `path` atomically (QSaveFile): a write cut short, a full disk or a failed
// commit throws Exception naming the file and why, and saying that any earlier file of that name
// is unchanged.
void WriteFileAtomically(const QString& path, const QByteArray& bytes);

// The same into a save file not yet opened, whose name says where: the seam where tests put a
// file that loses bytes without saying so.
void WriteAtomically(QSaveFile& file, const QByteArray& bytes);

// The image as a PNG file, written atomically as above; Exception when it cannot be encoded.
void WritePngAtomically(const QString& path, const QImage& image);
