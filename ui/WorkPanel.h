// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QFrame>

#include <chrono>
#include <functional>

class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;

namespace tessavo {

// A band across the bottom of the preview that tells what the page's commands do: the running
// command's progress with a Cancel button, or for a few seconds what a command did. Hidden
// otherwise; it takes no room of its own and never asks anything.
class WorkPanel final : public QFrame {
public:
  // `onCancel` runs when the Cancel button is pressed.
  WorkPanel(QWidget* preview, std::function<void()> onCancel);

  // Shows `text` and `percent` (0 to 100; -1: busy, no share told) with the Cancel button, named
  // `cancelText` (empty: none, the work cannot be stopped).
  void ShowProgress(const QString& text, int percent, const QString& cancelText);
  // Shows `text` alone for `duration`, then hides; replaces a progress shown.
  void ShowConfirmation(const QString& text, std::chrono::milliseconds duration);
  // Hides the progress; a confirmation shown stays its time.
  void HideProgress();

  // What is shown, for the window's tests.
  QString Text() const;
  bool ShowsProgress() const;
  QPushButton* CancelButton() const { return cancel_; }

  static constexpr std::chrono::milliseconds kConfirmationTime{4000};

private:
  void Place();

  QLabel* text_;
  QProgressBar* bar_;
  QPushButton* cancel_;
  QTimer* hide_;
};

} // namespace tessavo
