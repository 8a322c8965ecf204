// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/IniSettingsStore.h"

#include "base/FileTarget.h"
#include "base/Trace.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryFile>

#include <atomic>
#include <limits>
#include <optional>
#include <utility>

namespace tessavo {
namespace {

QString SettingsKey(std::string_view section, std::string_view key) {
  return QString::fromUtf8(section.data(), static_cast<qsizetype>(section.size())) + u'/' +
         QString::fromUtf8(key.data(), static_cast<qsizetype>(key.size()));
}

bool FitsInt(qlonglong value) {
  return value >= std::numeric_limits<int>::min() && value <= std::numeric_limits<int>::max();
}

// QSettings keeps what it has read of a file in a cache of the process, keyed by the file's
// path, and reads the file again only when its size or modification time has changed. File times
// come from a coarse clock, so a second write of the same size within one tick (or a writer that
// keeps the time) would go unseen: by a read, and by a write, which would merge its value into the
// stale keys and put back what the other writer had changed. So QSettings never opens the store's
// file by its path: each operation hands it a private copy of the file's bytes under a name this
// process has never used before, so nothing QSettings read earlier can stand in for it.
class PrivateCopy {
public:
  explicit PrivateCopy(const QByteArray& content) : file_(FreshName()) {
    ok_ = file_.open() && file_.write(content) == content.size() && file_.flush();
    file_.close();
  }
  PrivateCopy(const PrivateCopy&) = delete;
  PrivateCopy& operator=(const PrivateCopy&) = delete;

  // Whether the copy could be made.
  bool Ok() const { return ok_; }
  QString Path() const { return file_.fileName(); }
  // What the copy holds now; QSettings replaces the file when it writes.
  std::optional<QByteArray> Content() const {
    QFile file(file_.fileName());
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    return file.readAll();
  }

private:
  static QString FreshName() {
    static std::atomic<unsigned long long> made{0};
    return QDir(QDir::tempPath())
        .filePath(QStringLiteral("tessavo-settings-%1-XXXXXX.conf").arg(made++));
  }

  QTemporaryFile file_;
  bool ok_ = false;
};

// The file's bytes as they are now; empty when it does not exist or cannot be read. A FIFO or a
// device in its place is not read, nor a file larger than settings can be.
QByteArray ReadWholeFile(const QString& path) {
  const std::optional<std::string> content =
      files::ReadSmallFile(QFile::encodeName(path).toStdString(), files::kMaxSettingsFileBytes);
  return content ? QByteArray::fromStdString(*content) : QByteArray();
}

// Writes go unnoticed by the callers when they fail; the trace keeps a record for whoever looks.
void TraceCannotWrite(const QString& path) {
  TraceF("settings: cannot write %s\n", qUtf8Printable(path));
}

} // namespace

IniSettingsStore::IniSettingsStore(QString filePath) : filePath_(std::move(filePath)) {}

QString IniSettingsStore::DefaultFilePath(const QString& executablePath) {
  const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
  return QDir(folder).filePath(QStringLiteral("Tessavo/") +
                               QFileInfo(executablePath).completeBaseName() +
                               QStringLiteral(".conf"));
}

QVariant IniSettingsStore::Value(std::string_view section, std::string_view key) const {
  const QByteArray content = ReadWholeFile(filePath_);
  if (content.isEmpty()) return {};
  const PrivateCopy copy(content);
  if (!copy.Ok()) {
    TraceF("settings: cannot read %s\n", qUtf8Printable(filePath_));
    return {};
  }
  const QSettings settings(copy.Path(), QSettings::IniFormat);
  return settings.value(SettingsKey(section, key));
}

void IniSettingsStore::SetValue(std::string_view section, std::string_view key,
                                const QVariant& value) {
  if (!QDir().mkpath(QFileInfo(filePath_).absolutePath())) return TraceCannotWrite(filePath_);
  // The lock QSettings takes for its own writes of this file, in this process or another one:
  // nobody changes the file between the read below and the write that replaces it.
  QLockFile lock(filePath_ + QStringLiteral(".lock"));
  if (!lock.lock()) return TraceCannotWrite(filePath_);

  const PrivateCopy copy(ReadWholeFile(filePath_));
  if (!copy.Ok()) return TraceCannotWrite(filePath_);
  QSettings::Status status = QSettings::NoError;
  {
    QSettings settings(copy.Path(), QSettings::IniFormat);
    settings.setValue(SettingsKey(section, key), value);
    settings.sync();
    status = settings.status();
  }
  const std::optional<QByteArray> content = copy.Content();
  if (status == QSettings::AccessError || !content) return TraceCannotWrite(filePath_);
  // Replaced whole, as QSettings does: a reader sees the old file or the new one, never a part.
  files::AtomicFile file;
  if (file.Open(QFile::encodeName(filePath_).toStdString()) != 0 ||
      file.Write({content->constData(), static_cast<std::size_t>(content->size())}) != 0 ||
      file.Commit() != 0)
    return TraceCannotWrite(filePath_);
  // A file that had unreadable lines has been written anew with what could be read of it.
  if (status == QSettings::FormatError)
    TraceF("settings: rewrote %s, which had unreadable lines\n", qUtf8Printable(filePath_));
}

int IniSettingsStore::GetProfileInt(std::string_view section, std::string_view key,
                                    int defaultValue) const {
  const QVariant value = Value(section, key);
  bool ok = false;
  qlonglong number = 0;
  switch (value.typeId()) {
  case QMetaType::QString:
    number = value.toString().trimmed().toLongLong(&ok, 10);
    break;
  case QMetaType::Int:
  case QMetaType::UInt:
  case QMetaType::LongLong:
  case QMetaType::Short:
  case QMetaType::UShort:
    number = value.toLongLong(&ok);
    break;
  default: // absent, a list, a byte string or any other stored type
    break;
  }
  return ok && FitsInt(number) ? static_cast<int>(number) : defaultValue;
}

void IniSettingsStore::WriteProfileInt(std::string_view section, std::string_view key, int value) {
  SetValue(section, key, value);
}

std::vector<std::uint8_t> IniSettingsStore::GetProfileBinary(std::string_view section,
                                                             std::string_view key) const {
  const QVariant value = Value(section, key);
  if (value.typeId() != QMetaType::QByteArray) return {};
  const QByteArray bytes = value.toByteArray();
  return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

void IniSettingsStore::WriteProfileBinary(std::string_view section, std::string_view key,
                                          std::span<const std::uint8_t> bytes) {
  SetValue(section, key,
           QByteArray(reinterpret_cast<const char*>(bytes.data()),
                      static_cast<qsizetype>(bytes.size())));
}

} // namespace tessavo
