// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/PrivateProfile.h"

#include "base/FileTarget.h"

#include <QFile>
#include <QTextStream>

#include <cstdint>
#include <optional>

namespace tessavo {
namespace {

// ASCII white space, and the DOS end-of-file mark that old media leave at the end of a file;
// the launcher's reader trims the same, so other spaces (a no-break space, say) stay.
bool IsBlank(QChar c) {
  switch (c.unicode()) {
  case u' ':
  case u'\t':
  case u'\r':
  case u'\n':
  case u'\v':
  case u'\f':
  case 0x1A:
    return true;
  default:
    return false;
  }
}

QStringView Trim(QStringView text) {
  while (!text.isEmpty() && IsBlank(text.front())) text = text.mid(1);
  while (!text.isEmpty() && IsBlank(text.back())) text.chop(1);
  return text;
}

// Names match without regard to the case of ASCII letters, as in the launcher's reader.
bool SameName(QStringView a, QStringView b) {
  if (a.size() != b.size()) return false;
  const auto lower = [](char16_t c) {
    return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c;
  };
  for (qsizetype i = 0; i < a.size(); ++i)
    if (lower(a[i].unicode()) != lower(b[i].unicode())) return false;
  return true;
}

QStringView Unquote(QStringView value) {
  if (value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') &&
      value.back() == value.front()) {
    return value.mid(1, value.size() - 2);
  }
  return value;
}

std::optional<QString> FindValue(QStringView section, QStringView key, const QString& path) {
  // Someone else's file: a FIFO or /dev/zero in its place must not hang or fill the memory.
  const std::optional<std::string> bytes =
      files::ReadSmallFile(QFile::encodeName(path).toStdString(), files::kMaxSettingsFileBytes);
  if (!bytes) return std::nullopt;
  const QByteArray content = QByteArray::fromStdString(*bytes);
  QTextStream in(content); // UTF-8 unless a byte-order mark says otherwise
  bool inSection = false;
  QString line;
  while (in.readLineInto(&line)) {
    const QStringView view = Trim(line);
    if (view.isEmpty() || view.front() == u';') continue;
    if (view.front() == u'[') {
      const auto close = view.indexOf(u']');
      if (close < 0) continue;
      if (inSection) return std::nullopt; // only the first matching section counts
      inSection = SameName(Trim(view.mid(1, close - 1)), section);
      continue;
    }
    if (!inSection) continue;
    const auto equals = view.indexOf(u'=');
    if (equals < 0) continue;
    if (SameName(Trim(view.left(equals)), key)) {
      return Unquote(Trim(view.mid(equals + 1))).toString();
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
