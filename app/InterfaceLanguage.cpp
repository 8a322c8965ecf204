// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/InterfaceLanguage.h"

#include "app/InterfaceResources.h"
#include "app/PrivateProfile.h"
#include "base/SettingsStore.h"
#include "base/StoredSettings.h"

#include <QCoreApplication>
#include <QDir>

#include <array>
#include <string_view>

namespace tessavo {
namespace {

struct InterfaceLanguage {
  int code;
  int windowsLanguageId; // the identifier in setup.ini that selects it
  const char* moduleFileName;
};

// English must stay the first row, since LanguageModuleFileName falls back on element 0. The size
// is written out: raise it with each new row, as a size beyond the rows would leave null file
// names.
constexpr std::array<InterfaceLanguage, 11> kInterfaceLanguages{{
    {lang::kEnglish, 1033, "LangEng.rcc"},
    {lang::kChineseSimplified, 2052, "LangzhCN.rcc"},
    {lang::kGerman, 1031, "LangGer.rcc"},
    {lang::kSpanish, 1034, "LangSpanish.rcc"},
    {lang::kFrench, 1036, "LangFrench.rcc"},
    {lang::kItalian, 1040, "LangItalian.rcc"},
    {lang::kJapanese, 1041, "LangJapanese.rcc"},
    {lang::kDutch, 1043, "LangDutch.rcc"},
    {lang::kPortuguese, 2070, "LangPortuguese.rcc"},
    {lang::kRussian, 1049, "LangRussian.rcc"},
    {lang::kBrazilian, 1046, "LangBrazilian.rcc"},
}};

} // namespace

int MapLanguageIdToCode(int languageId) {
  for (const auto& language : kInterfaceLanguages) {
    if (language.windowsLanguageId == languageId) return language.code;
  }
  return lang::kEnglish;
}

QString LanguageModuleFileName(int code) {
  for (const auto& language : kInterfaceLanguages) {
    if (language.code == code) return QString::fromLatin1(language.moduleFileName);
  }
  return QString::fromLatin1(kInterfaceLanguages[0].moduleFileName);
}

int ReadSetupLanguageId(const QString& programFolder) {
  return GetPrivateProfileInt(u"guilng", u"guilng", 0,
                              QDir(programFolder).filePath(QStringLiteral("setup.ini")));
}

int ReadSetupLanguageId() {
  return ReadSetupLanguageId(QCoreApplication::applicationDirPath());
}

int ResolveInterfaceLanguage(SettingsStore& store, InterfaceResources& resources) {
  int code = store.GetProfileInt(kSettingsSection, settings::kLanguage, lang::kNone);
  if (code == lang::kNone) {
    // With 1031 in setup.ini the German code is stored, and later starts no longer look at
    // setup.ini.
    store.WriteProfileInt(kSettingsSection, settings::kLanguage,
                          MapLanguageIdToCode(ReadSetupLanguageId(resources.ProgramFolder())));
    // After a failed write this gives kNone again, so the English module is loaded and the next
    // start tries setup.ini once more.
    code = store.GetProfileInt(kSettingsSection, settings::kLanguage, lang::kNone);
  }
  resources.LoadLanguageModule(code);
  return code;
}

} // namespace tessavo
