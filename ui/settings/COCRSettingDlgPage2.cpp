// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/settings/COCRSettingDlgPage2.h"

#include "app/InterfaceResources.h"
#include "app/StringIds.h"
#include "base/SettingsStore.h"
#include "base/StoredSettings.h"
#include "ocr/LanguageCatalogue.h"
#include "ocr/engine/CLngUtils.h"
#include "ui/settings/SettingsLook.h"

#include <QFontMetrics>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QScopedValueRollback>
#include <QStringList>
#include <QTextOption>
#include <QVBoxLayout>

#include <algorithm>
#include <string>

namespace tessavo {
namespace {

// Lines of checked names visible without scrolling.
constexpr int kSelectionLines = 3;

// The length is passed on because a string_view need not end in a null byte.
QString FromUtf8(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace

COCRSettingDlgPage2::COCRSettingDlgPage2(SettingsStore& settings,
                                         const InterfaceResources& resources, QWidget* parent)
    : QWidget(parent), settings_(settings),
      interfaceLanguage_(
          settings.GetProfileInt(kSettingsSection, settings::kLanguage, lang::kEnglish)),
      selection_(new QPlainTextEdit(this)), list_(new QListWidget(this)) {
  settings_look::SetUpPage(*this);
  auto* label = new QLabel(resources.LoadString(string_id::kRecognizeLanguage), this);
  label->setBuddy(list_);

  selection_->setReadOnly(true);
  selection_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  selection_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The names are joined without spaces, so a long run must break anywhere.
  selection_->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  selection_->setFocusPolicy(Qt::ClickFocus);
  const QFontMetrics metrics(selection_->font());
  selection_->setFixedHeight(kSelectionLines * metrics.lineSpacing() +
                             2 * static_cast<int>(selection_->document()->documentMargin()) +
                             2 * selection_->frameWidth());

  list_->setUniformItemSizes(true);
  list_->setSelectionMode(QAbstractItemView::SingleSelection);
  list_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  list_->setMinimumSize(300, 210);
  // A list view takes no name from its label, so a screen reader would announce a bare list.
  list_->setAccessibleName(resources.LoadString(string_id::kRecognitionLanguagesName));
  list_->setAccessibleDescription(
      resources.LoadString(string_id::kRecognitionLanguagesDescription));
  settings_look::QuietSelection(*list_);
  connect(list_, &QListWidget::itemChanged, this, [this] {
    if (!updating_) OnCheckChange();
  });

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(settings_look::kPageMargin, settings_look::kPageMargin,
                             settings_look::kPageMargin, settings_look::kPageMargin);
  layout->setSpacing(6);
  layout->addWidget(label);
  layout->addWidget(selection_);
  layout->addSpacing(2);
  layout->addWidget(list_, 1);
}

COCRSettingDlgPage2::~COCRSettingDlgPage2() = default;

void COCRSettingDlgPage2::OnTabChosen(int index) {
  // Runs at most once through here: coming back to the tab must not reload the list, as that would
  // lose checks not yet saved.
  if (index == kTabIndex && !loaded_) LoadLanguageList();
}

void COCRSettingDlgPage2::LoadLanguageList() {
  loaded_ = true;
  const RecognitionLanguageList stored = ReadRecognitionLanguages(settings_, interfaceLanguage_);
  const std::span<const std::int32_t> checked = stored.Indices();
  const LanguageNameTable table = GetLanguageNameTable(interfaceLanguage_);

  // The rollback restores the value found, not plain false. UpdateLanguageAvailability, called
  // below, sets the flag again, and on its return the flag is still true for the rest of the load.
  const QScopedValueRollback<bool> quiet(updating_, true);
  rows_.clear();
  rows_.reserve(table.size());
  for (const LanguageNameEntry& entry : table) {
    // Where two languages share a name, the name stands for the first of them: that is what a
    // check of either item stores.
    const std::int32_t index =
        FindLanguageIndexByName(entry.name, interfaceLanguage_).value_or(entry.index);
    const KOVA::KOVA_LANGUAGE code = LanguageIndexToEngineCode(index);
    // An empty name means that nothing is missing; otherwise it is the package the tool tip offers
    // to install.
    const std::string missingPackage = KOVA::CLngUtils::MissingModelPackage(code);
    rows_.push_back({index, code, missingPackage.empty()});

    auto* item = new QListWidgetItem(FromUtf8(entry.name));
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    // A stored index checks the item of that very language, not every item of its name.
    const bool isChecked = std::find(checked.begin(), checked.end(), entry.index) != checked.end();
    item->setCheckState(isChecked ? Qt::Checked : Qt::Unchecked);
    if (!missingPackage.empty())
      item->setToolTip(
          QStringLiteral("apt install %1").arg(QString::fromStdString(missingPackage)));
    list_->addItem(item);
  }
  // Called directly because the signal handler is muted during the load.
  UpdateLanguageAvailability();
  UpdateSelectionText();
}

void COCRSettingDlgPage2::OnCheckChange() {
  UpdateLanguageAvailability();
  UpdateSelectionText();
}

bool COCRSettingDlgPage2::IsChecked(int row) const {
  return list_->item(row)->checkState() == Qt::Checked;
}

void COCRSettingDlgPage2::SetItemEnabled(int row, bool enabled) {
  QListWidgetItem* item = list_->item(row);
  const Qt::ItemFlags flags = item->flags();
  const Qt::ItemFlags wanted = enabled ? flags | Qt::ItemIsEnabled : flags & ~Qt::ItemIsEnabled;
  // Setting flags makes the list emit itemChanged, so it is done only on a real change. The other
  // flags, such as checkable, are kept.
  if (wanted != flags) item->setFlags(wanted);
}

// Decides for each unchecked language whether it may join those already checked. The first pass
// collects the engine codes of the checked rows, the second tests each remaining row against them.
// As the answer depends on the whole set, all rows are gone through again after every check or
// uncheck.
void COCRSettingDlgPage2::UpdateLanguageAvailability() {
  const QScopedValueRollback<bool> quiet(updating_, true);
  const int rows = list_->count();
  std::vector<KOVA::KOVA_LANGUAGE> codes;
  codes.reserve(static_cast<std::size_t>(settings::kMaxRecognitionLanguages));
  for (int row = 0; row < rows; ++row)
    if (IsChecked(row)) codes.push_back(rows_[static_cast<std::size_t>(row)].code);
  const std::size_t checkedCount = codes.size();
  const bool full = checkedCount >= static_cast<std::size_t>(settings::kMaxRecognitionLanguages);

  for (int row = 0; row < rows; ++row) {
    if (IsChecked(row)) continue; // the user may always uncheck
    const Row& language = rows_[static_cast<std::size_t>(row)];
    bool enabled = false;
    if (full) {
      // Eight is the most the engine takes together.
    } else if (checkedCount == 0) {
      // With nothing checked there is nothing to be compatible with, so only an installed model
      // counts.
      enabled = language.modelInstalled;
    } else {
      // The candidate is added just for the test and removed again, so every row is judged against
      // the same set: with A and B checked, C is tested as A, B, C and then D as A, B, D.
      codes.push_back(language.code);
      enabled = KOVA::CLngUtils::TestCompatibility(codes) != 0;
      codes.pop_back();
    }
    SetItemEnabled(row, enabled);
  }
}

void COCRSettingDlgPage2::UpdateSelectionText() {
  QStringList names;
  // The names follow the order of the list, not the order in which they were checked.
  for (int row = 0; row < list_->count(); ++row)
    if (IsChecked(row)) names.push_back(list_->item(row)->text());
  selection_->setPlainText(names.join(QLatin1Char(',')));
}

void COCRSettingDlgPage2::SaveLanguageList() {
  // If the tab was never opened, the list is empty. Going on would take that for "nothing checked"
  // and overwrite the stored languages with the default.
  if (!loaded_) return;
  int count = 0;
  for (int row = 0; row < list_->count(); ++row) {
    if (!IsChecked(row)) continue;
    // Keys are numbered by `count`, not by row, so they have no gaps: checks in rows 2 and 5 go to
    // keys 0 and 1.
    settings_.WriteProfileInt(kSettingsSection, settings::RecognitionLanguageKey(count),
                              rows_[static_cast<std::size_t>(row)].index);
    ++count;
  }
  // At least one language is always stored: with no check left, the default for the interface
  // language takes key 0.
  if (count == 0) {
    settings_.WriteProfileInt(kSettingsSection, settings::RecognitionLanguageKey(0),
                              GetDefaultRecognitionLanguage(interfaceLanguage_));
    count = 1;
  }
  // Keys from a longer earlier list are not erased; this count tells how many of them belong to
  // the current one.
  settings_.WriteProfileInt(kSettingsSection, settings::kRecognitionLanguageCount, count);
}

} // namespace tessavo
