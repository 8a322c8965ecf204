// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>

namespace tessavo {

// The whole content of a file or resource (":/..."); empty when it cannot be read.
inline QByteArray ReadResourceFile(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The folders that may hold the program's data files (the language modules, the quick-start
// guides), in the order they are searched: the program's own folder, as in the build tree, then
// the data folder of an installed program ("<prefix>/share/tessavo" beside "<prefix>/bin").
inline QStringList DataFolders(const QString& programFolder) {
  return {programFolder, QDir::cleanPath(programFolder + QStringLiteral("/../share/tessavo"))};
}

} // namespace tessavo
