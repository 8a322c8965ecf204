// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/settings/COCRSettingDlg.h"

#include "app/InterfaceResources.h"
#include "app/StringIds.h"
#include "base/SettingsStore.h"
#include "base/StoredSettings.h"
#include "controls/CIbTabCtrl.h"
#include "ocr/LanguageCatalogue.h"
#include "ocr/engine/internal/Models.h"
#include "tests/app/AppTestSupport.h"
#include "tests/support/TestSupport.h"
#include "ui/settings/CMainSettingDialogPage1.h"
#include "ui/settings/COCRSettingDlgPage1.h"
#include "ui/settings/COCRSettingDlgPage2.h"

#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTest>
#include <QTimer>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace tessavo {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Pair;
using Writes = std::vector<std::pair<std::string, int>>;

// A store that keeps a log of every write, so that a test sees exactly what the dialog stored
// and in which order. Seed() sets a value without logging it.
class RecordingStore final : public SettingsStore {
public:
  void Seed(std::string_view key, int value) {
    values_.WriteProfileInt(kSettingsSection, key, value);
  }
  const Writes& Log() const { return log_; }

  int GetProfileInt(std::string_view section, std::string_view key,
                    int defaultValue) const override {
    return values_.GetProfileInt(section, key, defaultValue);
  }
  void WriteProfileInt(std::string_view section, std::string_view key, int value) override {
    // The log keeps the key without its section, so a write to a wrong section has to fail here;
    // the log could not show it.
    EXPECT_EQ(section, kSettingsSection);
    log_.emplace_back(std::string(key), value);
    values_.WriteProfileInt(section, key, value);
  }
  std::vector<std::uint8_t> GetProfileBinary(std::string_view section,
                                             std::string_view key) const override {
    return values_.GetProfileBinary(section, key);
  }
  void WriteProfileBinary(std::string_view section, std::string_view key,
                          std::span<const std::uint8_t> bytes) override {
    // A binary value has no int to log, so it appears as -1. A test that matches the whole log
    // still notices the write.
    log_.emplace_back(std::string(key), -1);
    values_.WriteProfileBinary(section, key, bytes);
  }

private:
  // Reads are answered from here, so the dialog sees seeded values and its own earlier writes
  // alike.
  MemorySettingsStore values_;
  Writes log_;
};

// A models folder holding every recognition model the engine knows of but `missing`, as empty
// files (the dialog only looks whether a model is there), made the engine's for the object's life.
class ModelFolder {
public:
  explicit ModelFolder(const std::set<std::string>& missing = {}) {
    for (int code = 0; code <= KOVA::kLastLanguageCode; ++code) {
      const auto language =
          KOVA::internal::FindLanguageModel(static_cast<KOVA::KOVA_LANGUAGE>(code));
      if (!language) continue;
      // A language names a model of its own or is read with the model of its script, as Bosnian
      // (Cyrillic) is with "Cyrillic". The names in `missing` are therefore model names, not
      // language names.
      const std::string model =
          language->model ? language->model : KOVA::internal::ScriptModelName(language->script);
      if (!missing.contains(model)) test::WriteFile(dir_ / (model + ".traineddata"), "");
    }
    // Copied before setenv, which may invalidate the pointer getenv returned. old_ stays empty if
    // the variable was unset, which the destructor must tell apart from a variable set to an empty
    // string.
    if (const char* old = std::getenv("TESSDATA_PREFIX")) old_ = old;
    ::setenv("TESSDATA_PREFIX", dir_.Path().c_str(), 1);
  }
  // Runs before dir_ is destroyed, so the variable stops naming the folder while the folder still
  // exists. Objects may nest as long as they end in reverse order: the inner one then puts back
  // the path of the outer one.
  ~ModelFolder() {
    if (old_)
      ::setenv("TESSDATA_PREFIX", old_->c_str(), 1);
    else
      ::unsetenv("TESSDATA_PREFIX");
  }
  // A copy would restore the environment a second time, and when the first of the two ended, the
  // other would lose its folder from the variable.
  ModelFolder(const ModelFolder&) = delete;
  ModelFolder& operator=(const ModelFolder&) = delete;

private:
  test::TempDir dir_;
  std::optional<std::string> old_;
};

// One test may open several dialogs in turn. They share store_, so what was seeded or written for
// one is seen by the next, until the test assigns an empty RecordingStore. That assignment
// replaces the contents of the same object, so the store passed to a dialog keeps its address.
class SettingsDialog : public ::testing::Test {
protected:
  // resources_ takes its path from folder_, so folder_ has to be declared, and thereby
  // constructed, before it.
  SettingsDialog() : resources_(folder_.WithAllModules().Path(), QLocale(QLocale::English)) {}

  // Opens a new dialog as the main window does, under interface language `code` (loaded as
  // start-up would have loaded it); nullopt leaves "Language" absent.
  COCRSettingDlg& Open(std::optional<int> code = lang::kEnglish) {
    // With nullopt a "Language" seeded earlier in the test stays in place; for an absent value the
    // store must not have been given one.
    if (code) store_.Seed(settings::kLanguage, *code);
    resources_.LoadLanguageModule(code.value_or(lang::kEnglish));
    // The new dialog is built before the old one is destroyed. References and item pointers
    // obtained from the old dialog are dangling after this line.
    dialog_ = std::make_unique<COCRSettingDlg>(store_, resources_);
    return *dialog_;
  }

  // Seeds one key per language and then the count: {3, 2} gives OCRScanLanguage0 = 3,
  // OCRScanLanguage1 = 2 and OCRScanLanguageCount = 2. The numbers are recognition languages, not
  // interface language codes.
  void StoreLanguages(const std::vector<int>& indices) {
    for (std::size_t n = 0; n < indices.size(); ++n)
      store_.Seed(settings::RecognitionLanguageKey(static_cast<int>(n)), indices[n]);
    store_.Seed(settings::kRecognitionLanguageCount, static_cast<int>(indices.size()));
  }

  void ChooseTab(int index) { dialog_->TabCtrl().TabBar()->setCurrentIndex(index); }

  QListWidget& List() const { return *dialog_->OcrPage().CheckList(); }

  // Returns the matches in row order. There can be more than one, since some interface languages
  // give two recognition languages the same name.
  std::vector<QListWidgetItem*> ItemsNamed(const QString& name) const {
    std::vector<QListWidgetItem*> found;
    for (int row = 0; row < List().count(); ++row)
      if (List().item(row)->text() == name) found.push_back(List().item(row));
    return found;
  }

  QListWidgetItem& Item(const QString& name) const {
    const std::vector<QListWidgetItem*> found = ItemsNamed(name);
    // Throwing ends the test with the missing name in its message; callers can use the reference
    // without a check. A name must be spelled as the dialog's interface language spells it.
    if (found.empty()) throw std::runtime_error("no item " + name.toStdString());
    return *found.front();
  }

  bool Enabled(const QString& name) const { return Item(name).flags() & Qt::ItemIsEnabled; }
  bool Checked(const QString& name) const { return Item(name).checkState() == Qt::Checked; }

  // Checks or unchecks as a person can: only an enabled item.
  void Check(const QString& name, bool checked = true) {
    QListWidgetItem& item = Item(name);
    // A failed assertion leaves this helper but not the calling test, which goes on with the item
    // unchanged; later failures in the same test may just follow from this one.
    ASSERT_TRUE(item.flags() & Qt::ItemIsEnabled) << name.toStdString() << " is disabled";
    item.setCheckState(checked ? Qt::Checked : Qt::Unchecked);
  }

  QString Selection() const { return dialog_->OcrPage().SelectionText()->toPlainText(); }

  // The names of the unchecked items, enabled or not.
  std::vector<QString> Unchecked(bool enabled) const {
    std::vector<QString> names;
    for (int row = 0; row < List().count(); ++row) {
      const QListWidgetItem& item = *List().item(row);
      // `enabled` picks one of two groups: true gives the items that could still be checked, false
      // those that are barred. Checked items are in neither, so both groups and the checked items
      // add up to the whole list.
      if (item.checkState() != Qt::Checked && bool(item.flags() & Qt::ItemIsEnabled) == enabled)
        names.push_back(item.text());
    }
    return names;
  }

  // Runs the dialog modally; `act` works on it from the modal loop, as a person would.
  int Run(const std::function<void(COCRSettingDlg&)>& act) {
    COCRSettingDlg* dialog = dialog_.get();
    // exec() blocks, so the work is queued beforehand and runs once the modal loop handles events.
    // With the dialog as context object, a timer still pending when the dialog is destroyed does
    // not fire, which matters for the 30 second one below.
    QTimer::singleShot(0, dialog, [dialog, act] {
      EXPECT_EQ(QApplication::activeModalWidget(), dialog);
      act(*dialog);
    });
    // Should `act` leave the dialog open, the test fails instead of hanging.
    QTimer::singleShot(30000, dialog, [dialog] { dialog->done(-1); });
    return dialog->exec();
  }

  test::ProgramFolder folder_;
  InterfaceResources resources_;
  ModelFolder models_;
  RecordingStore store_;
  // Declared last and so destroyed first, while the store and the resources it was given still
  // exist.
  std::unique_ptr<COCRSettingDlg> dialog_;
};

// findChildren searches the whole widget tree below the page, so labels inside group boxes are
// found as well. Tests look for a text among them all and do not depend on the order of the
// labels.
std::vector<QString> LabelTexts(const QWidget& page) {
  std::vector<QString> texts;
  for (const QLabel* label : page.findChildren<QLabel*>()) texts.push_back(label->text());
  return texts;
}

TEST_F(SettingsDialog, OpensOnTheScanPageWithTheTextsOfTheInterfaceLanguage) {
  struct Texts {
    int code;
    const char* caption;
    std::vector<const char*> tabs;
    const char* ok;
    const char* cancel;
    const char* scanColor;
    const char* gray;
    const char* color;
    const char* recognizeLanguage;
    const char* systemLanguage;
    const char* languageList; // what a screen reader calls the list of recognition languages
  };
  const std::vector<Texts> cases = {
      {lang::kEnglish,
       "Setting",
       {"Scan", "OCR", "General"},
       "OK",
       "Cancel",
       "Scan Color",
       "Gray",
       "Color",
       "Recognize Language",
       "System Language",
       "Recognition languages"},
      {lang::kGerman,
       "Einstellungen",
       {"Scannen", "OCR", "Allgemein"},
       "OK",
       "Abbrechen",
       "Scanfarbe",
       "Graustufen",
       "Farbe",
       "Erkennungssprache",
       "Systemsprache",
       "Erkennungssprachen"},
      {lang::kRussian,
       "Настройки",
       {"Сканирование", "OCR", "Общие"},
       "ОК",
       "Отмена",
       "Цвет сканирования",
       "Оттенки серого",
       "Цветной",
       "Язык распознавания",
       "Язык системы",
       "Языки распознавания"},
  };
  for (const Texts& c : cases) {
    SCOPED_TRACE(c.caption);
    COCRSettingDlg& dialog = Open(c.code);
    EXPECT_EQ(dialog.windowTitle(), QString::fromUtf8(c.caption));
    ASSERT_EQ(dialog.TabCtrl().TabCount(), 3);
    for (int tab = 0; tab < 3; ++tab)
      EXPECT_EQ(dialog.TabCtrl().TabBar()->tabText(tab),
                QString::fromUtf8(c.tabs[static_cast<std::size_t>(tab)]));
    EXPECT_EQ(dialog.OkButton()->text(), QString::fromUtf8(c.ok));
    EXPECT_EQ(dialog.CancelButton()->text(), QString::fromUtf8(c.cancel));
    EXPECT_EQ(dialog.ScanPage().findChild<QGroupBox*>()->title(), QString::fromUtf8(c.scanColor));
    EXPECT_EQ(dialog.ScanPage().GrayButton()->text(), QString::fromUtf8(c.gray));
    EXPECT_EQ(dialog.ScanPage().ColorButton()->text(), QString::fromUtf8(c.color));
    EXPECT_THAT(LabelTexts(dialog.OcrPage()),
                ::testing::Contains(QString::fromUtf8(c.recognizeLanguage)));
    EXPECT_THAT(LabelTexts(dialog.GeneralPage()),
                ::testing::Contains(QString::fromUtf8(c.systemLanguage)));
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(&List());
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->text(QAccessible::Name), QString::fromUtf8(c.languageList));
    EXPECT_FALSE(list->text(QAccessible::Description).isEmpty());

    // Only the Scan page shows, over the tab control's body; the OCR list waits for its tab.
    EXPECT_TRUE(dialog.ScanPage().isVisibleTo(&dialog));
    EXPECT_FALSE(dialog.OcrPage().isVisibleTo(&dialog));
    EXPECT_FALSE(dialog.GeneralPage().isVisibleTo(&dialog));
    EXPECT_EQ(dialog.ScanPage().geometry(),
              dialog.TabCtrl().PageRect().translated(dialog.TabCtrl().pos()));
    EXPECT_EQ(dialog.TabCtrl().CurrentIndex(), 0);
    EXPECT_FALSE(dialog.OcrPage().Loaded());
    EXPECT_EQ(List().count(), 0);
  }
}

TEST_F(SettingsDialog, ScanPageShowsTheCreditAndTheProgram) {
  COCRSettingDlg& dialog = Open();
  const QPixmap credit = dialog.ScanPage().Credit()->pixmap();
  ASSERT_FALSE(credit.isNull());
  EXPECT_EQ(credit.deviceIndependentSize().toSize(), QSize(100, 72));
  const QString about = COCRSettingDlgPage1::AboutText(resources_);
  EXPECT_TRUE(about.startsWith(QStringLiteral("Tessavo "))) << about.toStdString();
  EXPECT_TRUE(about.contains(QStringLiteral("Tesseract OCR"))) << about.toStdString();
  EXPECT_THAT(LabelTexts(dialog.ScanPage()), ::testing::Contains(about));
}

TEST_F(SettingsDialog, ScanPageShowsTheStoredColourAndOkStoresTheChoice) {
  // The store is not emptied between the cases, so the one without a stored value has to come
  // first; after it "OCRScanColor" is set for good.
  struct Case {
    std::optional<int> stored;
    bool colorShown;
  };
  // A hand-edited value is grey, as everywhere else.
  for (const Case& c : std::vector<Case>{{std::nullopt, true}, {1, true}, {0, false}, {7, false}}) {
    SCOPED_TRACE(c.stored.value_or(-1));
    if (c.stored) store_.Seed(settings::kScanColor, *c.stored);
    COCRSettingDlg& dialog = Open();
    EXPECT_EQ(dialog.ScanPage().ColorButton()->isChecked(), c.colorShown);
    EXPECT_EQ(dialog.ScanPage().GrayButton()->isChecked(), !c.colorShown);
    EXPECT_EQ(dialog.ScanPage().ColorChoice(), c.colorShown ? 1 : 0);
  }
  // The user turns the stored colour to grey.
  store_ = RecordingStore();
  // With the store empty again the dialog starts on colour, so the click on grey is a real change.
  COCRSettingDlg& dialog = Open();
  dialog.ScanPage().GrayButton()->click();
  EXPECT_EQ(Run([](COCRSettingDlg& d) { QTest::mouseClick(d.OkButton(), Qt::LeftButton); }),
            COCRSettingDlg::kOk);
  // The default of -1 tells a missing value from a stored grey, which is 0.
  EXPECT_EQ(store_.GetProfileInt(kSettingsSection, settings::kScanColor, -1), 0);
}

TEST_F(SettingsDialog, OcrListIsLoadedOnceWhenItsTabIsFirstChosen) {
  StoreLanguages({3, 2}); // French, German
  Open();
  ChooseTab(1);
  ASSERT_TRUE(dialog_->OcrPage().Loaded());
  EXPECT_TRUE(dialog_->OcrPage().isVisibleTo(dialog_.get()));
  EXPECT_FALSE(dialog_->ScanPage().isVisibleTo(dialog_.get()));
  // The 135 names of the interface language, in table order, the stored ones checked.
  const LanguageNameTable table = GetLanguageNameTable(lang::kEnglish);
  // Stops the test on a mismatch, since the loop below would otherwise ask for rows that do not
  // exist and get null pointers.
  ASSERT_EQ(List().count(), static_cast<int>(table.size()));
  for (std::size_t row = 0; row < table.size(); ++row)
    EXPECT_EQ(List().item(static_cast<int>(row))->text().toStdString(), table[row].name);
  EXPECT_EQ(Selection(), QStringLiteral("French,German"));
  // Two Latin-script languages with all models present bar nothing: the limit of eight is not
  // reached and no second script is involved.
  EXPECT_THAT(Unchecked(false), IsEmpty());

  // The page keeps its list, checks and states when its tab is chosen again.
  Check(QStringLiteral("Italian"));
  // Leaving and returning must not fill the list again. A reload would double the 135 rows or,
  // read from the store, lose the check on Italian, which has not been saved.
  ChooseTab(0);
  ChooseTab(1);
  EXPECT_EQ(List().count(), 135);
  EXPECT_TRUE(Checked(QStringLiteral("Italian")));
  EXPECT_EQ(Selection(), QStringLiteral("French,German,Italian"));
}

TEST_F(SettingsDialog, CheckedNamesShowInListOrderJoinedByCommas) {
  Open();
  ChooseTab(1);
  EXPECT_EQ(Selection(), QStringLiteral("English (USA)")); // nothing stored: the default
  // The checks are set in the order French, English, German, so the expected text shows that it is
  // built from the rows and not from the sequence of clicks.
  Check(QStringLiteral("English (USA)"), false);
  EXPECT_EQ(Selection(), QString());
  Check(QStringLiteral("French"));
  Check(QStringLiteral("English (USA)"));
  Check(QStringLiteral("German"));
  EXPECT_EQ(Selection(), QStringLiteral("English (USA),French,German"));
}

TEST_F(SettingsDialog, TheEighthCheckDisablesTheRestUntilOneIsUnchecked) {
  // Japanese among them: once there is room again, only what goes with Japanese comes back.
  StoreLanguages({37, 3, 2, 5, 4, 7, 8});
  Open();
  ChooseTab(1);
  // Seven are checked, so there is room for one more. Dutch can take it; Russian cannot, as
  // Cyrillic does not go with the Japanese already checked.
  EXPECT_TRUE(Enabled(QStringLiteral("Dutch")));
  EXPECT_FALSE(Enabled(QStringLiteral("Russian")));

  Check(QStringLiteral("Dutch"));
  EXPECT_THAT(Unchecked(true), IsEmpty());
  // 135 languages less the eight checked ones.
  EXPECT_EQ(Unchecked(false).size(), 127u);
  // Checked items stay enabled, so any of the eight can be unchecked.
  for (const char* name : {"Japanese", "French", "Dutch"})
    EXPECT_TRUE(Enabled(QString::fromUtf8(name))) << name;

  // Seven remain, Japanese among them. The limit is lifted, but the script rule still applies, so
  // the states must be worked out afresh and not simply all switched on.
  Check(QStringLiteral("Swedish"), false);
  EXPECT_TRUE(Enabled(QStringLiteral("Swedish")));
  EXPECT_TRUE(Enabled(QStringLiteral("Finnish")));
  EXPECT_TRUE(Enabled(QStringLiteral("Numeric")));
  EXPECT_FALSE(Enabled(QStringLiteral("Russian")));
  EXPECT_FALSE(Enabled(QStringLiteral("Chinese (Simplified)")));
}

TEST_F(SettingsDialog, WithNothingCheckedEveryLanguageIsEnabled) {
  // A stored pair that breaks the script rule is still shown checked, and both items stay enabled;
  // otherwise Check() could not uncheck them and the user could not get out of this state.
  StoreLanguages({37, 32}); // Japanese and Russian cannot go together, but were stored so
  Open();
  ChooseTab(1);
  EXPECT_FALSE(Enabled(QStringLiteral("Greek")));
  Check(QStringLiteral("Japanese"), false);
  Check(QStringLiteral("Russian"), false);
  EXPECT_THAT(Unchecked(false), IsEmpty());
  EXPECT_EQ(Unchecked(true).size(), 135u);
}

TEST_F(SettingsDialog, OneCheckDisablesWhatCannotBeRecognisedWithIt) {
  struct Case {
    const char* checked;
    std::vector<const char*> enabled;
    std::vector<const char*> disabled;
  };
  const std::vector<Case> cases = {
      // One script besides Latin: Japanese and Cyrillic, Chinese, Greek or Arabic exclude each
      // other. Languages without an engine language of their own go to the engine like others.
      {"Japanese",
       {"French", "English (UK)", "Numeric", "Russian-English", "Greek-English", "Aymara"},
       {"Russian", "Chinese (Simplified)", "Greek", "Arabic", "Korean"}},
      {"Russian",
       {"Bulgarian", "Bosnian (Cyrillic)", "Kazakh", "German", "Russian-English"},
       {"Japanese", "Greek", "Hebrew", "Farsi"}},
      {"German", {"Russian", "Japanese", "Chinese (Traditional)", "Latin"}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.checked);
    // These dialogs are not accepted, so nothing is stored and each case starts again from the
    // default, English (USA). That is unchecked first to let the one language under test decide
    // the states alone.
    Open();
    ChooseTab(1);
    Check(QStringLiteral("English (USA)"), false);
    Check(QString::fromUtf8(c.checked));
    for (const char* name : c.enabled) EXPECT_TRUE(Enabled(QString::fromUtf8(name))) << name;
    for (const char* name : c.disabled) EXPECT_FALSE(Enabled(QString::fromUtf8(name))) << name;
  }
}

TEST_F(SettingsDialog, ALanguageWithoutItsModelIsDisabledAndNamesItsPackage) {
  // Takes over from the fixture's complete folder until the end of the test body, when it gives
  // the variable back. It has to exist before the dialog looks for models.
  ModelFolder models({"spa", "Cyrillic"});
  Open();
  ChooseTab(1);
  Check(QStringLiteral("English (USA)"), false);
  // Even with nothing checked.
  EXPECT_FALSE(Enabled(QStringLiteral("Spanish")));
  EXPECT_FALSE(Enabled(QStringLiteral("Mexican"))); // read with the Spanish model
  // This language is read with the script model, which is missing, whereas Russian below stays
  // enabled: the missing script model does not bar all Cyrillic languages.
  EXPECT_FALSE(Enabled(QStringLiteral("Bosnian (Cyrillic)")));
  EXPECT_TRUE(Enabled(QStringLiteral("Russian")));
  // The tool tip gives the command that installs the model. A script model has its own package
  // naming: "Cyrillic" becomes script-cyrl, while a language model keeps its name.
  EXPECT_EQ(Item(QStringLiteral("Spanish")).toolTip(),
            QStringLiteral("apt install tesseract-ocr-spa"));
  EXPECT_EQ(Item(QStringLiteral("Bosnian (Cyrillic)")).toolTip(),
            QStringLiteral("apt install tesseract-ocr-script-cyrl"));
  EXPECT_EQ(Item(QStringLiteral("Russian")).toolTip(), QString());
  // Checking an item works the states out again; that must not bring Spanish back, although it
  // would go with French.
  Check(QStringLiteral("French"));
  EXPECT_FALSE(Enabled(QStringLiteral("Spanish")));
  EXPECT_TRUE(Enabled(QStringLiteral("German")));
}

TEST_F(SettingsDialog, ANameSharedByTwoLanguagesStandsForTheFirst) {
  // Under the Japanese interface "ロシア語" names Russian (32) and Byelorussian (33): the stored
  // Russian checks only its own item.
  StoreLanguages({32});
  Open(lang::kJapanese);
  ChooseTab(1);
  const std::vector<QListWidgetItem*> russian = ItemsNamed(QStringLiteral("ロシア語"));
  ASSERT_EQ(russian.size(), 2u);
  EXPECT_EQ(russian[0]->checkState(), Qt::Checked);
  EXPECT_EQ(russian[1]->checkState(), Qt::Unchecked);
  // The name appears once, which shows that the second item of that name was not counted as
  // checked too.
  EXPECT_EQ(Selection(), QStringLiteral("ロシア語"));

  // Under the Chinese interface "挪威语" names Nynorsk (50) and Norwegian (9): checking either
  // stores Nynorsk.
  store_ = RecordingStore();
  StoreLanguages({1});
  Open(lang::kChineseSimplified);
  ChooseTab(1);
  const std::vector<QListWidgetItem*> norwegian = ItemsNamed(QStringLiteral("挪威语"));
  ASSERT_EQ(norwegian.size(), 2u);
  // Sets the states directly instead of through Check(), which would refuse a disabled item. The
  // seeded language goes as well, so the single check that follows is the whole selection.
  for (int row = 0; row < List().count(); ++row) List().item(row)->setCheckState(Qt::Unchecked);
  norwegian[1]->setCheckState(Qt::Checked);
  dialog_->accept();
  // A superset match, as accept() also writes the colour and the interface language, which do not
  // matter here. The second item is Norwegian (9), yet 50 is stored because the name is looked up
  // again and its first entry wins.
  EXPECT_THAT(store_.Log(), ::testing::IsSupersetOf(
                                {Pair("OCRScanLanguage0", 50), Pair("OCRScanLanguageCount", 1)}));
}

TEST_F(SettingsDialog, GeneralPageStartsAtTheStoredLanguage) {
  struct Case {
    std::optional<int> stored;
    int position;
  };
  // Pairs of interface language code and position in the box, for example 9 (English) at 0 and 7
  // (German) at 3. An absent value, 0, and a code the box does not offer, such as 3, give -1, that
  // is no choice.
  const std::vector<Case> cases = {{std::nullopt, -1},    {0, -1},  {9, 0}, {4, 1}, {7, 3},
                                   {lang::kBrazilian, 9}, {25, 10}, {3, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored.value_or(-1));
    store_ = RecordingStore();
    COCRSettingDlg& dialog = Open(c.stored);
    QComboBox& box = *dialog.GeneralPage().LanguageBox();
    ASSERT_EQ(box.count(), 11);
    EXPECT_EQ(box.currentIndex(), c.position);
    // The box is editable, so it could show text without an entry being current; without a choice
    // it must be blank.
    EXPECT_EQ(box.currentText(), c.position < 0 ? QString() : box.itemText(c.position));
  }
  QComboBox& box = *dialog_->GeneralPage().LanguageBox();
  for (std::size_t i = 0; i < kInterfaceLanguageChoices.size(); ++i)
    EXPECT_EQ(box.itemText(static_cast<int>(i)),
              QString::fromUtf8(kInterfaceLanguageChoices[i].name));
}

TEST_F(SettingsDialog, TypedTextChoosesOnlyALanguageItNames) {
  struct Case {
    int stored;
    const char* typed;
    int saved;
  };
  // Case and surrounding blanks are ignored when the text is matched. Text that names no language,
  // empty text included, leaves the stored value as it was, even if that is kNone.
  const std::vector<Case> cases = {
      {lang::kEnglish, "german", lang::kGerman},
      {lang::kEnglish, "  PORTUGUESE (BRAZIL) ", lang::kBrazilian},
      {lang::kGerman, "Klingon", lang::kGerman},
      {lang::kGerman, "", lang::kGerman},
      {lang::kNone, "Klingon", lang::kNone},
      {lang::kNone, "russian", lang::kRussian},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    store_ = RecordingStore();
    COCRSettingDlg& dialog = Open(c.stored);
    QComboBox& box = *dialog.GeneralPage().LanguageBox();
    box.lineEdit()->setText(QString::fromUtf8(c.typed));
    dialog.accept();
    // kNone is stored as 0, so the default of -1 shows a value that was not written at all.
    EXPECT_EQ(store_.GetProfileInt(kSettingsSection, settings::kLanguage, -1), c.saved);
    // The field shows what was taken.
    const int position = box.currentIndex();
    // Unmatched text must not stay in the field: it goes back to the current entry, or to blank if
    // there is none.
    EXPECT_EQ(box.currentText(), position < 0 ? QString() : box.itemText(position));
  }
}

TEST_F(SettingsDialog, OkStoresThePagesInOrderAndSwitchesTheInterfaceLanguage) {
  store_.Seed(settings::kScanColor, 1);
  StoreLanguages({3, 2});
  Open();
  const int result = Run([this](COCRSettingDlg& dialog) {
    dialog.ScanPage().GrayButton()->click();
    ChooseTab(1);
    Check(QStringLiteral("French"), false);
    Check(QStringLiteral("Spanish"));
    Check(QStringLiteral("English (USA)"));
    ChooseTab(2);
    dialog.GeneralPage().LanguageBox()->setCurrentIndex(3); // German
    QTest::mouseClick(dialog.OkButton(), Qt::LeftButton);
  });
  EXPECT_EQ(result, COCRSettingDlg::kOk);
  // French (3) was unchecked, leaving German (2); Spanish (4) and English (USA) (1) were added.
  // They are written in list order as 1, 2, 4, followed by their count. The match is exact, so an
  // additional or reordered write fails.
  EXPECT_THAT(store_.Log(), ElementsAre(Pair("OCRScanColor", 0), Pair("OCRScanLanguage0", 1),
                                        Pair("OCRScanLanguage1", 2), Pair("OCRScanLanguage2", 4),
                                        Pair("OCRScanLanguageCount", 3), Pair("Language", 7)));
  // Texts loaded from now on are German.
  EXPECT_TRUE(resources_.LanguageModulePath().endsWith(QStringLiteral("LangGer.rcc")));
  EXPECT_EQ(resources_.LoadString(string_id::kSettingCaption), QStringLiteral("Einstellungen"));
}

TEST_F(SettingsDialog, OkStoresTheDefaultLanguageWhenNoneIsChecked) {
  StoreLanguages({3, 2});
  Open(lang::kGerman);
  ChooseTab(1);
  Check(QStringLiteral("Deutsch"), false);
  Check(QStringLiteral("Französisch"), false);
  dialog_->accept();
  // The default follows the interface language: under German it is German (2), where the English
  // interface starts with English (USA). The colour is written as 1 although none was stored,
  // because OK saves what the page shows.
  EXPECT_THAT(store_.Log(), ElementsAre(Pair("OCRScanColor", 1), Pair("OCRScanLanguage0", 2),
                                        Pair("OCRScanLanguageCount", 1), Pair("Language", 7)));
}

TEST_F(SettingsDialog, OkWithoutTheOcrTabKeepsTheStoredLanguages) {
  StoreLanguages({3, 2});
  Open();
  ChooseTab(2);
  dialog_->accept();
  // The list was not loaded, so it has no checks to save. Writing it anyway would replace French
  // and German by the default; the log must hold no language keys.
  EXPECT_THAT(store_.Log(), ElementsAre(Pair("OCRScanColor", 1), Pair("Language", 9)));
  EXPECT_EQ(dialog_->result(), COCRSettingDlg::kOk);
}

TEST_F(SettingsDialog, NoInterfaceLanguageIsStoredAsNoneAndServedInEnglish) {
  Open(lang::kNone);
  // Loads German behind the dialog's back, so that finding the English module afterwards proves
  // that accept() loaded it.
  resources_.LoadLanguageModule(lang::kGerman);
  dialog_->accept();
  EXPECT_THAT(store_.Log(), ElementsAre(Pair("OCRScanColor", 1), Pair("Language", 0)));
  EXPECT_TRUE(resources_.LanguageModulePath().endsWith(QStringLiteral("LangEng.rcc")));
}

TEST_F(SettingsDialog, EveryOtherWayOutStoresNothing) {
  struct Way {
    const char* name;
    std::function<void(COCRSettingDlg&)> act;
  };
  const std::vector<Way> ways = {
      {"Cancel", [](COCRSettingDlg& d) { QTest::mouseClick(d.CancelButton(), Qt::LeftButton); }},
      {"Esc", [](COCRSettingDlg& d) { QTest::keyClick(&d, Qt::Key_Escape); }},
      {"close", [](COCRSettingDlg& d) { d.close(); }},
  };
  for (const Way& way : ways) {
    SCOPED_TRACE(way.name);
    Open();
    // The changes on all three pages are made before leaving, so a page that stored its choice at
    // once, without waiting for OK, would show up in the log.
    const int result = Run([&](COCRSettingDlg& dialog) {
      dialog.ScanPage().GrayButton()->click();
      ChooseTab(1);
      Check(QStringLiteral("German"));
      dialog.GeneralPage().LanguageBox()->setCurrentIndex(3);
      way.act(dialog);
    });
    EXPECT_EQ(result, COCRSettingDlg::kCancel);
    EXPECT_THAT(store_.Log(), IsEmpty());
    // The interface language must not have been switched either, although German was chosen in the
    // box.
    EXPECT_EQ(resources_.LoadString(string_id::kSettingCaption), QStringLiteral("Setting"));
  }
  // Enter is OK.
  Open();
  EXPECT_EQ(Run([](COCRSettingDlg& d) { QTest::keyClick(&d, Qt::Key_Return); }),
            COCRSettingDlg::kOk);
  // Tells Enter from the other ways: this dialog was left untouched, yet colour and interface
  // language are written.
  EXPECT_THAT(store_.Log(), ElementsAre(Pair("OCRScanColor", 1), Pair("Language", 9)));
}

TEST_F(SettingsDialog, AnotherInterfaceLanguageDoesNotRenameTheOcrPage) {
  Open();
  dialog_->GeneralPage().LanguageBox()->setCurrentIndex(3); // German
  ChooseTab(1);
  // A choice in the box takes effect on OK. Until then the page, though loaded after the choice,
  // keeps the language the dialog was opened in, and so do the names used below.
  EXPECT_EQ(dialog_->OcrPage().InterfaceLanguage(), lang::kEnglish);
  Check(QStringLiteral("English (USA)"), false);
  Check(QStringLiteral("German"));
  EXPECT_EQ(Selection(), QStringLiteral("German"));
  dialog_->accept();
  // German appears under both of its numbers: 2 as recognition language and 7 as interface
  // language.
  EXPECT_THAT(store_.Log(), ElementsAre(Pair("OCRScanColor", 1), Pair("OCRScanLanguage0", 2),
                                        Pair("OCRScanLanguageCount", 1), Pair("Language", 7)));
}

} // namespace
} // namespace tessavo
