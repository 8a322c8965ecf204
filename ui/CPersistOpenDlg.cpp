// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/CPersistOpenDlg.h"

#include <QFileInfo>

namespace tessavo {

CPersistOpenDlg::CPersistOpenDlg(const QString& title, const QString& filter,
                                 const QString& folder, QWidget* parent)
    : QFileDialog(parent, title) {
  setAcceptMode(QFileDialog::AcceptOpen);
  setFileMode(QFileDialog::ExistingFile);
  setNameFilter(filter);
  if (!folder.isEmpty() && QFileInfo(folder).isDir()) setDirectory(folder);
}

QString CPersistOpenDlg::ChosenFile() const {
  const QStringList files = selectedFiles();
  return files.isEmpty() ? QString() : QFileInfo(files.first()).absoluteFilePath();
}

} // namespace tessavo
