// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace tessavo {

class InterfaceResources;
class SettingsStore;

// What the main page is given when start-up builds it.
struct MainPageContext {
  SettingsStore& settings;
  InterfaceResources& resources;
  QString workFolder; // folder of the temporary files; the page makes it when missing
  QString fileName;   // picture named on the command line, absolute; may be empty
  QString guidePath;  // the quick-start guide; empty when there is none
  // Where the pages of the document wait until saved; empty: "document" in the work folder.
  QString documentFolder = {};
};

// The program's one window as start-up sees it: built, run modally for the program's life,
// destroyed. Another instance's requests reach it while it runs.
class MainPage {
public:
  virtual ~MainPage() = default;
  // Shows the page and returns when its modal run ends.
  virtual void RunModal() = 0;
  // Restores the window if it is minimised, raises it and gives it the focus.
  virtual void Activate() = 0;
  // Ends the modal run at once, together with any dialog or message box open over the page.
  virtual void EndModal() = 0;
};

} // namespace tessavo
