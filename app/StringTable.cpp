// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/StringTable.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

namespace tessavo {
namespace {

// Resource string ids are 16-bit numbers written in plain decimal.
std::optional<int> ParseId(const QString& name) {
  // Five digits at most keep toInt() from overflowing; "65536" passes here and is turned down by
  // the range check below.
  if (name.isEmpty() || name.size() > 5) return std::nullopt;
  for (const QChar c : name) {
    if (c < u'0' || c > u'9') return std::nullopt;
  }
  const int id = name.toInt();
  if (id > 0xFFFF) return std::nullopt;
  return id;
}

} // namespace

std::optional<StringTable> ParseStringTable(const QByteArray& json) {
  QJsonParseError error{};
  const QJsonDocument document = QJsonDocument::fromJson(json, &error);
  if (error.error != QJsonParseError::NoError || !document.isObject()) return std::nullopt;
  const QJsonObject object = document.object();
  StringTable table;
  table.reserve(object.size());
  for (auto entry = object.begin(); entry != object.end(); ++entry) {
    const auto id = ParseId(entry.key());
    // "16" and "016" both give id 16; insert() replaces, so the entry visited later wins.
    if (id && entry.value().isString()) table.insert(*id, entry.value().toString());
  }
  return table;
}

std::optional<StringTable> ReadStringTable(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  return ParseStringTable(file.readAll());
}

} // namespace tessavo
