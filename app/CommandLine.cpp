// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/CommandLine.h"

#include <QDir>

namespace tessavo {

CommandLine ParseCommandLine(const QStringList& arguments, const QString& currentDir) {
  CommandLine line;
  bool options = true;
  for (const QString& argument : arguments) {
    if (options && argument == QLatin1String("--")) {
      options = false;
      continue;
    }
    // A lone "-" counts as an option as well. A picture named "-a.png" has to be given as "--
    // -a.png".
    if (options && argument.startsWith(QLatin1Char('-'))) {
      if (argument == QLatin1String("--help") || argument == QLatin1String("-h")) line.help = true;
      if (argument == QLatin1String("--version")) line.version = true;
      continue;
    }
    // The first non-empty argument wins. With currentDir "/home/a", "../b/p.png" becomes
    // "/home/b/p.png", while an absolute path keeps its own folder.
    if (line.fileName.isEmpty() && !argument.isEmpty())
      line.fileName = QDir::cleanPath(QDir(currentDir).absoluteFilePath(argument));
  }
  return line;
}

QString CommandLineUsage(const QString& programName) {
  return QStringLiteral(
             "Usage: %1 [PICTURE]\n"
             "\n"
             "Shows the page the handheld scanner scans, live, and lets you turn, flip, crop,\n"
             "recognise and save it. PICTURE, a picture file of any common type, is opened as\n"
             "a scanned page.\n"
             "\n"
             "When Tessavo already runs, starting it again brings its window to the front; with\n"
             "a PICTURE the running window closes and a new one opens the picture.\n"
             "\n"
             "  -h, --help     show this text and end\n"
             "      --version  show the version and end\n"
             "  --             end of options: the next argument is a file name\n")
      .arg(programName);
}

} // namespace tessavo
