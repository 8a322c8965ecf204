// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app/QtTranslations.h"
#include "app/StringTable.h"

#include <QByteArray>
#include <QLocale>
#include <QString>

#include <memory>

namespace tessavo {

class ResourceModule;

// Where the interface finds its texts and pictures: the resource module of the current interface
// language when one is loaded, and then that module alone (what it lacks is missing); the
// program's own compiled-in resources only while no module is loaded.
//
// The program's own resources hold the string table in eleven languages (English, German,
// Spanish, French, Italian, Japanese, Korean, Portuguese, Dutch, Chinese Simplified and
// Traditional), one of which the system locale picks, English when none fits; everything else
// of them (the framework texts, the pictures) exists in one language.
//
// Used from the user-interface thread only.
class InterfaceResources {
public:
  // `programFolder` holds the resource modules; `systemLocale` picks the own string table.
  InterfaceResources(QString programFolder, const QLocale& systemLocale);
  // The folder of the running executable and the system locale. Needs the application object.
  InterfaceResources();
  // Releases the module.
  ~InterfaceResources();
  InterfaceResources(const InterfaceResources&) = delete;
  InterfaceResources& operator=(const InterfaceResources&) = delete;

  const QString& ProgramFolder() const { return programFolder_; }

  // Releases the current module, then loads the module of `code` ("LangEng.rcc" for a code
  // outside the eleven) from LanguageModulePathFor(ProgramFolder(), code), even when it is the one
  // just released. Returns whether it loaded; when it did not (missing or bad file), the own
  // resources serve. Qt's own texts follow: its translations for `code` replace the previous.
  bool LoadLanguageModule(int code);
  // Releases the current module, if any; the own resources serve from now on.
  void ReleaseLanguageModule();
  // The full path of the loaded module; empty when none is loaded.
  QString LanguageModulePath() const;

  // The text of string `id`; empty when the serving resources lack it.
  QString LoadString(int id) const;
  // The file bytes (PNG or BMP) of picture `id` at `scale`: 1 for the picture itself, 2 for the
  // same picture at twice the size ("<id>@2x"), which follows the same rule. Empty when the
  // serving resources lack it, and for any other scale.
  QByteArray LoadPicture(int id, int scale = 1) const;
  // The file bytes of picture `id` at `scale` of the program's own resources, whatever module is
  // loaded: for the pictures that never come from a module (the window backgrounds). Empty when
  // missing or for a scale other than 1 and 2.
  QByteArray LoadOwnPicture(int id, int scale = 1) const;

  // Where the module of `code` is taken from: the module file in the first of
  // DataFolders(programFolder) that has an entry of that name (a bad file there is not passed
  // over), else its place in the program folder.
  static QString LanguageModulePathFor(const QString& programFolder, int code);

  // The name of the own string table that the locale picks: "en", "de", "es", "fr", "it", "ja",
  // "ko", "pt_PT", "nl", "zh_CN" or "zh_TW".
  static QString OwnStringTableName(const QLocale& locale);

private:
  QString programFolder_;
  StringTable ownStrings_;
  std::unique_ptr<ResourceModule> module_;
  QtTranslations qtTranslations_;
};

} // namespace tessavo
