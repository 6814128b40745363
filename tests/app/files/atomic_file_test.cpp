// The one atomic write: a file that loses bytes without saying so is never put in the place of
// the earlier one, and the error says what happened.

#include <QFile>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QtTest>

#include "app/files/atomic_file.h"
#include "runtime/exceptions.h"

namespace {

// A save file that keeps only the first `kept` bytes of what it is given, yet reports every byte
// written: a full disk that the system does not report.
class LossySaveFile : public QSaveFile {
 public:
  LossySaveFile(const QString& path, qint64 kept) : QSaveFile(path), kept_(kept) {}

 protected:
  qint64 writeData(const char* data, qint64 size) override {
    const qint64 room = std::max<qint64>(0, kept_ - written_);
    const qint64 keep = std::min(size, room);
    if (keep > 0 && QSaveFile::writeData(data, keep) != keep) {
      return -1;
    }
    written_ += size;
    return size;
  }

 private:
  qint64 kept_;
  qint64 written_ = 0;
};

QByteArray Read(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)");
}

}  // namespace

class AtomicFileTest : public QObject {
  Q_OBJECT

 private slots:
  void aWriteCutShortUnseenFailsAndKeepsTheEarlierFile_data();
  void aWriteCutShortUnseenFailsAndKeepsTheEarlierFile();
  void aWholeWriteReplacesTheFile();
};

void AtomicFileTest::aWriteCutShortUnseenFailsAndKeepsTheEarlierFile_data() {
  QTest::addColumn<qint64>("kept");
  QTest::newRow("nothing kept") << qint64{0};
  QTest::newRow("one byte short") << qint64{9999};
  QTest::newRow("half") << qint64{5000};
}

void AtomicFileTest::aWriteCutShortUnseenFailsAndKeepsTheEarlierFile() {
  QFETCH(qint64, kept);
  QTemporaryDir dir;
  const QString path = dir.filePath("run.tarvel");
  WriteFileAtomically(path, "the earlier file");
  const QByteArray bytes(10000, 'x');
  LossySaveFile file(path, kept);
  QString message;
  try {
    WriteAtomically(file, bytes);
  } catch (const Exception& error) {
    message = QString::fromStdString(error.what());
  }
  QCOMPARE(message, QString("Cannot save \"%1\": only %2 of 10000 bytes could be written. Any "
                            "earlier file of that name is unchanged.")
                        .arg(path)
                        .arg(kept));
  QCOMPARE(Read(path), QByteArray("the earlier file"));
  // Nothing is left beside it either.
  QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"run.tarvel"});
}

void AtomicFileTest::aWholeWriteReplacesTheFile() {
  QTemporaryDir dir;
  const QString path = dir.filePath("run.tarvel");
  WriteFileAtomically(path, "the earlier file");
  const QByteArray bytes(10000, 'y');
  LossySaveFile file(path, bytes.size());
  WriteAtomically(file, bytes);
  QCOMPARE(Read(path), bytes);
}

QTEST_MAIN(AtomicFileTest)
#include "atomic_file_test.moc"
