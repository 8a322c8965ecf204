// SPDX-License-Identifier: GPL-3.0-or-later
// The main page's side of the output commands: the save dialog, the wait cursor, the clipboard
// and the messages of failures.
#include "ui/COCRPageDlg.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QMimeData>
#include <QStandardPaths>

#include <algorithm>

namespace tessavo {
namespace {

// The rich-text types other programs on the desktop paste from.
constexpr const char* kRichTextTypes[] = {"text/rtf", "text/richtext", "application/rtf"};

} // namespace

PageUi::SaveChoice COCRPageDlg::ChooseFileToSave(const QString& suggestedName,
                                                 const QStringList& filters,
                                                 const QString& defaultExtension) {
  if (saveFolder_.isEmpty() || !QFileInfo(saveFolder_).isDir())
    saveFolder_ = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  if (!QFileInfo(saveFolder_).isDir()) saveFolder_ = QDir::homePath();
  QFileDialog dialog(this);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setNameFilters(filters);
  dialog.setDefaultSuffix(defaultExtension);
  // A name typed without an extension gets the chosen type's, before the dialog asks about
  // replacing a file of that name.
  connect(&dialog, &QFileDialog::filterSelected, &dialog,
          [&dialog, defaultExtension](const QString& filter) {
            const QString extension = PageController::FilterExtension(filter);
            dialog.setDefaultSuffix(extension.isEmpty() ? defaultExtension : extension);
          });
  // Replacing an existing file is confirmed: Qt asks unless told not to.
  dialog.setDirectory(saveFolder_);
  dialog.selectFile(suggestedName);
  if (dialog.exec() != QDialog::Accepted) return {};
  const QStringList chosen = dialog.selectedFiles();
  if (chosen.isEmpty()) return {};
  saveFolder_ = QFileInfo(chosen.first()).absolutePath();
  const qsizetype filter = filters.indexOf(dialog.selectedNameFilter());
  return {chosen.first(), static_cast<int>(std::max<qsizetype>(filter, 0))};
}

void COCRPageDlg::SetWaitCursor(bool wait) {
  // The busy arrow, not the hourglass: while a command works in the background the window still
  // takes clicks (Cancel, moving it).
  if (wait) {
    QApplication::setOverrideCursor(Qt::BusyCursor);
  } else {
    QApplication::restoreOverrideCursor();
  }
}

bool COCRPageDlg::ClipboardAvailable() {
  return QGuiApplication::clipboard() != nullptr;
}

void COCRPageDlg::SetClipboard(const QString& text, const std::optional<RichText>& rich) {
  QClipboard* clipboard = QGuiApplication::clipboard();
  if (clipboard == nullptr) return;
  auto* content = new QMimeData;
  if (rich) {
    for (const char* type : kRichTextTypes) content->setData(QLatin1String(type), rich->rtf);
    // As bytes: the document names its own charset, which is how readers of text/html decode it.
    content->setData(QStringLiteral("text/html"), rich->html);
  }
  content->setText(text);
  clipboard->setMimeData(content); // the clipboard owns it
}

void COCRPageDlg::ShowFailure(const QString& text, const QString& reason) {
  QMessageBox box(QMessageBox::Warning, QStringLiteral("Tessavo"), text, QMessageBox::Ok, this);
  if (!reason.isEmpty()) box.setDetailedText(reason);
  box.exec();
}

} // namespace tessavo
