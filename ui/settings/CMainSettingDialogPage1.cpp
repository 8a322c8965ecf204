// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/settings/CMainSettingDialogPage1.h"

#include "app/InterfaceResources.h"
#include "app/StringIds.h"
#include "base/SettingsStore.h"
#include "ui/settings/SettingsLook.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace tessavo {
namespace {

// The -1 for an unknown code is also what QComboBox takes as "no current item", so the result can
// be passed on unchecked.
int PositionOfCode(int code) {
  for (std::size_t i = 0; i < kInterfaceLanguageChoices.size(); ++i)
    if (kInterfaceLanguageChoices[i].code == code) return static_cast<int>(i);
  return -1;
}

} // namespace

CMainSettingDialogPage1::CMainSettingDialogPage1(SettingsStore& settings,
                                                 InterfaceResources& resources, QWidget* parent)
    : QWidget(parent), settings_(settings), resources_(resources), languages_(new QComboBox(this)) {
  settings_look::SetUpPage(*this);
  auto* label = new QLabel(resources_.LoadString(string_id::kSystemLanguage), this);
  label->setBuddy(languages_);

  // Has to come before the connect below: lineEdit() is null while the box is not editable.
  languages_->setEditable(true);
  // Without this, Enter would append typed text as a new item, and its index would have no
  // counterpart in the choices array.
  languages_->setInsertPolicy(QComboBox::NoInsert);
  languages_->setMaxVisibleItems(static_cast<int>(kInterfaceLanguageChoices.size()));
  languages_->setMinimumWidth(240);
  for (const InterfaceLanguageChoice& choice : kInterfaceLanguageChoices)
    languages_->addItem(QString::fromUtf8(choice.name));
  // A code without a place in the list (0 = none chosen yet) shows an empty field.
  languages_->setCurrentIndex(
      PositionOfCode(settings_.GetProfileInt(kSettingsSection, settings::kLanguage, lang::kNone)));
  connect(languages_->lineEdit(), &QLineEdit::editingFinished, this,
          &CMainSettingDialogPage1::TakeTypedText);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(settings_look::kPageMargin, settings_look::kPageMargin,
                             settings_look::kPageMargin, settings_look::kPageMargin);
  layout->setSpacing(6);
  layout->addWidget(label);
  layout->addWidget(languages_, 0, Qt::AlignLeft);
  layout->addStretch(1);
}

CMainSettingDialogPage1::~CMainSettingDialogPage1() = default;

void CMainSettingDialogPage1::TakeTypedText() {
  const QString typed = languages_->currentText().trimmed();
  for (int i = 0; i < languages_->count(); ++i) {
    if (typed.compare(languages_->itemText(i), Qt::CaseInsensitive) == 0) {
      languages_->setCurrentIndex(i);
      // Replaces what was typed by the item's own spelling: " german " becomes "German".
      languages_->setEditText(languages_->itemText(i));
      return;
    }
  }
  // Emptying the field does not clear the choice: empty text matches no name, so the name chosen
  // before comes back.
  const int kept = languages_->currentIndex();
  languages_->setEditText(kept >= 0 ? languages_->itemText(kept) : QString());
}

int CMainSettingDialogPage1::SelectedPosition() {
  // Taken here as well, so that a save does not depend on the field having lost the focus first.
  TakeTypedText();
  return languages_->currentIndex();
}

void CMainSettingDialogPage1::SaveInterfaceLanguage() {
  const int position = SelectedPosition();
  const int code = position >= 0
                       ? kInterfaceLanguageChoices[static_cast<std::size_t>(position)].code
                       : lang::kNone;
  // With "German" chosen, position 3 gives lang::kGerman; the same code is stored and loaded, so
  // the setting and the running interface agree.
  settings_.WriteProfileInt(kSettingsSection, settings::kLanguage, code);
  resources_.LoadLanguageModule(code);
}

} // namespace tessavo
