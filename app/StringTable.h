// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

#include <optional>

namespace tessavo {

// The interface strings of one language by their numeric ids (0 to 65535).
//
// Stored as a UTF-8 JSON object whose names are the ids in decimal and whose values are the
// texts: {"16": "Rotate 90", "17": "System Language"}. Entries whose name is not such an id or
// whose value is not a text are left out; they read as missing.
using StringTable = QHash<int, QString>;

// The table held in `json`; nullopt when it is not a JSON object at all.
std::optional<StringTable> ParseStringTable(const QByteArray& json);

// The table in the file (or resource) at `path`; nullopt when it cannot be read or parsed.
std::optional<StringTable> ReadStringTable(const QString& path);

} // namespace tessavo
