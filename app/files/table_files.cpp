#include "app/files/table_files.h"

#include <QFile>
#include <QFileInfo>
#include <string>
#include <string_view>
#include <utility>

#include "app/document/orbit_document.h"
#include "app/errors/error_context.h"
#include "model/tables/table_choice.h"
#include "model/tables/table_file.h"
#include "runtime/exceptions.h"

namespace {

// The file's bytes; FileUnreadable naming the file when it cannot be read.
QByteArray ReadWhole(const QString& path, const std::string& shownName) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    throw FileUnreadable(shownName + ": cannot be read: " + file.errorString().toStdString());
  }
  QByteArray bytes = file.readAll();
  if (file.error() != QFileDevice::NoError) {
    throw FileUnreadable(shownName + ": cannot be read: " + file.errorString().toStdString());
  }
  return bytes;
}

}  // namespace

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
