// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/settings/COCRSettingDlgPage1.h"

#include "app/InterfaceResources.h"
#include "app/PictureIds.h"
#include "app/StringIds.h"
#include "base/SettingsStore.h"
#include "base/StoredSettings.h"
#include "ui/settings/SettingsLook.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QRadioButton>
#include <QVBoxLayout>

namespace tessavo {
namespace {

// These are the values written to the settings, so changing them would alter the meaning of
// choices already stored.
constexpr int kGray = 0;
constexpr int kColor = 1;

// The picture at the screen's scale: the twice-as-large one on a 2x screen when there is one.
QPixmap LoadCreditPicture(const InterfaceResources& resources, qreal ratio) {
  QPixmap picture;
  // Any ratio above 1 takes the larger picture, so a 1.5x screen scales it down instead of
  // enlarging the small one. If it is absent or cannot be decoded, the normal picture is used.
  if (ratio > 1.0) {
    const QByteArray twice = resources.LoadPicture(picture_id::kCredit, 2);
    if (!twice.isEmpty() && picture.loadFromData(twice)) {
      // Marks the pixels as double density: a picture 200 pixels wide takes up 100 units in the
      // layout.
      picture.setDevicePixelRatio(2.0);
      return picture;
    }
  }
  const QByteArray once = resources.LoadPicture(picture_id::kCredit, 1);
  // A null pixmap leaves the label blank, so a missing picture does not keep the page from
  // opening.
  if (once.isEmpty() || !picture.loadFromData(once)) return QPixmap();
  return picture;
}

} // namespace

QString COCRSettingDlgPage1::AboutText(const InterfaceResources& resources) {
  return resources.LoadString(string_id::kAboutText)
      .arg(QStringLiteral(TESSAVO_VERSION), QStringLiteral(TESSAVO_YEAR));
}

COCRSettingDlgPage1::COCRSettingDlgPage1(SettingsStore& settings,
                                         const InterfaceResources& resources, QWidget* parent)
    : QWidget(parent), settings_(settings) {
  settings_look::SetUpPage(*this);

  auto* group = new QGroupBox(resources.LoadString(string_id::kScanColor), this);
  gray_ = new QRadioButton(resources.LoadString(string_id::kGray), group);
  color_ = new QRadioButton(resources.LoadString(string_id::kColor), group);
  auto* choices = new QButtonGroup(this);
  choices->addButton(gray_, kGray);
  choices->addButton(color_, kColor);
  auto* groupLayout = new QHBoxLayout(group);
  groupLayout->setContentsMargins(16, 12, 16, 14);
  groupLayout->setSpacing(28);
  groupLayout->addWidget(gray_);
  groupLayout->addWidget(color_);
  groupLayout->addStretch(1);

  const int stored = settings_.GetProfileInt(kSettingsSection, settings::kScanColor, kColor);
  (stored == kColor ? color_ : gray_)->setChecked(true);

  credit_ = new QLabel(this);
  credit_->setPixmap(LoadCreditPicture(resources, devicePixelRatioF()));
  auto* about = new QLabel(AboutText(resources), this);
  about->setWordWrap(true);
  about->setForegroundRole(QPalette::PlaceholderText);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(settings_look::kPageMargin, settings_look::kPageMargin,
                             settings_look::kPageMargin, settings_look::kPageMargin);
  layout->setSpacing(settings_look::kSpacing);
  layout->addWidget(group);
  layout->addStretch(1);
  layout->addWidget(credit_, 0, Qt::AlignLeft);
  layout->addSpacing(4);
  layout->addWidget(about);
}

COCRSettingDlgPage1::~COCRSettingDlgPage1() = default;

int COCRSettingDlgPage1::ColorChoice() const {
  return color_->isChecked() ? kColor : kGray;
}

void COCRSettingDlgPage1::SaveColor() {
  // An odd stored value is normalised here: a 7 shows as Gray and is written back as 0.
  settings_.WriteProfileInt(kSettingsSection, settings::kScanColor, ColorChoice());
}

} // namespace tessavo
