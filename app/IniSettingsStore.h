// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "base/SettingsStore.h"

#include <QString>
#include <QVariant>

namespace tessavo {

// The desktop program's settings store: an INI file, one group per section. Every operation
// reads the file afresh, so a value changed by another instance or by hand is seen on the next
// read whenever it was made, and every write reaches the file before the call returns. Writes
// take the lock file QSettings takes ("<file>.lock"), so that two writers lose no change.
//
// Integers are kept as decimal text, byte strings in Qt's @ByteArray form. A value that is not
// what the reader asks for (text that is no 32-bit decimal integer, a list, a byte string read
// as an integer, text read as bytes) reads as absent.
class IniSettingsStore final : public SettingsStore {
public:
  // The store kept in `filePath`; the file and its folder are made by the first write.
  explicit IniSettingsStore(QString filePath);

  // "~/.config/Tessavo/<executable name without extension>.conf" (the configuration folder
  // follows XDG_CONFIG_HOME). `executablePath` is the program's full path.
  static QString DefaultFilePath(const QString& executablePath);

  const QString& FilePath() const { return filePath_; }

  int GetProfileInt(std::string_view section, std::string_view key,
                    int defaultValue) const override;
  void WriteProfileInt(std::string_view section, std::string_view key, int value) override;
  std::vector<std::uint8_t> GetProfileBinary(std::string_view section,
                                             std::string_view key) const override;
  void WriteProfileBinary(std::string_view section, std::string_view key,
                          std::span<const std::uint8_t> bytes) override;

private:
  QVariant Value(std::string_view section, std::string_view key) const;
  void SetValue(std::string_view section, std::string_view key, const QVariant& value);

  QString filePath_;
};

} // namespace tessavo
