// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "base/StoredSettings.h"

#include <QWidget>

#include <array>

class QComboBox;

namespace tessavo {

class InterfaceResources;
class SettingsStore;

// One interface language as the General page offers it: its name, the same English text in every
// interface language, and its code.
struct InterfaceLanguageChoice {
  const char* name;
  int code;
};

// The General page's list, in its order.
inline constexpr std::array<InterfaceLanguageChoice, 11> kInterfaceLanguageChoices{{
    {"English", lang::kEnglish},
    {"Chinese (Simplified)", lang::kChineseSimplified},
    {"Dutch", lang::kDutch},
    {"German", lang::kGerman},
    {"French", lang::kFrench},
    {"Italian", lang::kItalian},
    {"Spanish", lang::kSpanish},
    {"Portuguese (Portugal)", lang::kPortuguese},
    {"Japanese", lang::kJapanese},
    {"Portuguese (Brazil)", lang::kBrazilian},
    {"Russian", lang::kRussian},
}};

// The settings dialog's General page: the interface language, chosen in a combo box that also
// takes typed text. It starts at the stored "Language"; a stored code outside the eleven (0, or a
// hand edit) starts with nothing chosen.
//
// Typed text that equals a language's name, ignoring case and surrounding spaces, chooses that
// language; other text is dropped, and the language chosen before stays chosen. Either happens
// when the field loses the focus or the dialog is confirmed.
class CMainSettingDialogPage1 final : public QWidget {
public:
  CMainSettingDialogPage1(SettingsStore& settings, InterfaceResources& resources,
                          QWidget* parent = nullptr);
  ~CMainSettingDialogPage1() override;

  // The position of the chosen language in kInterfaceLanguageChoices, -1 when none; typed text
  // is taken first.
  int SelectedPosition();

  // Writes the chosen language's code to "Language" (0 when none is chosen) and switches the
  // interface resources to it at once. Windows already open keep their texts.
  void SaveInterfaceLanguage();

  QComboBox* LanguageBox() const { return languages_; }

private:
  void TakeTypedText();

  SettingsStore& settings_;
  InterfaceResources& resources_;
  QComboBox* languages_;
};

} // namespace tessavo
