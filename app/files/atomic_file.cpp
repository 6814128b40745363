#include "app/files/atomic_file.h"

#include <QBuffer>
#include <QImage>
#include <QSaveFile>

#include "runtime/exceptions.h"

void WriteFileAtomically(const QString& path, const QByteArray& bytes) {
  QSaveFile file(path);
  WriteAtomically(file, bytes);
}

void WriteAtomically(QSaveFile& file, const QByteArray& bytes) {
  QString why;
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.flush()) {
    why = file.errorString();
  } else if (file.size() != bytes.size()) {
    // A write cut short by a full disk is not always reported, and a commit would then put the
    // part written in the earlier file's place: what is on the disk must be all of it.
    why = QString("only %1 of %2 bytes could be written").arg(file.size()).arg(bytes.size());
  } else if (!file.commit()) {
    why = file.errorString();
  }
  if (!why.isEmpty()) {
    file.cancelWriting();
    throw Exception("Cannot save \"" + file.fileName().toStdString() + "\": " + why.toStdString() +
                    ". Any earlier file of that name is unchanged.");
  }
}

void WritePngAtomically(const QString& path, const QImage& image) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  if (!image.save(&buffer, "PNG")) {
    throw Exception("The picture could not be made into a PNG image.");
  }
  WriteFileAtomically(path, bytes);
}
