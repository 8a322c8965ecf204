// SPDX-License-Identifier: GPL-3.0-or-later
// The main window offscreen: its layout in both sizes, its pictures, the keys and close requests
// it answers, and dragging by the title strip.
#include "ui/COCRPageDlg.h"

#include "app/PictureIds.h"
#include "app/StringIds.h"
#include "controls/CMyButton.h"
#include "controls/CMyStatic.h"
#include "ocr/COCREngine.h"
#include "ocr/LanguageCatalogue.h"
#include "tests/ui/PageFixture.h"
#include "ui/PageButtons.h"
#include "ui/PageMode.h"
#include "scan/CScanner_FreeImage.h"
#include "ui/WindowPlacement.h"
#include "ui/settings/CMainSettingDialogPage1.h"
#include "ui/settings/COCRSettingDlg.h"

#include <QAccessible>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QKeySequence>
#include <QLabel>
#include <QPushButton>
#include <QSet>
#include <QTest>
#include <QTimer>

#include <gmock/gmock.h>

#include <cerrno>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace tessavo {
namespace {

using test::PageWorld;
using test::Q;
using ::testing::HasSubstr;

struct Window {
  PageWorld world;
  std::unique_ptr<COCRPageDlg> page;

  // `plugIn` adds drives before the page looks for the scanner.
  explicit Window(QString guide = QString(), bool withScanner = true,
                  const std::function<void(scansim::SimulatedDrives&)>& plugIn = {})
      : world(withScanner) {
    if (plugIn) plugIn(world.drives);
    page = std::make_unique<COCRPageDlg>(
        MainPageContext{world.settings, *world.resources, world.WorkFolder(), QString(),
                        std::move(guide)},
        world.nvusbTable, std::make_unique<ManualPollTimer>());
  }
  CMyButton& Button(int id) { return *page->Button(id); }
  // Runs the page modally; `during` runs inside the modal loop, then the page is closed by the
  // window system's close request unless `during` ended it. Returns the modal result.
  int RunModal(const std::function<void()>& during) {
    int result = -1;
    QTimer::singleShot(0, page.get(), [&] {
      during();
      if (page->isVisible()) page->close();
    });
    result = page->exec();
    return result;
  }
};

// Where every control stands, as (x, y, width, height), normal then zoomed.
struct Place {
  int id;
  QRect normal;
  QRect zoomed;
};
const Place kLayout[] = {
    {control_id::kPreview, {149, 76, 502, 400}, {149, 78, 982, 760}},
    {control_id::kHelp, {632, 6, 24, 20}, {1103, 6, 24, 20}},
    {control_id::kMinimize, {672, 6, 24, 20}, {1143, 6, 24, 20}},
    {control_id::kZoom, {712, 6, 24, 20}, {1183, 6, 24, 20}},
    {control_id::kExit, {752, 6, 24, 20}, {1223, 6, 24, 20}},
    {control_id::kSaveImage, {9, 76, 100, 100}, {9, 78, 100, 100}},
    {control_id::kSaveText, {9, 177, 100, 100}, {9, 179, 100, 100}},
    {control_id::kPdf, {9, 278, 100, 100}, {9, 280, 100, 100}},
    {control_id::kWord, {9, 379, 100, 100}, {9, 381, 100, 100}},
    {control_id::kPasteOcrContent, {691, 76, 100, 100}, {1171, 78, 100, 100}},
    {control_id::kPasteText, {691, 177, 100, 100}, {1171, 179, 100, 100}},
    {control_id::kSetting, {691, 278, 100, 100}, {1171, 280, 100, 100}},
    {control_id::kPrintImage, {691, 379, 100, 100}, {1171, 381, 100, 100}},
    {control_id::kRotateLeft, {226, 506, 58, 58}, {466, 866, 58, 58}},
    {control_id::kRotateRight, {285, 506, 58, 58}, {525, 866, 58, 58}},
    {control_id::kFlip, {344, 506, 58, 58}, {584, 866, 58, 58}},
    {control_id::kMirror, {403, 506, 58, 58}, {643, 866, 58, 58}},
    {control_id::kTrim, {462, 506, 58, 58}, {702, 866, 58, 58}},
    {control_id::kDownload, {521, 506, 58, 58}, {761, 866, 58, 58}},
};

QRect Geometry(Window& window, int id) {
  if (id == control_id::kPreview) return window.page->Preview()->geometry();
  return window.Button(id).geometry();
}

TEST(PageWindowTest, LayoutInBothSizesAndZoomKeepsTheTopLeftCornerWhereTheWindowFits) {
  Window window;
  COCRPageDlg& page = *window.page;
  EXPECT_TRUE(page.windowFlags() & Qt::FramelessWindowHint);
  EXPECT_EQ(page.windowTitle(), "Tessavo");
  EXPECT_FALSE(page.windowIcon().isNull());
  EXPECT_EQ(page.size(), QSize(800, 600));
  for (const Place& place : kLayout) EXPECT_EQ(Geometry(window, place.id), place.normal) << place.id;
  // The rounded shape: the corner pixel is cut away, the middle of the top edge is not.
  EXPECT_FALSE(page.mask().contains(QPoint(0, 0)));
  EXPECT_TRUE(page.mask().contains(QPoint(400, 0)));

  page.move(40, 50);
  QTest::mouseClick(&window.Button(control_id::kZoom), Qt::LeftButton);
  EXPECT_EQ(page.size(), QSize(1280, 960));
  EXPECT_EQ(page.pos(), QPoint(40, 50));
  EXPECT_EQ(window.world.settings.GetProfileInt("Tessavo", "MaxWnd", -1), 1);
  for (const Place& place : kLayout) EXPECT_EQ(Geometry(window, place.id), place.zoomed) << place.id;
  EXPECT_FALSE(page.mask().contains(QPoint(1279, 959)));

  QTest::mouseClick(&window.Button(control_id::kZoom), Qt::LeftButton);
  EXPECT_EQ(page.size(), QSize(800, 600));
  EXPECT_EQ(window.world.settings.GetProfileInt("Tessavo", "MaxWnd", -1), 0);

  // Zoomed near the 1920 x 1080 screen's right and bottom edges, the window moves in just enough.
  page.move(1000, 300);
  QTest::mouseClick(&window.Button(control_id::kZoom), Qt::LeftButton);
  EXPECT_EQ(page.geometry(), QRect(640, 120, 1280, 960));
}

TEST(PageWindowTest, OnTheLaptopScreenAStoredZoomStartsNormalAndZoomIsDisabledSayingWhy) {
  // The test screens: a 1920 x 1080 desk monitor, a 1366 x 768 laptop to its right.
  PageWorld world;
  world.settings.WriteProfileInt("Tessavo", "MaxWnd", 1);
  world.settings.WriteProfileBinary(
      "Tessavo", "WP", WindowPlacement::ForNormalWindow(QRect(2000, 40, 800, 600)).ToRecord());
  world.resources->LoadLanguageModule(lang::kGerman);
  auto page = std::make_unique<COCRPageDlg>(
      MainPageContext{world.settings, *world.resources, world.WorkFolder(), QString(), QString()},
      world.nvusbTable, std::make_unique<ManualPollTimer>());
  EXPECT_EQ(page->pos(), QPoint(2000, 40));
  EXPECT_EQ(page->size(), QSize(800, 600));
  CMyButton& zoom = *page->Button(control_id::kZoom);
  EXPECT_FALSE(zoom.isEnabled());
  EXPECT_EQ(zoom.toolTip(), world.resources->LoadString(control_id::kZoom) + "\n" +
                                world.resources->LoadString(string_id::kZoomDoesNotFit));
  EXPECT_THAT(zoom.toolTip().toStdString(), HasSubstr("Bildschirm"));
  QTest::mouseClick(&zoom, Qt::LeftButton);
  EXPECT_EQ(page->size(), QSize(800, 600));
  page.reset();
  EXPECT_EQ(world.settings.GetProfileInt("Tessavo", "MaxWnd", -1), 0);
}

TEST(PageWindowTest, AZoomedWindowDraggedToTheLaptopScreenComesBackToTheNormalSize) {
  Window window;
  COCRPageDlg& page = *window.page;
  CMyButton& zoom = window.Button(control_id::kZoom);
  QTest::mouseClick(&zoom, Qt::LeftButton);
  ASSERT_EQ(page.size(), QSize(1280, 960));
  page.show();
  page.move(2000, 40);
  EXPECT_TRUE(QTest::qWaitFor([&] { return page.size() == QSize(800, 600); }, 10000));
  EXPECT_FALSE(zoom.isEnabled());
  page.move(100, 40);
  EXPECT_TRUE(QTest::qWaitFor([&] { return zoom.isEnabled(); }, 10000));
  EXPECT_EQ(zoom.toolTip(), window.world.resources->LoadString(control_id::kZoom));
  page.hide();
}

TEST(PageWindowTest, ButtonsCarryTheirPicturesTooltipsAndInitialStates) {
  Window window;
  // Word starts disabled: it shows its disabled picture, the same pixels as the module's.
  const QImage word = window.Button(control_id::kWord).grab().toImage();
  QImage disabled;
  ASSERT_TRUE(disabled.loadFromData(window.world.resources->LoadPicture(picture_id::kWord.disabled)));
  EXPECT_EQ(word.convertToFormat(QImage::Format_RGB32).pixel(50, 30),
            disabled.convertToFormat(QImage::Format_RGB32).pixel(50, 30));
  EXPECT_FALSE(window.Button(control_id::kWord).isEnabled());
  EXPECT_TRUE(window.Button(control_id::kDownload).isEnabled());
  EXPECT_TRUE(window.Button(control_id::kSetting).isEnabled());

  // Each tooltip names its own command, the title strip's too, with its key where it has one.
  EXPECT_EQ(window.Button(control_id::kWord).toolTip(), "Save as Word document");
  EXPECT_EQ(window.Button(control_id::kPdf).toolTip(), "Save as PDF");
  EXPECT_EQ(window.Button(control_id::kRotateLeft).toolTip(), "Rotate left (Ctrl+L)");
  EXPECT_EQ(window.Button(control_id::kPasteOcrContent).toolTip(), "Copy Rich Text (Ctrl+Shift+C)");
  EXPECT_EQ(window.Button(control_id::kPasteText).toolTip(), "Copy Text (Ctrl+C)");
  EXPECT_EQ(window.Button(control_id::kPrintImage).toolTip(), "Print Image (Ctrl+P)");
  EXPECT_EQ(window.Button(control_id::kExit).toolTip(), "Exit (Ctrl+Q)");
  EXPECT_EQ(window.Button(control_id::kMinimize).toolTip(), "Minimize");
}

// The commands' keys, as a user of a desktop expects them.
struct Keys {
  int id;
  QKeyCombination keys;
};
const Keys kKeys[] = {
    {control_id::kSaveText, Qt::CTRL | Qt::Key_S},
    {control_id::kSaveImage, Qt::CTRL | Qt::SHIFT | Qt::Key_S},
    {control_id::kPasteText, Qt::CTRL | Qt::Key_C},
    {control_id::kPasteOcrContent, Qt::CTRL | Qt::SHIFT | Qt::Key_C},
    {control_id::kPrintImage, Qt::CTRL | Qt::Key_P},
    {control_id::kDownload, Qt::CTRL | Qt::Key_O},
    {control_id::kRotateRight, Qt::CTRL | Qt::Key_R},
    {control_id::kRotateLeft, Qt::CTRL | Qt::Key_L},
    {control_id::kHelp, QKeyCombination(Qt::Key_F1)},
    {control_id::kExit, Qt::CTRL | Qt::Key_Q},
};

// The tooltip of the button `id` named `name`: the name, then its key if it has one.
QString WithKeys(const QString& name, int id) {
  for (const Keys& k : kKeys)
    if (k.id == id)
      return name + QStringLiteral(" (") +
             QKeySequence(k.keys).toString(QKeySequence::NativeText) + QLatin1Char(')');
  return name;
}

// What a screen reader says of a widget: its accessible name, then its description.
std::pair<QString, QString> Heard(QWidget& widget) {
  QAccessibleInterface* face = QAccessible::queryAccessibleInterface(&widget);
  if (face == nullptr) return {};
  return {face->text(QAccessible::Name), face->text(QAccessible::Description)};
}

// Chooses interface language `position` in the settings dialog opened by the Setting button, and
// confirms it with OK, as a person would.
void ChooseInterfaceLanguage(Window& window, int position) {
  QTimer::singleShot(0, window.page.get(), [position] {
    QWidget* modal = QApplication::activeModalWidget();
    auto* dialog = dynamic_cast<COCRSettingDlg*>(modal);
    if (dialog == nullptr) {
      ADD_FAILURE() << "no settings dialog";
      if (modal != nullptr) modal->close();
      return;
    }
    dialog->GeneralPage().LanguageBox()->setCurrentIndex(position);
    QTest::mouseClick(dialog->OkButton(), Qt::LeftButton);
  });
  QTest::mouseClick(&window.Button(control_id::kSetting), Qt::LeftButton);
}

TEST(PageWindowTest, ScreenReadersHearEachCommandAndWhatItDoesInTheInterfaceLanguage) {
  struct Case {
    int id;
    std::pair<const char*, const char*> english, german; // name, description
  };
  const Case cases[] = {
      {control_id::kPdf,
       {"Save as PDF", "Recognizes the text and saves a searchable PDF"},
       {"Als PDF speichern", "Erkennt den Text und speichert ein durchsuchbares PDF"}},
      {control_id::kPasteOcrContent,
       {"Copy Rich Text", "Recognizes the text and puts it on the clipboard with its layout"},
       {"Formatiert kopieren",
        "Erkennt den Text und legt ihn samt Formatierung in die Zwischenablage"}},
      {control_id::kRotateRight,
       {"Rotate right", "Turns the page a quarter turn to the right"},
       {"Nach rechts drehen", "Dreht die Seite um eine Vierteldrehung nach rechts"}},
      {control_id::kExit, {"Exit", "Closes Tessavo"}, {"Beenden", "Schließt Tessavo"}},
  };
  const auto expectHeard = [&](Window& window, auto language, const char* preview) {
    for (const auto& c : cases) {
      const auto& [name, description] = c.*language;
      EXPECT_EQ(Heard(window.Button(c.id)),
                std::make_pair(QString::fromUtf8(name), QString::fromUtf8(description)))
          << c.id;
    }
    // Every button: its command's name, shown as its tooltip too (with its key, in the desktop's
    // words), and something more about it.
    QSet<QString> names;
    for (const PageButton& entry : kPageButtons) {
      CMyButton& button = window.Button(entry.id);
      const auto [name, description] = Heard(button);
      EXPECT_FALSE(name.isEmpty()) << entry.name;
      EXPECT_EQ(button.toolTip(), WithKeys(name, entry.id)) << entry.name;
      EXPECT_FALSE(description.isEmpty()) << entry.name;
      EXPECT_NE(description, name) << entry.name;
      names.insert(name);
    }
    EXPECT_EQ(names.size(), std::ssize(kPageButtons));
    EXPECT_EQ(Heard(*window.page->Preview()).first, QString::fromUtf8(preview));
  };

  Window window;
  expectHeard(window, &Case::english, "Page preview");
  // German chosen in the settings: what is heard and what is seen follow at once, the names the
  // buttons' pictures carry too.
  const QImage saveImage = window.Button(control_id::kSaveImage).grab().toImage();
  const QSize size = window.page->size();
  ChooseInterfaceLanguage(window, 3);
  ASSERT_TRUE(window.world.resources->LanguageModulePath().endsWith(QStringLiteral("LangGer.rcc")));
  expectHeard(window, &Case::german, "Seitenvorschau");
  EXPECT_NE(window.Button(control_id::kSaveImage).grab().toImage(), saveImage);
  EXPECT_EQ(window.page->size(), size);
  EXPECT_EQ(window.page->ScannerState()->text(), QStringLiteral("Scanner bereit"));
}

TEST(PageWindowTest, HelpShownOnlyWithAGuide) {
  Window without;
  without.page->show();
  EXPECT_FALSE(without.Button(control_id::kHelp).isVisible());
  Window with(QStringLiteral("/opt/tessavo/quick_start_guide_en.pdf"));
  with.page->show();
  EXPECT_TRUE(with.Button(control_id::kHelp).isVisible());
}

TEST(PageWindowTest, EnterAndEscLeaveThePageOpenTheCloseRequestEndsItWithOk) {
  Window window;
  bool openAfterKeys = false;
  const int result = window.RunModal([&] {
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape})
      QTest::keyClick(window.page.get(), key);
    QTest::keyClick(&window.Button(control_id::kSetting), Qt::Key_Escape);
    openAfterKeys = window.page->isVisible();
  });
  EXPECT_TRUE(openAfterKeys);
  EXPECT_EQ(result, 1);
}

// Shows the page and makes it the active window, as keys need.
void ShowActive(Window& window) {
  window.page->show();
  window.page->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window.page.get()));
}

QWidget& Widget(Window& window, int id) {
  return id == control_id::kPreview ? static_cast<QWidget&>(*window.page->Preview())
                                    : window.Button(id);
}

TEST(PageWindowTest, TabFollowsTheLayoutAndPassesDisabledButtonsBy) {
  Window window(QStringLiteral("/opt/tessavo/quick_start_guide_en.pdf"));
  ShowActive(window);
  for (const PageButton& entry : kPageButtons) window.page->EnableButton(entry.id, true);
  const struct {
    int from, next;
  } cases[] = {
      // the left column, top down, then the preview
      {control_id::kSaveImage, control_id::kSaveText},
      {control_id::kSaveText, control_id::kPdf},
      {control_id::kPdf, control_id::kWord},
      {control_id::kWord, control_id::kPreview},
      // the editing row under the preview, left to right
      {control_id::kPreview, control_id::kRotateLeft},
      {control_id::kRotateLeft, control_id::kRotateRight},
      {control_id::kRotateRight, control_id::kFlip},
      {control_id::kFlip, control_id::kMirror},
      {control_id::kMirror, control_id::kTrim},
      {control_id::kTrim, control_id::kDownload},
      // the right column, top down
      {control_id::kDownload, control_id::kPasteOcrContent},
      {control_id::kPasteOcrContent, control_id::kPasteText},
      {control_id::kPasteText, control_id::kSetting},
      {control_id::kSetting, control_id::kPrintImage},
      // the title strip, left to right, and round again
      {control_id::kPrintImage, control_id::kHelp},
      {control_id::kHelp, control_id::kMinimize},
      {control_id::kMinimize, control_id::kZoom},
      {control_id::kZoom, control_id::kExit},
      {control_id::kExit, control_id::kSaveImage},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.from);
    Widget(window, c.from).setFocus();
    ASSERT_TRUE(Widget(window, c.from).hasFocus());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), &Widget(window, c.next));
    // Shift+Tab walks back the same way.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), &Widget(window, c.from));
  }

  // The preview shows its focus too: its pixels differ with and without it.
  window.Button(control_id::kWord).setFocus();
  const QImage unfocused = window.page->Preview()->grab().toImage();
  window.page->Preview()->setFocus();
  EXPECT_NE(window.page->Preview()->grab().toImage(), unfocused);

  // Off, as without a page, a button is passed by; hidden, as Help without a guide, too.
  window.page->EnableButton(control_id::kWord, false);
  window.Button(control_id::kHelp).hide();
  window.Button(control_id::kPdf).setFocus();
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), window.page->Preview());
  window.Button(control_id::kPrintImage).setFocus();
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), &window.Button(control_id::kMinimize));
}

TEST(PageWindowTest, EachKeyPressesItsButtonAndNothingWhileTheButtonIsOffOrHidden) {
  Window window(QStringLiteral("/opt/tessavo/quick_start_guide_en.pdf"));
  ShowActive(window);
  // The buttons' commands are shown working by their clicks elsewhere; here the clicks are
  // counted instead, so that no save or print dialog opens.
  std::map<int, int> clicks;
  for (const PageButton& entry : kPageButtons) {
    CMyButton& button = window.Button(entry.id);
    QObject::disconnect(&button, &CMyButton::clicked, nullptr, nullptr);
    QObject::connect(&button, &CMyButton::clicked, [&clicks, id = entry.id] { ++clicks[id]; });
    window.page->EnableButton(entry.id, true);
  }
  const auto press = [&](QKeyCombination keys) {
    QTest::keyClick(window.page.get(), keys.key(), keys.keyboardModifiers());
  };
  for (const Keys& k : kKeys) {
    SCOPED_TRACE(WithKeys(QString::number(k.id), k.id).toStdString());
    clicks.clear();
    press(k.keys);
    EXPECT_EQ(clicks, (std::map<int, int>{{k.id, 1}}));
    // The same key with the focus on another button still presses its own.
    window.Button(control_id::kSetting).setFocus();
    clicks.clear();
    press(k.keys);
    EXPECT_EQ(clicks, (std::map<int, int>{{k.id, 1}}));

    window.page->EnableButton(k.id, false);
    clicks.clear();
    press(k.keys);
    EXPECT_TRUE(clicks.empty());
    window.page->EnableButton(k.id, true);
  }
  window.Button(control_id::kHelp).hide();
  clicks.clear();
  press(QKeyCombination(Qt::Key_F1));
  EXPECT_TRUE(clicks.empty());
}

// A white 40 x 30 picture file in the work folder; empty when it cannot be written.
QString PictureFile(Window& window) {
  const QString file = Q(window.world.work / "picture.png");
  QImage picture(40, 30, QImage::Format_RGB888);
  picture.fill(Qt::white);
  return picture.save(file) ? file : QString();
}

TEST(PageWindowTest, KeysRunTheCommandsOfThePage) {
  Window window;
  const QString file = PictureFile(window);
  ASSERT_FALSE(file.isEmpty());
  bool rotated = false;
  bool openAfterRotating = false;
  const int result = window.RunModal([&] {
    window.page->activateWindow();
    if (!QTest::qWaitForWindowActive(window.page.get())) return;
    window.page->Controller().LoadPicture(file);
    QTest::keyClick(window.page.get(), Qt::Key_R, Qt::ControlModifier);
    const CScanner_FreeImage* scanner = window.page->Controller().Scanner();
    rotated = scanner && scanner->Width() == 30 && scanner->Height() == 40;
    QTest::keyClick(window.page.get(), Qt::Key_L, Qt::ControlModifier);
    rotated = rotated && scanner->Width() == 40 && scanner->Height() == 30;
    // Undo takes the left turn back; both redo keys do it again.
    QTest::keyClick(window.page.get(), Qt::Key_Z, Qt::ControlModifier);
    rotated = rotated && scanner->Width() == 30 && scanner->Height() == 40;
    QTest::keyClick(window.page.get(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    rotated = rotated && scanner->Width() == 40 && scanner->Height() == 30;
    QTest::keyClick(window.page.get(), Qt::Key_Z, Qt::ControlModifier);
    QTest::keyClick(window.page.get(), Qt::Key_Y, Qt::ControlModifier);
    rotated = rotated && scanner->Width() == 40 && scanner->Height() == 30;
    openAfterRotating = window.page->isVisible();
    QTest::keyClick(window.page.get(), Qt::Key_Q, Qt::ControlModifier);
  });
  EXPECT_TRUE(rotated);
  EXPECT_TRUE(openAfterRotating);
  EXPECT_EQ(result, 1);
  EXPECT_FALSE(window.page->isVisible());
}

TEST(PageWindowTest, EscLeavesTrimmingWhereverTheFocusIs) {
  Window window;
  const QString file = PictureFile(window);
  ASSERT_FALSE(file.isEmpty());
  ShowActive(window);
  window.page->Controller().LoadPicture(file);
  for (int focus : {control_id::kTrim, control_id::kPreview}) {
    SCOPED_TRACE(focus);
    QTest::mouseClick(&window.Button(control_id::kTrim), Qt::LeftButton);
    ASSERT_EQ(window.page->Controller().Mode(), PageMode::Trimming);
    Widget(window, focus).setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_EQ(window.page->Controller().Mode(), PageMode::Ready);
    EXPECT_TRUE(window.Button(control_id::kWord).isEnabled());
    EXPECT_EQ(window.page->Controller().Scanner()->Width(), 40);
    EXPECT_TRUE(window.page->isVisible());
  }
}

TEST(PageWindowTest, ExitEndsTheModalRunWithOk) {
  Window window;
  const int result =
      window.RunModal([&] { QTest::mouseClick(&window.Button(control_id::kExit), Qt::LeftButton); });
  EXPECT_EQ(result, 1);
  EXPECT_FALSE(window.page->isVisible());
}

TEST(PageWindowTest, EndModalEndsDialogsOpenOverThePage) {
  Window window;
  bool nestedEnded = false;
  const int result = window.RunModal([&] {
    QDialog nested(window.page.get());
    QTimer::singleShot(0, window.page.get(), [&] { window.page->EndModal(); });
    nested.exec();
    nestedEnded = true;
  });
  EXPECT_TRUE(nestedEnded);
  EXPECT_EQ(result, 1);
}

TEST(PageWindowTest, DraggingByTheTitleStripOnly) {
  Window window;
  COCRPageDlg& page = *window.page;
  page.show();
  page.move(100, 100);
  const auto drag = [&](QPoint from) {
    const QPoint start = page.pos();
    QTest::mousePress(&page, Qt::LeftButton, {}, from);
    QMouseEvent move(QEvent::MouseMove, QPointF(from + QPoint(30, 20)),
                     QPointF(page.mapToGlobal(from) + QPoint(30, 20)), Qt::NoButton,
                     Qt::LeftButton, {});
    QApplication::sendEvent(&page, &move);
    QTest::mouseRelease(&page, Qt::LeftButton, {}, from + QPoint(30, 20));
    const QPoint moved = page.pos() - start;
    page.move(100, 100);
    return moved;
  };
  EXPECT_EQ(drag(QPoint(300, 10)), QPoint(30, 20)); // in the strip
  EXPECT_EQ(drag(QPoint(300, 40)), QPoint(0, 0));   // below it
  // Over the title-strip buttons' places, Help's included while it is hidden.
  EXPECT_EQ(drag(QPoint(640, 10)), QPoint(0, 0));
  EXPECT_EQ(drag(QPoint(760, 10)), QPoint(0, 0));
  EXPECT_EQ(page.cursor().shape(), Qt::ArrowCursor);
}

// The text drawn in `picture`, as the recognition engine reads it (English).
std::string ReadText(const QImage& picture) {
  test::TempDir dir;
  // Enlarged to the size of print at 300 dpi, the size the recogniser reads best.
  QImage page = picture.scaled(picture.size() * 3, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                    .convertToFormat(QImage::Format_Grayscale8);
  page.setDotsPerMeterX(11811);
  page.setDotsPerMeterY(11811);
  const std::filesystem::path file = dir / "preview.png";
  if (!page.save(Q(file))) return {};
  COCREngine engine;
  engine.Recognize(std::vector<std::int32_t>{kEnglishUsaLanguageIndex}, file);
  engine.SaveText(dir / "preview.txt");
  return test::ReadFile(dir / "preview.txt");
}

// The access hint is drawn over the preview, readable, until the scanner is found; the preview
// is then as it is on a page that never had one.
TEST(PageWindowTest, TheAccessHintIsDrawnOverThePreviewUntilAScannerIsFound) {
  Window window(QString(), false, [](auto& drives) { drives.RefuseDrive('C', EACCES); });
  CMyStatic& preview = *window.page->Preview();
  const QImage shown = preview.grab().toImage();
  const std::string text = ReadText(shown);
  EXPECT_THAT(text, HasSubstr("not allowed to open")) << text;
  EXPECT_THAT(text, HasSubstr("sudo tessavo-scan")) << text;
  EXPECT_THAT(text, HasSubstr("grant-access")) << text;
  EXPECT_TRUE(preview.accessibleDescription().endsWith(
      QStringLiteral("\nsudo tessavo-scan --grant-access")));

  window.world.drives.AddScanner('G');
  window.page->Controller().OnPresenceTimer();
  const QImage gone = preview.grab().toImage();
  EXPECT_NE(gone, shown);
  EXPECT_TRUE(preview.accessibleDescription().isEmpty());
  Window plain(QString(), false);
  EXPECT_EQ(gone, plain.page->Preview()->grab().toImage());
}

} // namespace
} // namespace tessavo
