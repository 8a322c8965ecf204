#pragma once

#include <QString>

namespace tessavo {

// What the page's workflow needs from the window and the desktop. The window implements it;
// tests record the calls.
class PageUi {
public:
  virtual ~PageUi() = default;

  // Redraws the preview before returning.
  virtual void RepaintPreview() = 0;
  // Enables or disables button `id`, its picture chosen by state again.
  virtual void EnableButton(int id, bool enabled) = 0;
  // Shows or hides the busy picture over the preview (taking effect at the next repaint).
  virtual void SetBusy(bool busy) = 0;
  // Lays the window out in the normal or the zoomed size, keeping its top-left corner.
  virtual void ApplyLayout(bool zoomed) = 0;
  // Minimises the window.
  virtual void Minimize() = 0;
  // Ends the page's modal run with `result`.
  virtual void EndModal(int result) = 0;
  // Runs the settings dialog; true when the user confirmed it with OK.
  virtual bool RunSettingsDialog() = 0;
  // Hands the file to the desktop's opener.
  virtual void OpenWithDesktop(const QString& path) = 0;
  // Restores the window if it is minimised, repaints it at once and brings it to the front.
  virtual void RestoreAndRaise() = 0;
  // Repaints the whole window at once.
  virtual void RepaintWindow() = 0;
  // Asks for a picture file to open: dialog title, one filter entry, the folder it opens in (the
  // dialog's own choice when empty or missing). The chosen file's full path; empty when cancelled.
  virtual QString ChooseFileToOpen(const QString& title, const QString& filter,
                                   const QString& folder) = 0;
  // Tells the user something in a message box titled "Tessavo".
  virtual void ShowMessage(const QString& text) = 0;
};

} // namespace tessavo
