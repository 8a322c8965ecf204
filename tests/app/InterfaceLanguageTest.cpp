// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/InterfaceLanguage.h"

#include "app/IniSettingsStore.h"
#include "app/InterfaceResources.h"
#include "app/StringIds.h"
#include "base/StoredSettings.h"
#include "tests/app/AppTestSupport.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace tessavo {
namespace {

using test::ProgramFolder;

TEST(InterfaceLanguage, WindowsLanguageIdentifiersMapToCodesAndModules) {
  // The last row is 66567, whose low 16 bits are 1031, so cutting the value to 16 bits would
  // wrongly give German. -999 is a code and not an identifier, so as input it ends in English.
  const struct {
    int languageId;
    int code;
    const char* module;
  } cases[] = {
      {2052, 4, "LangzhCN.rcc"},
      {1031, 7, "LangGer.rcc"},
      {1034, 10, "LangSpanish.rcc"},
      {1036, 12, "LangFrench.rcc"},
      {1040, 16, "LangItalian.rcc"},
      {1041, 17, "LangJapanese.rcc"},
      {1043, 19, "LangDutch.rcc"},
      {2070, 22, "LangPortuguese.rcc"},
      {1049, 25, "LangRussian.rcc"},
      {1046, -999, "LangBrazilian.rcc"},
      {1033, 9, "LangEng.rcc"},
      {0, 9, "LangEng.rcc"},
      // The whole identifier counts: other sublanguages and bare primary ids are English.
      {3082, 9, "LangEng.rcc"},
      {2055, 9, "LangEng.rcc"},
      {1028, 9, "LangEng.rcc"},
      {7, 9, "LangEng.rcc"},
      {2067, 9, "LangEng.rcc"},
      {-999, 9, "LangEng.rcc"},
      {-1, 9, "LangEng.rcc"},
      {0x10000 + 1031, 9, "LangEng.rcc"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MapLanguageIdToCode(c.languageId), c.code) << c.languageId;
    EXPECT_EQ(LanguageModuleFileName(MapLanguageIdToCode(c.languageId)),
              QString::fromLatin1(c.module))
        << c.languageId;
  }
}

TEST(InterfaceLanguage, CodesOutsideTheElevenGetTheEnglishModule) {
  // 1031 is an identifier passed where a code belongs, and 3 lies just below the smallest positive
  // code, 4.
  for (const int code : {0, 3, 1031, -1, 2147483647}) {
    EXPECT_EQ(LanguageModuleFileName(code), QStringLiteral("LangEng.rcc")) << code;
  }
}

TEST(InterfaceLanguage, SetupLanguageIdIsReadBesideTheProgram) {
  ProgramFolder folder;
  EXPECT_EQ(ReadSetupLanguageId(folder.Path()), 0) << "no setup.ini";
  folder.WithFile("setup.ini", "[EXEC]\npath=x\n");
  EXPECT_EQ(ReadSetupLanguageId(folder.Path()), 0) << "no section";
  // Windows line ends and blanks around the equals sign must not spoil the number.
  folder.WithFile("setup.ini", "[GuiLng]\r\nGUILNG = 1046\r\n");
  EXPECT_EQ(ReadSetupLanguageId(folder.Path()), 1046);
  // Text without digits gives 0, the same answer as a missing file or section. MapLanguageIdToCode
  // turns that 0 into code 9, English.
  folder.WithFile("setup.ini", "[guilng]\nguilng=pt-BR\n");
  EXPECT_EQ(ReadSetupLanguageId(folder.Path()), 0) << "no digits";
}

// Start-up against a store and a program folder holding all modules and maybe a setup.ini.
struct Start {
  // Empty means the key is never written before start-up, a different state from a stored 0,
  // though both lead to setup.ini.
  std::optional<int> storedLanguage;
  std::optional<std::string> setupLanguageId;
  int code;           // the code start-up settles on, and the store holds afterwards
  const char* module; // the module it loads
};

TEST(InterfaceLanguage, StartUpResolvesTheStoredOrInstalledLanguage) {
  const Start cases[] = {
      {std::nullopt, "1046", -999, "LangBrazilian.rcc"},
      {std::nullopt, "2070", 22, "LangPortuguese.rcc"},
      {std::nullopt, "1033", 9, "LangEng.rcc"},
      {std::nullopt, "3082", 9, "LangEng.rcc"},
      {std::nullopt, std::nullopt, 9, "LangEng.rcc"},
      {0, "1031", 7, "LangGer.rcc"},        // "nothing selected" is derived again
      {17, "1031", 17, "LangJapanese.rcc"}, // a stored choice wins over setup.ini
      {3, "1031", 3, "LangEng.rcc"},        // an unknown code stays, English serves
      {-999, std::nullopt, -999, "LangBrazilian.rcc"},
  };
  for (const auto& c : cases) {
    ProgramFolder folder;
    folder.WithAllModules();
    if (c.setupLanguageId) folder.WithSetupLanguageId(*c.setupLanguageId);
    MemorySettingsStore store;
    // Written only when the case has a value, so the other cases meet a store without the key.
    if (c.storedLanguage)
      store.WriteProfileInt(kSettingsSection, settings::kLanguage, *c.storedLanguage);
    InterfaceResources resources(folder.Path(), QLocale::c());

    const std::string what = "stored " +
                             (c.storedLanguage ? std::to_string(*c.storedLanguage) : "-") +
                             ", setup.ini " + c.setupLanguageId.value_or("-");
    EXPECT_EQ(ResolveInterfaceLanguage(store, resources), c.code) << what;
    // 12345 would come back if the key were missing. No case expects it, so this also proves that
    // start-up wrote the code: "1046" gives -999, which is stored and read here.
    EXPECT_EQ(store.GetProfileInt(kSettingsSection, settings::kLanguage, 12345), c.code) << what;
    EXPECT_EQ(QFileInfo(resources.LanguageModulePath()).fileName(), QString::fromLatin1(c.module))
        << what;
  }
}

// A store whose writes are lost, like a settings file that cannot be written.
class ReadOnlyStore final : public SettingsStore {
public:
  int GetProfileInt(std::string_view section, std::string_view key,
                    int defaultValue) const override {
    // Nothing is ever written to empty_, so a read ends in the caller's default.
    return empty_.GetProfileInt(section, key, defaultValue);
  }
  void WriteProfileInt(std::string_view, std::string_view, int) override {}
  std::vector<std::uint8_t> GetProfileBinary(std::string_view section,
                                             std::string_view key) const override {
    return empty_.GetProfileBinary(section, key);
  }
  void WriteProfileBinary(std::string_view, std::string_view,
                          std::span<const std::uint8_t>) override {}

private:
  MemorySettingsStore empty_;
};

TEST(InterfaceLanguage, AStoreThatCannotBeWrittenStartsInEnglish) {
  ProgramFolder folder;
  folder.WithAllModules().WithSetupLanguageId("1031");
  ReadOnlyStore store;
  InterfaceResources resources(folder.Path(), QLocale::c());
  // setup.ini asks for German, code 7, but the lost write leaves 0 when the code is read back.
  // Code 0 has no module of its own, so LangEng.rcc serves.
  EXPECT_EQ(ResolveInterfaceLanguage(store, resources), 0);
  EXPECT_EQ(QFileInfo(resources.LanguageModulePath()).fileName(), QStringLiteral("LangEng.rcc"));
  EXPECT_EQ(resources.LoadString(string_id::kCancel), QStringLiteral("Cancel"));
}

TEST(InterfaceLanguage, FirstStartWithAnEmptySettingsFile) {
  ProgramFolder folder;
  folder.WithAllModules().WithSetupLanguageId("1046");
  test::TempDir home;
  // Nothing in this test creates the Tessavo folder under home, so the store has to do it when it
  // writes.
  IniSettingsStore store(QString::fromStdString((home / "Tessavo" / "tessavo.conf").string()));
  InterfaceResources resources(folder.Path(), QLocale::c());

  EXPECT_EQ(ResolveInterfaceLanguage(store, resources), -999);
  EXPECT_EQ(resources.LoadString(string_id::kSettingCaption), QStringLiteral("Configurações"));
  // What the other readers see on that first start.
  EXPECT_EQ(
      IniSettingsStore(store.FilePath()).GetProfileInt(kSettingsSection, settings::kLanguage, 0),
      -999);
  // The other settings still fall back to the default each caller passes.
  EXPECT_EQ(store.GetProfileInt(kSettingsSection, settings::kRecognitionLanguageCount, 0), 0);
  EXPECT_EQ(store.GetProfileInt(kSettingsSection, settings::kScanColor, 1), 1);
  EXPECT_EQ(store.GetProfileInt(kSettingsSection, settings::kMaxWnd, 0), 0);
  EXPECT_EQ(settings::ReadWindowPlacement(store), settings::WindowPlacementRecord{});

  // The next start reads the stored code and leaves setup.ini alone.
  folder.WithSetupLanguageId("1041");
  // A new object has no module loaded yet. setup.ini now says 1041, which would give 17, so -999
  // can only come from the store.
  InterfaceResources next(folder.Path(), QLocale::c());
  EXPECT_EQ(ResolveInterfaceLanguage(store, next), -999);
}

} // namespace
} // namespace tessavo
