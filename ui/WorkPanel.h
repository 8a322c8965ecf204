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
// command's progress with a Cancel button, for a few seconds what a command did, or for some
// seconds an offer with a button that takes it up. Hidden otherwise; it takes no room of its
// own and never waits for an answer.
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
  // What an offer's button does (`accept`), and who is told when an offer goes unanswered: its
  // time up, or replaced by a progress or a confirmation (`gone`).
  void SetOfferActions(std::function<void()> accept, std::function<void()> gone);
  // Shows `text` with a button named `action` (its tooltip names `keys` too) for `duration`.
  void ShowOffer(const QString& text, const QString& action, const QString& keys,
                 std::chrono::milliseconds duration);
  // Takes an offer shown away, without telling anyone.
  void HideOffer();

  // What is shown, for the window's tests.
  QString Text() const;
  bool ShowsProgress() const;
  QPushButton* CancelButton() const { return cancel_; }
  bool ShowsOffer() const { return offering_ && !isHidden(); }
  QPushButton* OfferButton() const { return action_; }

  static constexpr std::chrono::milliseconds kConfirmationTime{4000};
  // Long enough to read the offer and reach for the button; a user who goes on meanwhile
  // withdraws it.
  static constexpr std::chrono::milliseconds kOfferTime{10000};

private:
  void Place();
  // An offer shown is replaced or timed out: it goes, and `gone` is told.
  void EndOffer();

  QLabel* text_;
  QProgressBar* bar_;
  QPushButton* cancel_;
  QPushButton* action_;
  QTimer* hide_;
  bool offering_ = false;
  std::function<void()> accept_;
  std::function<void()> gone_;
};

} // namespace tessavo
