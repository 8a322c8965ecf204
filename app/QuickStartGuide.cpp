/*
 * Walks the folders in the given order and tries the languages in a fixed order within each, so a
 * guide in an earlier folder beats an English one in a later folder.
 */
#include "app/QuickStartGuide.h"

#include "app/ResourceFiles.h"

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

QStringList QuickStartGuideFolders(const QString& programFolder) {
  return DataFolders(programFolder);
}

} // namespace tessavo
