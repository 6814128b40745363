#include "app/files/table_files.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <string>
#include <string_view>
#include <utility>

#include "app/document/orbit_document.h"
#include "app/errors/error_context.h"
#include "model/tables/table_choice.h"
#include "model/tables/table_file.h"
#include "runtime/exceptions.h"
#include "runtime/file_text.h"

namespace {

std::string CannotRead(const std::string& shownName, const QFile& file) {
  return shownName + ": cannot be read: " + file.errorString().toStdString();
}

// The file's bytes; FileUnreadable naming the file when it cannot be read.
QByteArray ReadWhole(const QString& path, const std::string& shownName) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    throw FileUnreadable(CannotRead(shownName, file));
  }
  return ReadOpenedFile(file, shownName);
}

}  // namespace

QByteArray ReadOpenedFile(QFile& file, const std::string& shownName) {
  QByteArray bytes;
  for (;;) {
    // One byte beyond the limit tells a file of exactly the limit from a larger one; a device
    // such as /dev/zero has no size to look at first.
    const qint64 room = qint64(kMaxFileTextBytes) + 1 - bytes.size();
    const QByteArray chunk = file.read(std::min<qint64>(room, qint64{1} << 20));
    if (file.error() != QFileDevice::NoError) {
      throw FileUnreadable(CannotRead(shownName, file));
    }
    bytes += chunk;
    if (std::size_t(bytes.size()) > kMaxFileTextBytes) {
      throw FileTooLarge(FileTooLargeMessage(shownName));
    }
    if (chunk.isEmpty()) {
      return bytes;
    }
  }
}

void OpenTableFile(OrbitDocument& document, const QString& path) {
  const QFileInfo info(path);
  const std::string shownName = info.fileName().toStdString();
  const BilliardModel& model = document.Model();
  const ErrorContext context(ErrorActivity::Opening(
      ErrorActivity::Kind::kTableFile, info.fileName(), model,
      model.table ? QString::fromStdString(model.table->Name()) : QString()));
  const QByteArray bytes = ReadWhole(path, shownName);
  Table table = TableOf(
      ReadTableFile(shownName, std::string_view(bytes.constData(), std::size_t(bytes.size()))));
  // Nothing has changed up to here. One change of table, whether or not the entry is new or
  // already chosen.
  const int index = document.AddTable(info.absoluteFilePath().toStdString(), std::move(table));
  document.SelectTable(index, OrbitDocument::Echo::kShowAsTyped);
}
