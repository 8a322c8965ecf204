// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/QuickStartGuide.h"

#include "app/ResourceFiles.h"
#include "base/StoredSettings.h"

#include <QDir>
#include <QFileInfo>

namespace tessavo {

QString FindQuickStartGuide(const QStringList& folders) {
  static const char* const kLanguages[] = {"en", "nl", "de", "pt", "ru", "br", "es", "fr", "it"};
  for (const QString& folder : folders) {
    for (const char* language : kLanguages) {
      const QString path =
          QDir(folder).filePath(QStringLiteral("quick_start_guide_%1.pdf").arg(QLatin1String(language)));
      if (QFileInfo(path).isFile()) return path;
    }
  }
  return {};
}

QString QuickStartGuideFor(const QString& guide, int code) {
  static const struct {
    int code;
    const char* language;
  } kGuides[] = {
      {lang::kEnglish, "en"},    {lang::kDutch, "nl"},   {lang::kGerman, "de"},
      {lang::kPortuguese, "pt"}, {lang::kRussian, "ru"}, {lang::kBrazilian, "br"},
      {lang::kSpanish, "es"},    {lang::kFrench, "fr"},  {lang::kItalian, "it"},
  };
  if (guide.isEmpty()) return guide;
  for (const auto& entry : kGuides) {
    if (entry.code != code) continue;
    const QString own = QFileInfo(guide).dir().filePath(
        QStringLiteral("quick_start_guide_%1.pdf").arg(QLatin1String(entry.language)));
    if (QFileInfo(own).isFile()) return own;
  }
  return guide;
}

QStringList QuickStartGuideFolders(const QString& programFolder) {
  return DataFolders(programFolder);
}

} // namespace tessavo
