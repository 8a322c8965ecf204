// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app/MainPage.h"
#include "app/SingleInstance.h"

#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <iosfwd>
#include <memory>

namespace tessavo {

// What start-up works with; main() makes the real ones, tests their own.
struct AppContext {
  SettingsStore& settings;
  InterfaceResources& resources;
  // Folder of the single-instance marker and socket (per user).
  QString instanceFolder;
  // The per-user data folder; the work folder is its subfolder "Tessavo". Empty: the current
  // directory is the work folder.
  QString dataFolder;
  // The current directory at start: relative file names and the fallback work folder.
  QString currentDir;
  // The quick-start guide, found once before the page exists; empty when none.
  QString guidePath;
  // Builds the main page.
  std::function<std::unique_ptr<MainPage>(const MainPageContext&)> makePage;
  std::ostream& out; // --help, --version
  // How long a request to a running instance may take before this start goes on without it.
  std::chrono::milliseconds requestBound{std::chrono::seconds(5)};
};

// The application: one instance per user, then the main page for the program's life.
class CMireloApp {
public:
  explicit CMireloApp(AppContext context);
  ~CMireloApp();
  CMireloApp(const CMireloApp&) = delete;
  CMireloApp& operator=(const CMireloApp&) = delete;

  // The whole start-up. Without a file name while another instance runs: brings that one to the
  // front and returns. With a file name: ends the running instance (waiting until it has), then
  // starts in its place. Otherwise resolves the interface language, runs the main page modally,
  // releases the resource module and destroys the page. --help and --version print and return.
  // Returns the exit status, 0.
  int InitInstance(const QStringList& arguments);

  // Ends the running page's modal run (as another instance's "quit" does); nothing when no page
  // runs. For the program's handling of termination signals.
  void EndPage();

  // The folder of the temporary files, fixed by start-up.
  const QString& WorkFolder() const { return workFolder_; }

private:
  // Answers other instances' requests from now on.
  void Listen();

  AppContext context_;
  SingleInstance instance_;
  QString workFolder_;
  MainPage* page_ = nullptr; // the page while it runs
};

} // namespace tessavo
