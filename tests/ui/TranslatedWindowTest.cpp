// SPDX-License-Identifier: GPL-3.0-or-later
// The window and its dialogs in the German interface: no text the user sees is left in English,
// the messages included; and the band over the preview that shows progress and confirmations.
#include "app/InterfaceResources.h"
#include "app/StringIds.h"
#include "base/StoredSettings.h"
#include "controls/CIbTabCtrl.h"
#include "tests/support/PageRenderer.h"
#include "tests/support/TestSupport.h"
#include "tests/ui/PageFixture.h"
#include "ui/COCRPageDlg.h"
#include "ui/WorkPanel.h"
#include "ui/settings/COCRSettingDlg.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTabBar>

#include <gmock/gmock.h>

#include <csignal>
#include <optional>
#include <set>

#include <sys/resource.h>

namespace tessavo {
namespace {

using test::PageWorld;
using test::Q;
using test::ScopedVariable;

// Every text a widget and its children show or have read out.
QStringList VisibleTexts(const QWidget& top) {
  QStringList texts;
  QList<const QWidget*> widgets{&top};
  for (const QWidget* child : top.findChildren<QWidget*>()) widgets << child;
  for (const QWidget* widget : widgets) {
    texts << widget->windowTitle() << widget->toolTip() << widget->accessibleName()
          << widget->accessibleDescription();
    if (const auto* label = qobject_cast<const QLabel*>(widget)) texts << label->text();
    if (const auto* button = qobject_cast<const QAbstractButton*>(widget)) texts << button->text();
    if (const auto* group = qobject_cast<const QGroupBox*>(widget)) texts << group->title();
    if (const auto* tabs = qobject_cast<const QTabBar*>(widget))
      for (int n = 0; n < tabs->count(); ++n) texts << tabs->tabText(n);
    if (const auto* list = qobject_cast<const QListWidget*>(widget))
      for (int n = 0; n < list->count(); ++n) texts << list->item(n)->text();
  }
  texts.removeAll(QString());
  return texts;
}

// The program's English texts that German says otherwise: none of them may show in German.
std::set<QString> EnglishOnly(const QString& programFolder) {
  InterfaceResources english(programFolder, QLocale::c());
  english.LoadLanguageModule(lang::kEnglish);
  InterfaceResources german(programFolder, QLocale::c());
  german.LoadLanguageModule(lang::kGerman);
  // The words German takes over as they are.
  const std::set<int> same{string_id::kZoom, string_id::kTabOcr, string_id::kOk};
  std::set<QString> texts;
  for (const int id : string_id::kProgramStrings) {
    const QString text = english.LoadString(id);
    if (text != german.LoadString(id))
      texts.insert(text);
    else
      EXPECT_TRUE(same.count(id)) << id << " is English in German: " << text.toStdString();
  }
  return texts;
}

// Where `text` shows an English text: whole, before a tooltip's key or note, or as its
// first line.
std::optional<QString> EnglishIn(const QString& text, const std::set<QString>& english) {
  for (const QString& word : english) {
    if (text == word || text.startsWith(word + QLatin1String(" (")) ||
        text.startsWith(word + QLatin1Char('\n')))
      return word;
  }
  return std::nullopt;
}

TEST(TranslatedWindowTest, NothingTheGermanInterfaceShowsIsEnglish) {
  PageWorld world;
  world.resources->LoadLanguageModule(lang::kGerman);
  world.settings.WriteProfileInt(kSettingsSection, settings::kLanguage, lang::kGerman);
  const std::set<QString> english = EnglishOnly(world.program.Path());
  ASSERT_GT(english.size(), 50U);

  COCRPageDlg page(MainPageContext{world.settings, *world.resources, world.WorkFolder(),
                                   QString(), QString()},
                   world.nvusbTable, std::make_unique<ManualPollTimer>());
  // The band over the preview, as a command shows it.
  page.ShowProgress(WorkProgress{1, 1, 40});
  QStringList shown = VisibleTexts(page);
  EXPECT_THAT(shown, ::testing::Contains(QStringLiteral("Seite 1 von 1 wird erkannt: 40 %")));
  EXPECT_THAT(shown, ::testing::Contains(QStringLiteral("Abbrechen")));
  EXPECT_THAT(shown, ::testing::Contains(QStringLiteral("Scanner bereit")));

  COCRSettingDlg settingsDialog(world.settings, *world.resources, &page);
  shown << VisibleTexts(settingsDialog);
  // The OCR tab's page fills its list when first shown.
  settingsDialog.TabCtrl().TabBar()->setCurrentIndex(1);
  shown << VisibleTexts(settingsDialog);
  for (const QString& text : shown) {
    const std::optional<QString> found = EnglishIn(text, english);
    EXPECT_FALSE(found) << text.toStdString() << " shows \"" << found->toStdString() << '"';
  }

  // The messages of the page's workflow, the reasons of a failed open among them.
  test::RecordingUi ui;
  const auto controller = world.MakePage(ui);
  controller->OnInitDialog();
  controller->LoadPicture(Q(world.work / "missing.png"));
  ui.chosenFile = Q(world.work.Path());
  controller->OnDownload();
  controller->OnPasteText();
  ASSERT_EQ(ui.messages.size(), 3);
  EXPECT_EQ(ui.messages[0], QStringLiteral("%1 kann nicht geöffnet werden: Die Datei existiert nicht.")
                                .arg(Q(world.work / "missing.png")));
  EXPECT_THAT(ui.messages[1].toStdString(), ::testing::EndsWith("Das ist ein Ordner, kein Bild."));
  EXPECT_EQ(ui.messages[2], QStringLiteral("Texterkennung fehlgeschlagen"));
  ASSERT_EQ(ui.dialogs.size(), 1U);
  EXPECT_EQ(ui.dialogs[0].title, QStringLiteral("Datei auswählen"));
  EXPECT_TRUE(ui.dialogs[0].filter.startsWith(QStringLiteral("Bilddateien (*.tif ")));
  for (const QString& text : ui.messages + ui.scannerStates)
    EXPECT_FALSE(EnglishIn(text, english)) << text.toStdString();
}

// Files may grow no larger than `bytes` for one scope: writes fail as on a full disk (EFBIG).
class FileSizeLimit {
public:
  explicit FileSizeLimit(rlim_t bytes) : signal_(std::signal(SIGXFSZ, SIG_IGN)) {
    ::getrlimit(RLIMIT_FSIZE, &old_);
    struct rlimit tight = old_;
    tight.rlim_cur = bytes;
    EXPECT_EQ(::setrlimit(RLIMIT_FSIZE, &tight), 0);
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &old_);
    std::signal(SIGXFSZ, signal_);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
  struct rlimit old_ {};
  void (*signal_)(int);
};

// The reasons the layers below the window give for a failure reach the German user in German: a
// picture cut short, a recognition without its model (German's, the interface language's), a
// document or picture whose folder is missing, a disk full (a file-size limit).
TEST(TranslatedWindowTest, TheReasonsOfFailuresFromBelowTheWindowAreGerman) {
  PageWorld world;
  world.resources->LoadLanguageModule(lang::kGerman);
  world.settings.WriteProfileInt(kSettingsSection, settings::kLanguage, lang::kGerman);
  const std::set<QString> english = EnglishOnly(world.program.Path());
  test::RecordingUi ui;
  const auto page = world.MakePage(ui);
  page->OnInitDialog();

  const std::filesystem::path headerOnly = world.work / "header.ppm";
  test::WriteFile(headerOnly, "P6\n100 100\n255\n");
  page->LoadPicture(Q(headerOnly));
  const std::filesystem::path picture = world.work / "page.png";
  test::RenderLines(picture, {"Gut gespeichert"});
  page->LoadPicture(Q(picture));
  {
    const test::TempDir noModels;
    const ScopedVariable models("TESSDATA_PREFIX", noModels.Path().string());
    page->OnPasteText();
  }
  const std::filesystem::path missing = world.work / "kein Ordner";
  ui.savePath = Q(missing / "Bericht.docx");
  page->OnWord();
  ui.savePath = Q(missing / "Bild.png");
  page->OnSaveImage();
  {
    const FileSizeLimit full(2000);
    ui.savePath = Q(world.work / "Bericht.docx");
    page->OnWord();
    ui.savePath = Q(world.work / "Bild.png");
    page->OnSaveImage();
  }

  const QString folder = Q(missing);
  const auto texts = [](const QStringList& list) {
    std::vector<std::string> out;
    for (const QString& text : list) out.push_back(text.toStdString());
    return out;
  };
  EXPECT_THAT(texts(ui.messages),
              ::testing::ElementsAre(
                  QStringLiteral("%1 kann nicht geöffnet werden: Die Bilddaten fehlen oder brechen "
                                 "ab (die Datei ist unvollständig).")
                      .arg(Q(headerOnly))
                      .toStdString(),
                  "Texterkennung fehlgeschlagen",
                  QStringLiteral("Das Dokument wurde nicht gespeichert: %1 kann nicht geschrieben "
                                 "werden: Der Ordner %2 existiert nicht.")
                      .arg(Q(missing / "Bericht.docx"), folder)
                      .toStdString(),
                  QStringLiteral("Das Bild wurde nicht gespeichert: %1 kann nicht geschrieben "
                                 "werden: Der Ordner %2 existiert nicht.")
                      .arg(Q(missing / "Bild.png"), folder)
                      .toStdString(),
                  QStringLiteral("Das Dokument wurde nicht gespeichert: %1 kann nicht geschrieben "
                                 "werden: Das Dokument ist größer, als das Dateisystem erlaubt.")
                      .arg(Q(world.work / "Tessavo" / "temp.docx")) // written there first
                      .toStdString(),
                  QStringLiteral("Das Bild wurde nicht gespeichert: %1 kann nicht geschrieben "
                                 "werden: Der Datenträger ist möglicherweise voll.")
                      .arg(Q(world.work / "Bild.png"))
                      .toStdString()));
  EXPECT_THAT(texts(ui.reasons),
              ::testing::ElementsAre(
                  "Ein Erkennungsmodell ist nicht installiert: Installieren Sie das Debian-Paket "
                  "tesseract-ocr-deu"));
  for (const QString& text : ui.messages + ui.reasons)
    EXPECT_FALSE(EnglishIn(text, english)) << text.toStdString();
}

// Runs the event loop until `done` holds, within a generous bound.
template <class Done> bool Await(Done done) {
  QDeadlineTimer bound(30000);
  while (!done() && !bound.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  return done();
}

TEST(TranslatedWindowTest, TheBandShowsProgressWithCancelAndAConfirmationForAWhile) {
  QWidget preview;
  preview.resize(502, 400);
  int cancels = 0;
  WorkPanel band(&preview, [&] { ++cancels; });
  EXPECT_TRUE(band.isHidden());

  band.ShowProgress(QStringLiteral("Recognising page 1 of 1: 30 %"), 30, QStringLiteral("Cancel"));
  EXPECT_TRUE(band.ShowsProgress());
  EXPECT_EQ(band.Text(), QStringLiteral("Recognising page 1 of 1: 30 %"));
  // Across the bottom of the preview, inside it.
  EXPECT_TRUE(preview.rect().contains(band.geometry()));
  EXPECT_GT(band.geometry().top(), preview.height() / 2);
  band.CancelButton()->click();
  EXPECT_EQ(cancels, 1);

  // The confirmation takes the band's place, with no button to press, and goes by itself.
  band.HideProgress();
  band.ShowConfirmation(QStringLiteral("Saved Report.docx"), std::chrono::milliseconds(50));
  EXPECT_FALSE(band.ShowsProgress());
  EXPECT_EQ(band.Text(), QStringLiteral("Saved Report.docx"));
  EXPECT_TRUE(band.CancelButton()->isHidden());
  ASSERT_TRUE(Await([&] { return band.isHidden(); }));
  EXPECT_EQ(band.Text(), QString());
}

} // namespace
} // namespace tessavo
