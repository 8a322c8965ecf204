#include "app/InterfaceLanguage.h"
#include "app/InterfaceResources.h"
#include "app/StringIds.h"
#include "tests/app/AppTestSupport.h"

#include <QFileInfo>
#include <QSet>

#include <gtest/gtest.h>

namespace tessavo {
namespace {

using test::ProgramFolder;
namespace id = string_id;

constexpr int kTooltips[] = {
    id::kRotateRight,     id::kRecognize, id::kSaveOcrContent, id::kSaveImage,  id::kPasteText,
    id::kPasteOcrContent, id::kPdf,       id::kSetting,        id::kRotateLeft, id::kFlip,
    id::kMirror,          id::kDownload,  id::kTrim,           id::kPrintImage};

// The built modules, each loaded by its code from a copy of the program folder.
class LanguageModulesTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    folder_ = new ProgramFolder();
    folder_->WithAllModules();
  }
  static void TearDownTestSuite() {
    delete folder_;
    folder_ = nullptr;
  }
  static ProgramFolder* folder_;
};
ProgramFolder* LanguageModulesTest::folder_ = nullptr;

TEST_F(LanguageModulesTest, EachCodeLoadsItsOwnLanguage) {
  // The settings dialog's caption tells the eleven languages apart, Portugal from Brazil too.
  const struct {
    int code;
    const char* module;
    const char* setting;
  } cases[] = {
      {9, "LangEng.rcc", "Setting"},
      {4, "LangzhCN.rcc", "设置"},
      {7, "LangGer.rcc", "Einstellungen"},
      {10, "LangSpanish.rcc", "Configuración"},
      {12, "LangFrench.rcc", "Paramètres"},
      {16, "LangItalian.rcc", "Impostazioni"},
      {17, "LangJapanese.rcc", "設定"},
      {19, "LangDutch.rcc", "Instellingen"},
      {22, "LangPortuguese.rcc", "Definições"},
      {25, "LangRussian.rcc", "Настройки"},
      {-999, "LangBrazilian.rcc", "Configurações"},
  };
  InterfaceResources resources(folder_->Path(), QLocale::c());
  for (const auto& c : cases) {
    ASSERT_TRUE(resources.LoadLanguageModule(c.code)) << c.module;
    EXPECT_EQ(QFileInfo(resources.LanguageModulePath()).fileName(), QString::fromLatin1(c.module));
    EXPECT_EQ(resources.LoadString(id::kSettingCaption), QString::fromUtf8(c.setting)) << c.module;
  }
}

TEST_F(LanguageModulesTest, EveryModuleHoldsEveryStringWithTheFileFormatsIntact) {
  InterfaceResources resources(folder_->Path(), QLocale::c());
  for (const int code : {9, 4, 7, 10, 12, 16, 17, 19, 22, 25, -999}) {
    ASSERT_TRUE(resources.LoadLanguageModule(code)) << code;
    for (const int stringId : id::kProgramStrings) {
      const QString text = resources.LoadString(stringId);
      EXPECT_FALSE(text.isEmpty()) << code << " " << stringId;
      EXPECT_EQ(text, text.trimmed()) << code << " " << stringId;
    }
    for (const int stringId : id::kFrameworkStrings) {
      EXPECT_FALSE(resources.LoadString(stringId).isEmpty()) << code << " " << stringId;
    }
    // The print-to-file dialog needs these as file names and patterns, whatever the language.
    EXPECT_EQ(resources.LoadString(id::kPrintToFileExtension), QStringLiteral("prn")) << code;
    EXPECT_TRUE(resources.LoadString(id::kPrintToFileName).endsWith(QStringLiteral(".prn")))
        << code;
    const QStringList filter = resources.LoadString(id::kPrintToFileFilter).split(u'|');
    ASSERT_EQ(filter.size(), 6) << code;
    EXPECT_EQ(filter[1], QStringLiteral("*.prn")) << code;
    EXPECT_EQ(filter[3], QStringLiteral("*.*")) << code;
    EXPECT_TRUE(filter[4].isEmpty() && filter[5].isEmpty()) << code;
    // The access hint is translated, and names the command as it is typed in every language.
    const QString hint = resources.LoadString(id::kScannerAccessHint);
    EXPECT_TRUE(hint.endsWith(QStringLiteral("\nsudo tessavo-scan --grant-access"))) << code;
    EXPECT_EQ(hint.startsWith(QStringLiteral("Tessavo is not allowed")), code == 9) << code;
    // Each tooltip tells its button apart from the others.
    QSet<QString> tooltips;
    for (const int tooltip : kTooltips) tooltips.insert(resources.LoadString(tooltip));
    EXPECT_EQ(tooltips.size(), std::ssize(kTooltips)) << code;
  }
}

TEST_F(LanguageModulesTest, TheEnglishModuleHoldsTheEnglishTextsExactly) {
  const struct {
    int id;
    const char* text;
  } english[] = {
      {16, "Rotate 90"},
      {17, "System Language"},
      {18, "Scan"},
      {19, "OCR"},
      {20, "OK"},
      {21, "Cancel"},
      {23, "Scan Color"},
      {24, "General"},
      {25, "Gray"},
      {26, "Color"},
      {27, "Setting"},
      {28, "Recognize Language"},
      {1016, "Recognize"},
      {1019, "Save OCR Content"},
      {1020, "Save Image"},
      {1025, "Paste Text"},
      {1026, "Paste OCR Content"},
      {1027, "Exit"},
      {1028, "Setting"},
      {1030, "Rotete -90"},
      {1031, "Flip"},
      {1032, "Mirror"},
      {1033, "Download"},
      {1034, "Trim"},
      {57607, "Print Image"},
      {2000, "Tessavo is not allowed to open a plugged-in drive that may be the scanner. To grant "
             "access, run this once in a terminal:\nsudo tessavo-scan --grant-access"},
      {2001, "The scanner is not answering."},
      {2002, "The scan lost lines on the way: the page shows only the lines received. Scan the "
             "page again to have it whole."},
      {61509, "prn"},
      {61510, "Output.prn"},
      {61511, "Printer Files (*.prn)|*.prn|All Files (*.*)|*.*||"},
      {61512, "Print to File"},
      {61702, "Could not start print job."},
  };
  InterfaceResources module(folder_->Path(), QLocale::c());
  ASSERT_TRUE(module.LoadLanguageModule(9));
  const InterfaceResources own(ProgramFolder().Path(), QLocale(QStringLiteral("en_GB")));
  for (const auto& e : english) {
    EXPECT_EQ(module.LoadString(e.id), QString::fromLatin1(e.text)) << e.id;
    EXPECT_EQ(own.LoadString(e.id), QString::fromLatin1(e.text)) << e.id;
  }
}

} // namespace
} // namespace tessavo
