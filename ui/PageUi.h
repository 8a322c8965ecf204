// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ui/BackgroundWork.h"

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QSize>
#include <QString>
#include <QStringList>

#include <optional>

namespace tessavo {

// What the page's workflow needs from the window and the desktop. The window implements it;
// tests record the calls.
class PageUi {
public:
  virtual ~PageUi() = default;

  // Redraws the preview before returning.
  virtual void RepaintPreview() = 0;
  // The page image changed; the preview is redrawn before returning. `rowsAdded`: a block of
  // the running scan only added rows at the picture's bottom.
  virtual void PageImageChanged(bool rowsAdded) = 0;
  // Enables or disables button `id`, its picture chosen by state again.
  virtual void EnableButton(int id, bool enabled) = 0;
  // Shows or hides the busy picture over the preview (taking effect at the next repaint).
  virtual void SetBusy(bool busy) = 0;
  // Lays the window out in the normal or the zoomed size, keeping its top-left corner unless the
  // zoomed window would reach past the screen's available area (it moves in then).
  virtual void ApplyLayout(bool zoomed) = 0;
  // The size of the available area (without panels and docks) of the screen the window is on;
  // empty when there is no screen to ask.
  virtual QSize AvailableScreenSize() = 0;
  // Shows `note` after button `id`'s name in its tooltip; empty: the name alone.
  virtual void SetButtonNote(int id, const QString& note) = 0;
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
  // Asks a yes-or-no question in a message box titled "Tessavo"; true for yes.
  virtual bool AskYesNo(const QString& question) = 0;
  // The document's pages changed: their thumbnails in order, the page shown, and whether a page
  // taken out can be brought back. The strip shows them from two pages on.
  virtual void ShowPages(const QList<QImage>& thumbnails, int current, bool canUndo) = 0;
  // Shows `hint` over the preview from now on, redrawn with it at once; empty: no hint. Called
  // when the hint changes, not on every check.
  virtual void ShowAccessHint(const QString& hint) = 0;

  // --- Output commands: save dialogs, the wait cursor, the clipboard, printing ---
  // What the user chose in a save dialog.
  struct SaveChoice {
    QString path;   // the chosen file's full path; empty when cancelled
    int filter = 0; // the position of the filter entry chosen, among those offered
  };
  // Asks where to save: the suggested file name, the filter entries ("DOCX file (*.docx)"), the
  // extension given to a name typed without one while the first entry is chosen (a name typed
  // without one gets the extension of the entry chosen). Asks before replacing an existing file.
  virtual SaveChoice ChooseFileToSave(const QString& suggestedName, const QStringList& filters,
                                      const QString& defaultExtension) = 0;
  // Shows the wait cursor over the whole program, or the normal cursor again.
  virtual void SetWaitCursor(bool wait) = 0;
  // Whether the clipboard can take the page's text. What it holds is left as it is: it changes
  // only once the new content is ready, so that a failure keeps what the user had copied.
  virtual bool ClipboardAvailable() = 0;
  // The page as formatted text, beside its plain text on the clipboard.
  struct RichText {
    QByteArray rtf;
    QByteArray html; // UTF-8
  };
  // Replaces what the clipboard holds by `text` as plain text and, when given, `rich` beside it.
  virtual void SetClipboard(const QString& text, const std::optional<RichText>& rich) = 0;
  // Tells the user that something failed: a message box titled "Tessavo" with `text`, and
  // `reason` (when not empty) shown on request.
  virtual void ShowFailure(const QString& text, const QString& reason) = 0;
  // Prints the page picture: the Print dialog, then one sheet.
  virtual void PrintPage() = 0;

  // --- Work in the background ---
  // Shows how far the running command has come, with a control that cancels it (and calls
  // PageController::OnCancelWork); none: the command is over, the progress goes.
  virtual void ShowProgress(const std::optional<WorkProgress>& progress) = 0;
  // Tells the user for a few seconds, without asking anything, what a command did ("Text
  // copied").
  virtual void ShowConfirmation(const QString& text) = 0;
  // Shows the scanner's state beside the page ("Scanner ready"), replacing the last one.
  virtual void ShowScannerState(const QString& text) = 0;
  // Offers to join the scan with the page before it: `text` with a button named `action` that
  // joins them (as PageController::OnJoinPages does), for some seconds, after which the window
  // calls PageController::OnJoinOfferGone. An empty `text` withdraws the offer.
  virtual void ShowJoinOffer(const QString& text, const QString& action) = 0;
};

} // namespace tessavo
