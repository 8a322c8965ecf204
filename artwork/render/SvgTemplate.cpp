// SPDX-License-Identifier: GPL-3.0-or-later
#include "artwork/render/SvgTemplate.h"

#include "artwork/render/ArtworkError.h"

#include <QFile>
#include <QRegularExpression>
#include <QSvgRenderer>

namespace tessavo::artwork {

QByteArray Substitute(const QByteArray& text, const Substitutions& values, const QString& origin) {
  // Names are upper case and start with a letter; "@2x@" or "@plate@" stays as it is.
  static const QRegularExpression placeholder(QStringLiteral("@([A-Z][A-Z0-9_]*)@"));
  const QString source = QString::fromUtf8(text);
  QString result;
  result.reserve(source.size());
  qsizetype done = 0;
  for (auto it = placeholder.globalMatch(source); it.hasNext();) {
    const QRegularExpressionMatch match = it.next();
    const auto value = values.constFind(match.captured(1));
    if (value == values.cend()) {
      throw ArtworkError(
          Failure::kBadInput,
          QStringLiteral("%1: placeholder %2 has no value").arg(origin, match.captured(0)));
    }
    // `done` is where the previous match ended, so this copies the text between placeholders.
    // Inserted values are not scanned again.
    result += QStringView(source).mid(done, match.capturedStart() - done);
    result += *value;
    done = match.capturedEnd();
  }
  // The tail after the last placeholder, or the whole text without one.
  result += QStringView(source).mid(done);
  return result.toUtf8();
}

std::unique_ptr<QSvgRenderer> LoadSvg(const QString& path, const Substitutions& values) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    throw ArtworkError(Failure::kBadInput,
                       QStringLiteral("%1: cannot read (%2)").arg(path, file.errorString()));
  }
  auto renderer = std::make_unique<QSvgRenderer>();
  if (!renderer->load(Substitute(file.readAll(), values, path)) || !renderer->isValid()) {
    throw ArtworkError(Failure::kBadInput, QStringLiteral("%1: not a valid SVG").arg(path));
  }
  return renderer;
}

} // namespace tessavo::artwork
