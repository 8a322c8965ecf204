// SPDX-License-Identifier: GPL-3.0-or-later
// Qt's own texts (the standard buttons, the file and print dialogs) in the interface language.
#include "app/QtTranslations.h"

#include "app/InterfaceResources.h"
#include "base/StoredSettings.h"
#include "tests/ui/PageFixture.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QPushButton>

#include <gmock/gmock.h>

namespace tessavo {
namespace {

QString CancelButtonText() {
  QMessageBox box;
  box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
  return box.button(QMessageBox::Cancel)->text();
}

TEST(QtTranslationsTest, QtsDialogsFollowTheInterfaceLanguageAndItsSwitches) {
  test::PageWorld world; // English at first
  EXPECT_EQ(CancelButtonText(), "Cancel");
  world.resources->LoadLanguageModule(lang::kGerman);
  EXPECT_EQ(CancelButtonText(), "Abbrechen");
  EXPECT_EQ(QCoreApplication::translate("QFileDialog", "Look in:"), "Suchen in:");
  world.resources->LoadLanguageModule(lang::kFrench);
  EXPECT_EQ(CancelButtonText(), "Annuler");
  world.resources->LoadLanguageModule(lang::kEnglish);
  EXPECT_EQ(CancelButtonText(), "Cancel");
  EXPECT_EQ(QCoreApplication::translate("QFileDialog", "Look in:"), "Look in:");

  // The translations go with the resources.
  world.resources->LoadLanguageModule(lang::kGerman);
  world.resources.reset();
  EXPECT_EQ(CancelButtonText(), "Cancel");
}

TEST(QtTranslationsTest, EachInterfaceLanguageFindsQtsCatalogueEachLoadReplacingTheLast) {
  struct Case {
    int code;
    const char* cancel;
  };
  const Case cases[] = {
      {lang::kGerman, "Abbrechen"},
      {lang::kSpanish, "Cancelar"},
      {lang::kFrench, "Annuler"},
      {lang::kItalian, "Annulla"},
      {lang::kJapanese, "キャンセル"},
      {lang::kDutch, "Annuleren"},
      {lang::kPortuguese, "Cancelar"},
      {lang::kRussian, "Отмена"},
      {lang::kChineseSimplified, "取消"},
      {lang::kBrazilian, "Cancelar"},
      // English is Qt's own; a code outside the eleven leaves Qt as it is.
      {lang::kEnglish, "Cancel"},
      {lang::kNone, "Cancel"},
      {3, "Cancel"},
  };
  QtTranslations translations;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    const bool translated = QString::fromUtf8(c.cancel) != "Cancel";
    const int loaded = translations.Load(c.code);
    EXPECT_EQ(loaded > 0, translated);
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QString::fromUtf8(c.cancel));
    // Back to English after each: nothing of the last one stays.
    EXPECT_EQ(translations.Load(lang::kEnglish), 0);
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), "Cancel");
  }
  // European Portuguese keeps its own words where it has them.
  translations.Load(lang::kPortuguese);
  EXPECT_EQ(QCoreApplication::translate("QFileDialog", "File &name:"), "&Nome do Ficheiro:");
}

} // namespace
} // namespace tessavo
