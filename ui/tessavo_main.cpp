// SPDX-License-Identifier: GPL-3.0-or-later
// tessavo: the desktop program. Makes the application object and hands over to start-up.
#include "app/CMireloApp.h"
#include "app/CommandLine.h"
#include "app/IniSettingsStore.h"
#include "app/InterfaceResources.h"
#include "app/QuickStartGuide.h"
#include "app/SingleInstance.h"
#include "app/TerminationSignals.h"
#include "scan/ScannerThread.h"
#include "scanner/NvUSBTable.h"
#include "scansim/client/ScannerPlatform.h"
#include "ui/COCRPageDlg.h"

#include <QApplication>
#include <QDir>
#include <QStandardPaths>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <memory>

namespace {

// --help and --version answer in a terminal, where there may be no display to open.
bool AnswersWithText(int argc, char** argv) {
  QStringList arguments;
  for (int i = 1; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
  const tessavo::CommandLine line = tessavo::ParseCommandLine(arguments, QString());
  return line.help || line.version;
}

} // namespace

int main(int argc, char** argv) try {
  const std::unique_ptr<QCoreApplication> application =
      AnswersWithText(argc, argv) ? std::make_unique<QCoreApplication>(argc, argv)
                                  : std::make_unique<QApplication>(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("tessavo"));
  QCoreApplication::setApplicationVersion(QStringLiteral(TESSAVO_VERSION));
  QGuiApplication::setApplicationDisplayName(QStringLiteral("Tessavo"));
  QGuiApplication::setDesktopFileName(QStringLiteral("tessavo"));

  // What is left once Qt has taken its own options (-platform ...).
  QStringList arguments;
  for (int i = 1; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);

  // The machine's SCSI disks, or the simulated drives that TESSAVO_SCANSIM names.
  const tessavo::scansim::ScannerPlatform platform = tessavo::scansim::MakeScannerPlatform();
  tessavo::scanner::NvUSBTable nvusbTable(*platform.drives, *platform.clock);
  tessavo::IniSettingsStore settings(
      tessavo::IniSettingsStore::DefaultFilePath(QCoreApplication::applicationFilePath()));
  tessavo::InterfaceResources resources;

  int status = 0;
  {
    tessavo::CMireloApp app({
        settings,
        resources,
        tessavo::SingleInstance::DefaultFolder(),
        QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation),
        QDir::currentPath(),
        tessavo::FindQuickStartGuide(
            tessavo::QuickStartGuideFolders(QCoreApplication::applicationDirPath())),
        [&nvusbTable, &platform](const tessavo::MainPageContext& context) {
          // Once the window has ended, the link's waits give up at their next step, so that
          // its scanner thread ends too.
          return std::make_unique<tessavo::COCRPageDlg>(
              context, nvusbTable, nullptr,
              [&nvusbTable, &platform] { nvusbTable.SetDeadline(platform.clock->Now()); });
        },
        std::cout,
    });
    const tessavo::TerminationSignals endOnSignals([&app] { app.EndPage(); });
    status = app.InitInstance(arguments);
  }
  // A scanner thread still waiting for the scanner uses the link objects above: the program
  // ends without destroying them, its settings written and its files deleted by now.
  if (tessavo::ScannerThread::Abandoned()) {
    std::fflush(nullptr);
    std::_Exit(status);
  }
  return status;
} catch (const std::exception& error) {
  // The window is gone by now; the terminal or the session's log keeps the reason.
  std::cerr << "tessavo: " << error.what() << "\n";
  return EXIT_FAILURE;
} catch (...) {
  std::cerr << "tessavo: an unknown error\n";
  return EXIT_FAILURE;
}
