#include "app/PrivateProfile.h"

#include <QFile>
#include <QTextStream>

#include <cstdint>
#include <optional>

namespace tessavo {
namespace {

QStringView Unquote(QStringView value) {
  if (value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') &&
      value.back() == value.front()) {
    return value.mid(1, value.size() - 2);
  }
  return value;
}

std::optional<QString> FindValue(QStringView section, QStringView key, const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  QTextStream in(&file); // UTF-8 unless a byte-order mark says otherwise
  bool inSection = false;
  QString line;
  while (in.readLineInto(&line)) {
    const QStringView view = QStringView(line).trimmed();
    if (view.isEmpty() || view.front() == u';') continue;
    if (view.front() == u'[') {
      const auto close = view.indexOf(u']');
      if (close < 0) continue;
      if (inSection) return std::nullopt; // only the first matching section counts
      inSection = view.mid(1, close - 1).trimmed().compare(section, Qt::CaseInsensitive) == 0;
      continue;
    }
    if (!inSection) continue;
    const auto equals = view.indexOf(u'=');
    if (equals < 0) continue;
    if (view.left(equals).trimmed().compare(key, Qt::CaseInsensitive) == 0) {
      return Unquote(view.mid(equals + 1).trimmed()).toString();
    }
  }
  return std::nullopt;
}

// Sign and leading decimal digits; arithmetic wraps at 32 bits like the reader it mirrors.
int LeadingInteger(QStringView text) {
  qsizetype at = 0;
  bool negative = false;
  if (at < text.size() && (text[at] == u'-' || text[at] == u'+')) {
    negative = text[at] == u'-';
    ++at;
  }
  std::uint32_t value = 0;
  for (; at < text.size() && text[at] >= u'0' && text[at] <= u'9'; ++at) {
    value = value * 10u + static_cast<std::uint32_t>(text[at].unicode() - u'0');
  }
  if (negative) value = 0u - value;
  return static_cast<int>(value);
}

} // namespace

int GetPrivateProfileInt(QStringView section, QStringView key, int defaultValue,
                         const QString& path) {
  const auto value = FindValue(section, key, path);
  if (!value || value->isEmpty()) return defaultValue;
  return LeadingInteger(*value);
}

} // namespace tessavo
