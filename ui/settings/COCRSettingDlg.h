// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDialog>

class QPushButton;

namespace tessavo {

class CIbTabCtrl;
class CMainSettingDialogPage1;
class COCRSettingDlgPage1;
class COCRSettingDlgPage2;
class InterfaceResources;
class SettingsStore;

// The settings dialog: scan colour (Scan), recognition languages (OCR) and interface language
// (General) on three tabs, with OK and Cancel. Its texts come from the interface resources
// current when it is built.
//
// OK stores all three pages, in that order, switches the interface resources to the chosen
// language at once and ends the dialog with kOk; texts loaded afterwards come from the new
// language. Cancel, Esc and closing the window store nothing and end it with kCancel.
//
// Both references must outlive the dialog.
class COCRSettingDlg final : public QDialog {
public:
  // What exec() returns.
  static constexpr int kOk = 1;
  static constexpr int kCancel = 2;

  COCRSettingDlg(SettingsStore& settings, InterfaceResources& resources, QWidget* parent = nullptr);
  ~COCRSettingDlg() override;

  // OK: stores the pages and ends the dialog with kOk.
  void accept() override;
  // Cancel: ends the dialog with kCancel, storing nothing.
  void reject() override;

  CIbTabCtrl& TabCtrl() const { return *tabs_; }
  COCRSettingDlgPage1& ScanPage() const { return *scan_; }
  COCRSettingDlgPage2& OcrPage() const { return *ocr_; }
  CMainSettingDialogPage1& GeneralPage() const { return *general_; }
  QPushButton* OkButton() const { return ok_; }
  QPushButton* CancelButton() const { return cancel_; }

private:
  CIbTabCtrl* tabs_;
  COCRSettingDlgPage1* scan_;
  COCRSettingDlgPage2* ocr_;
  CMainSettingDialogPage1* general_;
  QPushButton* ok_;
  QPushButton* cancel_;
};

} // namespace tessavo
