// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "controls/CIbTabCtrl.h"
#include "ocr/engine/KovaLanguage.h"

#include <QWidget>

#include <cstdint>
#include <vector>

class QListWidget;
class QPlainTextEdit;

namespace tessavo {

class SettingsStore;
class InterfaceResources;

// The settings dialog's OCR page: the recognition languages, checked in a list of the 135
// catalogue names, with the checked names joined above it.
//
// The page names languages in the interface language stored when the dialog was opened ("Language",
// English when absent), for the whole dialog. The list stays empty until the page's tab (tab 1)
// is first chosen, and is filled once.
//
// At most eight languages can be checked, and only languages the engine can recognise together
// with those checked: the others are disabled. A language whose recognition model is not
// installed is disabled even when nothing is checked, and its tooltip names the Debian package
// that brings the model.
class COCRSettingDlgPage2 final : public QWidget, public TabPage {
public:
  // The position of this page's tab in the settings dialog.
  static constexpr int kTabIndex = 1;

  COCRSettingDlgPage2(SettingsStore& settings, const InterfaceResources& resources,
                      QWidget* parent = nullptr);
  ~COCRSettingDlgPage2() override;

  // Fills the list when the page's own tab is chosen for the first time.
  void OnTabChosen(int index) override;

  // Whether the list has been filled.
  bool Loaded() const { return loaded_; }
  // The interface language the page names languages in.
  int InterfaceLanguage() const { return interfaceLanguage_; }

  // Writes the checked languages in list order from "OCRScanLanguage0" on, then their count to
  // "OCRScanLanguageCount"; with none checked, the interface language's default language and 1.
  // Writes nothing when the list was never filled: the stored languages stay.
  void SaveLanguageList();

  QListWidget* CheckList() const { return list_; }
  QPlainTextEdit* SelectionText() const { return selection_; }

private:
  // What the page knows of each list item, by row.
  struct Row {
    std::int32_t index;       // the index the item's name stands for (the first of that name)
    KOVA::KOVA_LANGUAGE code; // its engine code
    bool modelInstalled;
  };

  void LoadLanguageList();
  void OnCheckChange();
  void UpdateLanguageAvailability();
  void UpdateSelectionText();
  bool IsChecked(int row) const;
  void SetItemEnabled(int row, bool enabled);

  SettingsStore& settings_;
  const int interfaceLanguage_;
  bool loaded_ = false;
  bool updating_ = false;
  std::vector<Row> rows_;
  QPlainTextEdit* selection_;
  QListWidget* list_;
};

} // namespace tessavo
