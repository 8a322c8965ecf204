#include "app/IniSettingsStore.h"

#include "base/Trace.h"

#include <QByteArray>
#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QVariant>

#include <limits>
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

// Writes go unnoticed by the callers when they fail; the trace keeps a record for whoever looks.
// A file that had unreadable lines has been written anew with what could be read of it.
void TraceWriteStatus(const QSettings& settings) {
  if (settings.status() == QSettings::AccessError) {
    TraceF("settings: cannot write %s\n", qUtf8Printable(settings.fileName()));
  } else if (settings.status() == QSettings::FormatError) {
    TraceF("settings: rewrote %s, which had unreadable lines\n",
           qUtf8Printable(settings.fileName()));
  }
}

} // namespace

IniSettingsStore::IniSettingsStore(QString filePath) : filePath_(std::move(filePath)) {}

QString IniSettingsStore::DefaultFilePath(const QString& executablePath) {
  const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
  return QDir(folder).filePath(QStringLiteral("Tessavo/") +
                               QFileInfo(executablePath).completeBaseName() +
                               QStringLiteral(".conf"));
}

int IniSettingsStore::GetProfileInt(std::string_view section, std::string_view key,
                                    int defaultValue) const {
  const QSettings settings(filePath_, QSettings::IniFormat);
  const QVariant value = settings.value(SettingsKey(section, key));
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
  QSettings settings(filePath_, QSettings::IniFormat);
  settings.setValue(SettingsKey(section, key), value);
  settings.sync();
  TraceWriteStatus(settings);
}

std::vector<std::uint8_t> IniSettingsStore::GetProfileBinary(std::string_view section,
                                                             std::string_view key) const {
  const QSettings settings(filePath_, QSettings::IniFormat);
  const QVariant value = settings.value(SettingsKey(section, key));
  if (value.typeId() != QMetaType::QByteArray) return {};
  const QByteArray bytes = value.toByteArray();
  return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

void IniSettingsStore::WriteProfileBinary(std::string_view section, std::string_view key,
                                          std::span<const std::uint8_t> bytes) {
  QSettings settings(filePath_, QSettings::IniFormat);
  settings.setValue(SettingsKey(section, key),
                    QByteArray(reinterpret_cast<const char*>(bytes.data()),
                               static_cast<qsizetype>(bytes.size())));
  settings.sync();
  TraceWriteStatus(settings);
}

} // namespace tessavo
