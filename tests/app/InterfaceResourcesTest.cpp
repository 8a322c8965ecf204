// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/InterfaceResources.h"

#include "app/StringIds.h"
#include "base/Trace.h"
#include "tests/app/AppTestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <string_view>

namespace tessavo {
namespace {

using test::ProgramFolder;
namespace id = string_id;

// Decodes UTF-8, which the literals with accents and Asian scripts need; fromLatin1 would turn
// each of their bytes into a character.
QString Text(const char* utf8) {
  return QString::fromUtf8(utf8);
}

// What the resource system shows of registered modules: one entry per registration.
QStringList RegisteredModules() {
  // The tree belongs to the process and not to one InterfaceResources, so a module some other
  // object left registered would show up here too.
  return QDir(QStringLiteral(":/tessavo-module")).entryList();
}

TEST(InterfaceResources, WithoutModuleTheOwnTableOfTheSystemLanguageServes) {
  const struct {
    const char* locale;
    const char* table;
    const char* rotateRight;
    const char* pdf;
  } cases[] = {
      {"en_US", "en", "Rotate right", "Save as PDF"},
      {"de_DE", "de", "Nach rechts drehen", "Als PDF speichern"},
      {"de_AT", "de", "Nach rechts drehen", "Als PDF speichern"},
      {"es_MX", "es", "Girar a la derecha", "Guardar como PDF"},
      {"fr_CA", "fr", "Faire pivoter à droite", "Enregistrer en PDF"},
      {"it_IT", "it", "Ruota a destra", "Salva come PDF"},
      {"ja_JP", "ja", "右に回転", "PDF として保存"},
      {"ko_KR", "ko", "오른쪽으로 회전", "PDF로 저장"},
      {"pt_PT", "pt_PT", "Rodar para a direita", "Guardar como PDF"},
      // No Brazilian table of its own.
      {"pt_BR", "pt_PT", "Rodar para a direita", "Guardar como PDF"},
      {"nl_NL", "nl", "Rechtsom draaien", "Opslaan als PDF"},
      {"nl_BE", "nl", "Rechtsom draaien", "Opslaan als PDF"},
      {"zh_CN", "zh_CN", "向右旋转", "保存为 PDF"},
      {"zh_SG", "zh_CN", "向右旋转", "保存为 PDF"},
      {"zh_TW", "zh_TW", "向右旋轉", "儲存為 PDF"},
      {"zh_HK", "zh_TW", "向右旋轉", "儲存為 PDF"},
      {"ru_RU", "en", "Rotate right", "Save as PDF"}, // no Russian table of its own
      {"sv_SE", "en", "Rotate right", "Save as PDF"},
      {"C", "en", "Rotate right", "Save as PDF"},
  };
  for (const auto& c : cases) {
    const QLocale locale(QString::fromLatin1(c.locale));
    EXPECT_EQ(InterfaceResources::OwnStringTableName(locale), QString::fromLatin1(c.table))
        << c.locale;
    const InterfaceResources resources(ProgramFolder().Path(), locale);
    EXPECT_EQ(resources.LoadString(id::kRotateRight), Text(c.rotateRight)) << c.locale;
    EXPECT_EQ(resources.LoadString(id::kPdf), Text(c.pdf)) << c.locale;
    EXPECT_FALSE(resources.LoadString(id::kRotateLeft).isEmpty()) << c.locale;
    // The framework's texts exist in English only among the own resources.
    EXPECT_EQ(resources.LoadString(id::kCouldNotStartPrintJob),
              QStringLiteral("Could not start print job."))
        << c.locale;
    EXPECT_TRUE(resources.LoadString(22).isEmpty()) << "an id nobody defines";
  }
}

TEST(InterfaceResources, EveryOwnTableHoldsTheWholeProgramTable) {
  for (const char* locale :
       {"en", "de", "es", "fr", "it", "ja", "ko", "pt", "nl", "zh_CN", "zh_TW"}) {
    const InterfaceResources resources(ProgramFolder().Path(),
                                       QLocale(QString::fromLatin1(locale)));
    // An empty string is the only sign of a missing entry, so every id is asked for in every
    // table.
    for (const int stringId : id::kProgramStrings) {
      EXPECT_FALSE(resources.LoadString(stringId).isEmpty()) << locale << " " << stringId;
    }
    for (const int stringId : id::kFrameworkStrings) {
      EXPECT_FALSE(resources.LoadString(stringId).isEmpty()) << locale << " " << stringId;
    }
    // The access hint in the locale's own words, with the command as it is typed.
    const QString hint = resources.LoadString(id::kScannerAccessHint);
    // The command has to stay as it is in every language, on a last line of its own, or it could
    // not be copied into a terminal.
    EXPECT_TRUE(hint.endsWith(QStringLiteral("\nsudo tessavo-scan --grant-access"))) << locale;
    // Works in both directions: the English table must begin with this sentence and the others
    // must not, so an English text left untranslated fails. The string_view makes == compare
    // characters instead of pointers.
    EXPECT_EQ(hint.startsWith(QStringLiteral("Tessavo is not allowed")),
              std::string_view(locale) == "en")
        << locale;
  }
}

TEST(InterfaceResources, ALoadedModuleServesAloneAndReleaseBringsBackTheOwnTable) {
  ProgramFolder folder;
  // The fixture is stored under the name of the German module, so code 7 finds it.
  folder.WithModule("LangFrench.rcc").WithFixture("partial.rcc", "LangGer.rcc");
  // Italian as the own language shows the source of each text: "Annuler" comes from the French
  // module, "Annulla" from the own table.
  InterfaceResources resources(folder.Path(), QLocale(QStringLiteral("it_IT")));
  EXPECT_TRUE(resources.LanguageModulePath().isEmpty());

  ASSERT_TRUE(resources.LoadLanguageModule(12));
  EXPECT_EQ(resources.LanguageModulePath(), folder.Path() + QStringLiteral("/LangFrench.rcc"));
  EXPECT_EQ(resources.LoadString(id::kCancel), QStringLiteral("Annuler"));
  EXPECT_EQ(resources.LoadString(id::kCouldNotStartPrintJob),
            Text("Impossible de démarrer le travail d'impression."));

  // The German fixture lacks most strings: they are missing, never taken from the own table.
  ASSERT_TRUE(resources.LoadLanguageModule(7));
  EXPECT_EQ(resources.LoadString(id::kRotateRight), QStringLiteral("Partial rotate"));
  EXPECT_EQ(resources.LoadString(id::kCouldNotStartPrintJob),
            QStringLiteral("Partial print failure"));
  // An empty result rules out both the French module loaded before and the Italian own table.
  EXPECT_TRUE(resources.LoadString(id::kCancel).isEmpty());
  EXPECT_TRUE(resources.LoadString(id::kTabScan).isEmpty()) << "a value that is no text";
  EXPECT_TRUE(resources.LoadString(-5).isEmpty());
  EXPECT_TRUE(resources.LoadString(70000).isEmpty());
  // 70000 - 65536 is 4464, the id that 70000 would become if it were cut to 16 bits.
  EXPECT_TRUE(resources.LoadString(70000 - 65536).isEmpty()) << "ids do not wrap";

  resources.ReleaseLanguageModule();
  EXPECT_TRUE(resources.LanguageModulePath().isEmpty());
  EXPECT_EQ(resources.LoadString(id::kCancel), QStringLiteral("Annulla"));
  // An empty module path alone would not prove the release, since a registration stays in the
  // process until it is removed.
  EXPECT_TRUE(RegisteredModules().isEmpty()) << RegisteredModules().join(u' ').toStdString();
}

TEST(InterfaceResources, PicturesFollowTheSameRuleExceptTheOwnOnes) {
  ProgramFolder folder;
  folder.WithFixture("partial.rcc", "LangJapanese.rcc");
  InterfaceResources resources(folder.Path(), QLocale::c());
  const std::filesystem::path data(TESSAVO_TEST_DATA);
  const std::string logo = test::ReadFile(data / "logo.png");
  const std::string logo2x = test::ReadFile(data / "logo@2x.png");
  // Taken before a module is loaded, as the reference for the comparisons further down.
  const QByteArray ownCredit = resources.LoadOwnPicture(1303);
  const QByteArray ownCredit2x = resources.LoadOwnPicture(1303, 2);
  ASSERT_FALSE(ownCredit.isEmpty());
  ASSERT_FALSE(ownCredit2x.isEmpty());
  // The two scales must differ, or a lookup that ignored the scale would pass the checks below.
  EXPECT_NE(ownCredit, ownCredit2x);

  // The fixture holds the credit at both scales and nothing else; the own resources hold all.
  ASSERT_TRUE(resources.LoadLanguageModule(17));
  // Both types carry their length, so zero bytes inside the PNG data take part in the comparison.
  EXPECT_EQ(resources.LoadPicture(1303).toStdString(), logo);
  EXPECT_EQ(resources.LoadPicture(1303, 2).toStdString(), logo2x);
  for (const int scale : {1, 2}) {
    EXPECT_TRUE(resources.LoadPicture(1050, scale).isEmpty()) << "the module lacks it " << scale;
    EXPECT_FALSE(resources.LoadOwnPicture(1050, scale).isEmpty()) << scale;
  }
  EXPECT_EQ(resources.LoadOwnPicture(1303), ownCredit) << "never from a module";
  EXPECT_EQ(resources.LoadOwnPicture(1303, 2), ownCredit2x) << "never from a module";

  resources.ReleaseLanguageModule();
  // With the module gone, LoadPicture serves the same bytes as LoadOwnPicture did at the start.
  EXPECT_EQ(resources.LoadPicture(1303), ownCredit);
  EXPECT_EQ(resources.LoadPicture(1303, 2), ownCredit2x);
}

TEST(InterfaceResources, OnlyScalesOneAndTwoExist) {
  ProgramFolder folder;
  folder.WithFixture("partial.rcc", "LangJapanese.rcc");
  InterfaceResources resources(folder.Path(), QLocale::c());
  // Runs without a module first, since loading one changes the object for the rest of the test.
  for (const bool withModule : {false, true}) {
    if (withModule) {
      ASSERT_TRUE(resources.LoadLanguageModule(17));
    }
    for (const int scale : {0, -1, 3, 4, -2}) {
      EXPECT_TRUE(resources.LoadPicture(1303, scale).isEmpty()) << withModule << " " << scale;
      EXPECT_TRUE(resources.LoadOwnPicture(1065, scale).isEmpty()) << withModule << " " << scale;
    }
    // The control for the loop above: both ids exist at scale 2, so the empty results come from
    // the scale and not from a missing picture.
    EXPECT_FALSE(resources.LoadPicture(1303, 2).isEmpty()) << withModule;
    EXPECT_FALSE(resources.LoadOwnPicture(1065, 2).isEmpty()) << withModule;
  }
}

TEST(InterfaceResources, ASwitchReloadsEvenTheSameLanguage) {
  ProgramFolder folder;
  folder.WithModule("LangGer.rcc");
  InterfaceResources resources(folder.Path(), QLocale::c());
  ASSERT_TRUE(resources.LoadLanguageModule(7));
  EXPECT_EQ(resources.LoadString(id::kRotateRight), Text("Nach rechts drehen"));
  EXPECT_EQ(RegisteredModules().size(), 1);

  folder.WithFixture("partial.rcc", "LangGer.rcc"); // an update replaced the file
  ASSERT_TRUE(resources.LoadLanguageModule(7));
  EXPECT_EQ(resources.LoadString(id::kRotateRight), QStringLiteral("Partial rotate"));
  EXPECT_EQ(RegisteredModules().size(), 1) << "the old module was released";
}

TEST(InterfaceResources, AModuleThatCannotBeLoadedLeavesTheOwnTable) {
  const struct {
    const char* what;
    // Runs when LangFrench.rcc is already in the folder, and leaves the German module missing or
    // damaged in one way.
    std::function<void(ProgramFolder&)> prepare;
  } cases[] = {
      {"missing", [](ProgramFolder&) {}},
      {"not a resource file",
       [](ProgramFolder& f) { f.WithFile("LangGer.rcc", "MZ not a module"); }},
      {"empty file", [](ProgramFolder& f) { f.WithFile("LangGer.rcc", ""); }},
      {"header pointing past the end",
       [](ProgramFolder& f) { f.WithFile("LangGer.rcc", "qres" + std::string(60, '\xFF')); }},
      {"truncated",
       [](ProgramFolder& f) {
         f.WithModule("LangGer.rcc");
         const auto path = std::filesystem::path(f.Path().toStdString()) / "LangGer.rcc";
         // Keeps the real start of a module and drops the rest, so looking at the first bytes is
         // not enough to reject it.
         std::filesystem::resize_file(path, 24);
       }},
      {"unreadable string table",
       [](ProgramFolder& f) { f.WithFixture("broken.rcc", "LangGer.rcc"); }},
      {"a folder in its place",
       [](ProgramFolder& f) {
         std::filesystem::create_directory(std::filesystem::path(f.Path().toStdString()) /
                                           "LangGer.rcc");
       }},
  };
  for (const auto& c : cases) {
    ProgramFolder folder;
    folder.WithModule("LangFrench.rcc");
    c.prepare(folder);
    InterfaceResources resources(folder.Path(), QLocale(QStringLiteral("es_ES")));
    // A working module comes first, so that the failure has something to lose: afterwards neither
    // French nor German is active and the Spanish own table answers.
    ASSERT_TRUE(resources.LoadLanguageModule(12));
    // Created after the successful load, so that only the failing one is counted.
    TraceCapture trace;
    EXPECT_FALSE(resources.LoadLanguageModule(7)) << c.what;
    EXPECT_TRUE(resources.LanguageModulePath().isEmpty()) << c.what;
    EXPECT_EQ(resources.LoadString(id::kCancel), QStringLiteral("Cancelar")) << c.what;
    // The message must appear exactly once and name the full path that was tried.
    EXPECT_EQ(trace.Count("LoadLanguageModule: cannot load " + folder.Path().toStdString() +
                          "/LangGer.rcc\n"),
              1u)
        << c.what;
    // A load that fails halfway must not leave its registration behind, nor that of the French
    // module.
    EXPECT_TRUE(RegisteredModules().isEmpty()) << c.what;
  }
}

TEST(InterfaceResources, ByDefaultModulesAreFoundBesideTheRunningProgram) {
  // QCoreApplication refers to argc and argv for as long as it lives, so they are declared before
  // it and outlive it. It has to exist before the default constructor can ask Qt where the program
  // lies.
  int argc = 1;
  char name[] = "app_tests";
  char* argv[] = {name, nullptr};
  const QCoreApplication application(argc, argv);
  InterfaceResources resources;
  // Compares the folders themselves and not their spelling, so a symbolic link in one of the paths
  // does no harm.
  EXPECT_TRUE(std::filesystem::equivalent(resources.ProgramFolder().toStdString(), test::BinDir()));
  ASSERT_TRUE(resources.LoadLanguageModule(19));
  EXPECT_EQ(resources.LoadString(id::kCancel), QStringLiteral("Annuleren"));
}


// Modules are found beside the program (the build tree) first, then in the data folder of an
// installed program, <prefix>/share/tessavo beside <prefix>/bin.
TEST(InterfaceResources, ModulesBesideTheProgramFirstThenInTheInstalledDataFolder) {
  namespace fs = std::filesystem;
  const struct {
    const char* what;
    bool inBin;
    bool inShare;
    const char* expected; // relative to the prefix
  } cases[] = {
      {"beside the program only", true, false, "bin/LangGer.rcc"},
      {"installed only", false, true, "share/tessavo/LangGer.rcc"},
      {"both: the program's folder wins", true, true, "bin/LangGer.rcc"},
      {"neither: named in the program's folder", false, false, "bin/LangGer.rcc"},
  };
  for (const auto& c : cases) {
    test::TempDir prefix;
    fs::create_directories(prefix / "bin");
    fs::create_directories(prefix / "share/tessavo");
    if (c.inBin) fs::copy_file(test::BinDir() / "LangGer.rcc", prefix / "bin/LangGer.rcc");
    if (c.inShare) {
      fs::copy_file(test::BinDir() / "LangGer.rcc", prefix / "share/tessavo/LangGer.rcc");
    }
    const QString bin = QString::fromStdString((prefix / "bin").string());
    const QString expected = QString::fromStdString((prefix / c.expected).string());
    EXPECT_EQ(InterfaceResources::LanguageModulePathFor(bin, 7), expected) << c.what;

    InterfaceResources resources(bin, QLocale::c());
    EXPECT_EQ(resources.LoadLanguageModule(7), c.inBin || c.inShare) << c.what;
    EXPECT_EQ(resources.LanguageModulePath(), c.inBin || c.inShare ? expected : QString())
        << c.what;
    EXPECT_EQ(resources.LoadString(id::kRotateRight),
              c.inBin || c.inShare ? Text("Nach rechts drehen") : QStringLiteral("Rotate right"))
        << c.what;
  }
}

} // namespace
} // namespace tessavo
