// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/InterfaceLanguage.h"
#include "app/InterfaceResources.h"
#include "app/StringIds.h"
#include "tests/app/AppTestSupport.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

#include <span>

#include <gtest/gtest.h>

namespace tessavo {
namespace {

using test::ProgramFolder;
namespace id = string_id;

// The command names of the eighteen buttons and what each command does.
constexpr int kCommandNames[] = {
    id::kRecognize, id::kPrintImage, id::kSaveImage, id::kSaveOcrContent, id::kPasteOcrContent,
    id::kPasteText, id::kSetting,    id::kPdf,       id::kRotateRight,    id::kRotateLeft,
    id::kMirror,    id::kFlip,       id::kTrim,      id::kDownload,       id::kExit,
    id::kZoom,      id::kMinimize,   id::kHelp};
constexpr int kDescriptions[] = {id::kWordDescription,
                                 id::kPrintImageDescription,
                                 id::kSaveImageDescription,
                                 id::kSaveTextDescription,
                                 id::kPasteOcrContentDescription,
                                 id::kPasteTextDescription,
                                 id::kSettingDescription,
                                 id::kPdfDescription,
                                 id::kRotateRightDescription,
                                 id::kRotateLeftDescription,
                                 id::kMirrorDescription,
                                 id::kFlipDescription,
                                 id::kTrimDescription,
                                 id::kDownloadDescription,
                                 id::kExitDescription,
                                 id::kZoomDescription,
                                 id::kMinimizeDescription,
                                 id::kHelpDescription};

// The words drawn on the button pictures of `language` (artwork/labels), by their key; a break
// in a word is where the picture wraps it.
QJsonObject ButtonWords(const char* language) {
  QFile file(QStringLiteral(TESSAVO_ARTWORK_LABELS "/%1.json").arg(QLatin1String(language)));
  if (!file.open(QIODevice::ReadOnly)) return {};
  return QJsonDocument::fromJson(file.readAll()).object();
}

// The built modules, each loaded by its code from a copy of the program folder.
class LanguageModulesTest : public ::testing::Test {
protected:
  // Runs once before the first test of the suite. The tests only read the folder; one that changed
  // a file in it would affect the others.
  static void SetUpTestSuite() {
    folder_ = new ProgramFolder();
    folder_->WithAllModules();
  }
  static void TearDownTestSuite() {
    delete folder_;
    folder_ = nullptr;
  }
  // Static because GoogleTest makes a new fixture object for each test, while the folder has to
  // last for all of them.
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
    // Stops the test on failure. For code 9 the caption alone would prove little, as the own table
    // says "Setting" too; the result and the file name show that the module was used.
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
    // Each name and each description tells its button apart from the others.
    for (const auto& texts :
         {std::span<const int>(kCommandNames), std::span<const int>(kDescriptions)}) {
      QSet<QString> distinct;
      for (const int text : texts) distinct.insert(resources.LoadString(text));
      EXPECT_EQ(distinct.size(), std::ssize(texts)) << code;
    }
  }
}

TEST_F(LanguageModulesTest, EachTooltipNamesItsOwnCommand) {
  const struct {
    int code;
    const char* words; // the language of the button pictures
    const char* word;
    const char* pdf;
    const char* rotateLeft;
    const char* rotateRight;
    const char* exit;
  } cases[] = {
      {9, "en", "Save as Word document", "Save as PDF", "Rotate left", "Rotate right", "Exit"},
      {4, "zh_CN", "保存为 Word 文档", "保存为 PDF", "向左旋转", "向右旋转", "退出"},
      {7, "de", "Als Word-Dokument speichern", "Als PDF speichern", "Nach links drehen",
       "Nach rechts drehen", "Beenden"},
      {10, "es", "Guardar como documento de Word", "Guardar como PDF", "Girar a la izquierda",
       "Girar a la derecha", "Salir"},
      {12, "fr", "Enregistrer en document Word", "Enregistrer en PDF", "Faire pivoter à gauche",
       "Faire pivoter à droite", "Quitter"},
      {16, "it", "Salva come documento Word", "Salva come PDF", "Ruota a sinistra",
       "Ruota a destra", "Esci"},
      {17, "ja", "Word 文書として保存", "PDF として保存", "左に回転", "右に回転", "終了"},
      {19, "nl", "Opslaan als Word-document", "Opslaan als PDF", "Linksom draaien",
       "Rechtsom draaien", "Afsluiten"},
      {22, "pt_PT", "Guardar como documento do Word", "Guardar como PDF", "Rodar para a esquerda",
       "Rodar para a direita", "Sair"},
      {25, "ru", "Сохранить как документ Word", "Сохранить как PDF", "Повернуть влево",
       "Повернуть вправо", "Выход"},
      {-999, "pt_BR", "Salvar como documento do Word", "Salvar como PDF", "Girar para a esquerda",
       "Girar para a direita", "Sair"},
  };
  // The buttons whose pictures carry the command's words: the tooltip says the same.
  const struct {
    int id;
    const char* key;
  } worded[] = {{id::kSaveOcrContent, "save-text"},
                {id::kSaveImage, "save-image"},
                {id::kPasteText, "copy-text"},
                {id::kPasteOcrContent, "copy-rich-text"},
                {id::kSetting, "settings"}};
  InterfaceResources resources(folder_->Path(), QLocale::c());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.words);
    ASSERT_TRUE(resources.LoadLanguageModule(c.code));
    EXPECT_EQ(resources.LoadString(id::kRecognize), QString::fromUtf8(c.word));
    EXPECT_EQ(resources.LoadString(id::kPdf), QString::fromUtf8(c.pdf));
    EXPECT_EQ(resources.LoadString(id::kRotateLeft), QString::fromUtf8(c.rotateLeft));
    EXPECT_EQ(resources.LoadString(id::kRotateRight), QString::fromUtf8(c.rotateRight));
    EXPECT_EQ(resources.LoadString(id::kExit), QString::fromUtf8(c.exit));
    const QJsonObject words = ButtonWords(c.words);
    ASSERT_FALSE(words.isEmpty());
    for (const auto& button : worded) {
      const QString drawn = words.value(QLatin1String(button.key)).toString().remove(u'\n');
      ASSERT_FALSE(drawn.isEmpty()) << button.key;
      EXPECT_EQ(resources.LoadString(button.id), drawn) << button.key;
    }
  }
}

TEST_F(LanguageModulesTest, TheEnglishModuleHoldsTheEnglishTextsExactly) {
  const struct {
    int id;
    const char* text;
  } english[] = {
      {14, "Exit"},
      {15, "Zoom"},
      {16, "Rotate right"},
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
      {1016, "Save as Word document"},
      {1019, "Save Text"},
      {1020, "Save Image"},
      {1025, "Copy Text"},
      {1026, "Copy Rich Text"},
      {1027, "Save as PDF"},
      {1028, "Settings"},
      {1030, "Rotate left"},
      {1031, "Flip"},
      {1032, "Mirror"},
      {1033, "Download"},
      {1034, "Trim"},
      {1302, "Minimize"},
      {1308, "Help"},
      {57607, "Print Image"},
      {2000, "Tessavo is not allowed to open a plugged-in drive that may be the scanner. To grant "
             "access, run this once in a terminal:\nsudo tessavo-scan --grant-access"},
      {2001, "The scanner is not answering."},
      {2002, "The scan lost lines on the way: the page shows only the lines received. Scan the "
             "page again to have it whole."},
      {2150, "Page preview"},
      {2151, "Recognition languages"},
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
