#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

namespace tessavo {

// The whole content of a file or resource (":/..."); empty when it cannot be read.
inline QByteArray ReadResourceFile(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace tessavo
