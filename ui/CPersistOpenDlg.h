// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QFileDialog>

namespace tessavo {

// The dialog that picks a picture to open as the page: one filter entry, an initial folder, and
// the full path of the chosen file.
class CPersistOpenDlg final : public QFileDialog {
public:
  // Opens in `folder` (the dialog's own choice when empty or missing).
  CPersistOpenDlg(const QString& title, const QString& filter, const QString& folder,
                  QWidget* parent = nullptr);

  // The chosen file's full path; empty when nothing was chosen.
  QString ChosenFile() const;
};

} // namespace tessavo
