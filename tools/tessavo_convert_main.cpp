// SPDX-License-Identifier: GPL-3.0-or-later
// tessavo-convert: recognises picture files and writes them as one document.
#include "app/IniSettingsStore.h"
#include "base/FileTarget.h"
#include "tools/ConvertTool.h"

#include <QFileInfo>
#include <QString>

#include <exception>
#include <iostream>
#include <string>
#include <vector>

int main(int argc, char** argv) try {
  // Ctrl+C, a closed terminal or a SIGTERM must not leave a half-written file behind.
  tessavo::files::RemoveTemporaryFilesOnSignals();
  // The desktop program's settings, as the window keeps them: the store named after the
  // `tessavo` program installed beside this one, not after this tool.
  const QString self = QFileInfo(QString::fromLocal8Bit(argv[0])).absolutePath();
  const tessavo::IniSettingsStore settings(
      tessavo::IniSettingsStore::DefaultFilePath(self + QStringLiteral("/tessavo")));
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  return tessavo::tools::RunConvertTool(arguments, {&settings, std::cout, std::cerr});
} catch (const std::exception& error) {
  std::cerr << "tessavo-convert: " << error.what() << "\n";
  return tessavo::tools::kConvertFailed;
} catch (...) {
  std::cerr << "tessavo-convert: an unknown error\n";
  return tessavo::tools::kConvertFailed;
}
