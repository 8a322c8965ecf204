// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/settings/COCRSettingDlg.h"

#include "app/InterfaceResources.h"
#include "app/StringIds.h"
#include "controls/CIbTabCtrl.h"
#include "ui/settings/CMainSettingDialogPage1.h"
#include "ui/settings/COCRSettingDlgPage1.h"
#include "ui/settings/COCRSettingDlgPage2.h"
#include "ui/settings/SettingsLook.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace tessavo {

COCRSettingDlg::COCRSettingDlg(SettingsStore& settings, InterfaceResources& resources,
                               QWidget* parent)
    : QDialog(parent) {
  setWindowTitle(resources.LoadString(string_id::kSettingCaption));
  setPalette(settings_look::DialogPalette(palette()));
  setAutoFillBackground(true);

  ok_ = new QPushButton(resources.LoadString(string_id::kOk), this);
  cancel_ = new QPushButton(resources.LoadString(string_id::kCancel), this);
  // Makes Enter press OK.
  ok_->setDefault(true);
  ok_->setStyleSheet(settings_look::ButtonStyle(true));
  cancel_->setStyleSheet(settings_look::ButtonStyle(false));
  connect(ok_, &QPushButton::clicked, this, &COCRSettingDlg::accept);
  connect(cancel_, &QPushButton::clicked, this, &COCRSettingDlg::reject);

  // The pages are the dialog's own; the tab control only shows them over its body.
  tabs_ = new CIbTabCtrl(this);
  scan_ = new COCRSettingDlgPage1(settings, resources, this);
  ocr_ = new COCRSettingDlgPage2(settings, resources, this);
  general_ = new CMainSettingDialogPage1(settings, resources, this);
  tabs_->AddTabPage(resources.LoadString(string_id::kTabScan), scan_);
  // The OCR page loads its languages only for the index kTabIndex, so its place among the tabs has
  // to agree with that constant.
  tabs_->AddTabPage(resources.LoadString(string_id::kTabOcr), ocr_);
  tabs_->AddTabPage(resources.LoadString(string_id::kTabGeneral), general_);

  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(8);
  buttons->addStretch(1);
  buttons->addWidget(ok_);
  buttons->addWidget(cancel_);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(12, 10, 12, 12);
  layout->setSpacing(12);
  layout->addWidget(tabs_, 1);
  layout->addLayout(buttons);
  // The dialog keeps the size its pages ask for, whatever the language of their texts.
  layout->setSizeConstraint(QLayout::SetFixedSize);
  // Lays the dialog out now instead of waiting for the first show.
  layout->activate();

  // The first page shows without a notification: it has nothing to load.
  tabs_->ShowTabPage(scan_);
  // The two calls chain the Tab key from the tabs to OK and then to Cancel, where the focus order
  // would otherwise follow creation: OK and Cancel were made first.
  setTabOrder(tabs_, ok_);
  setTabOrder(ok_, cancel_);
  tabs_->setFocus();
}

COCRSettingDlg::~COCRSettingDlg() = default;

void COCRSettingDlg::accept() {
  scan_->SaveColor();
  scan_->SaveClean();
  ocr_->SaveLanguageList();
  general_->SaveInterfaceLanguage();
  done(kOk);
}

void COCRSettingDlg::reject() {
  // kCancel is 2, not QDialog::Rejected (0), so callers must compare exec() with kOk rather than
  // test for non-zero, and QDialog does not emit rejected().
  done(kCancel);
}

} // namespace tessavo
