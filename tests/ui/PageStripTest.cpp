// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/PageButtons.h"
#include "ui/PageStrip.h"
#include "ui/WindowLayout.h"

#include <QTest>
#include <QToolButton>

#include <gmock/gmock.h>

#include <functional>
#include <string>
#include <vector>

namespace tessavo {
namespace {

QList<QImage> Thumbnails(int count) {
  QList<QImage> thumbnails;
  for (int i = 0; i < count; ++i) {
    QImage page(60, 80, QImage::Format_RGB888);
    page.fill(QColor::fromHsv(i * 30 % 360, 80, 240));
    thumbnails.push_back(page);
  }
  return thumbnails;
}

// A strip at its place in the normal or the zoomed window, recording what the user asked for.
struct StripFixture {
  explicit StripFixture(bool zoomed, int count = 5, int current = 1) {
    strip.SetVertical(zoomed);
    strip.resize(PageStripRect(zoomed).size());
    strip.SetTexts(QStringLiteral("Page %1 of %2"), QStringLiteral("Delete page"),
                   QStringLiteral("Undo delete"));
    strip.SetActions({
        [this](int i) { asked.push_back("choose " + std::to_string(i)); },
        [this](int from, int to) {
          asked.push_back("move " + std::to_string(from) + " " + std::to_string(to));
        },
        [this](int i) { asked.push_back("remove " + std::to_string(i)); },
        [this] { asked.push_back("undo"); },
        [this] { asked.push_back("join"); },
    });
    strip.SetJoinTexts(QStringLiteral("Join with the next page"),
                       QStringLiteral("Join with the page before"), QStringLiteral("Ctrl+J"));
    strip.SetPages(Thumbnails(count), current);
    strip.show();
  }
  QPoint Centre(int index) const { return strip.ThumbnailRect(index).center(); }
  QToolButton* Control(const char* name) const {
    return strip.findChild<QToolButton*>(QString::fromLatin1(name));
  }

  PageStrip strip;
  std::vector<std::string> asked;
};

TEST(PageStrip, ShowsOnlyForADocumentOfManyPages) {
  struct Case {
    int pages;
    bool canUndo;
    bool visible;
  } const cases[] = {{0, false, false}, {1, false, false}, {2, false, true},
                     {50, false, true}, {1, true, true},   {0, true, false}};
  for (const Case& c : cases) {
    StripFixture fixture(false, c.pages, 0);
    fixture.strip.SetCanUndo(c.canUndo);
    EXPECT_EQ(fixture.strip.isVisible(), c.visible) << c.pages << " pages, undo " << c.canUndo;
    EXPECT_EQ(fixture.Control("UndoRemovePage")->isVisible(), c.canUndo && c.visible);
    EXPECT_EQ(fixture.Control("JoinPages")->isVisible(), c.pages >= 2);
  }
  // The join control names the neighbour it joins with, and its key.
  StripFixture joining(false, 3, 1);
  EXPECT_EQ(joining.Control("JoinPages")->toolTip(), "Join with the next page (Ctrl+J)");
  EXPECT_EQ(joining.Control("JoinPages")->accessibleName(), "Join with the next page");
  joining.strip.SetCurrent(2);
  EXPECT_EQ(joining.Control("JoinPages")->toolTip(), "Join with the page before (Ctrl+J)");
  StripFixture fixture(false);
  EXPECT_EQ(fixture.strip.PositionText(), "Page 2 of 5");
  EXPECT_EQ(fixture.strip.accessibleName(), "Page 2 of 5");
  fixture.strip.SetCurrent(4);
  EXPECT_EQ(fixture.strip.PositionText(), "Page 5 of 5");
  fixture.strip.SetCurrent(7); // beyond the end: ignored
  EXPECT_EQ(fixture.strip.Current(), 4);
}

TEST(PageStrip, PassesOnWhatTheUserDoes) {
  using Act = std::function<void(StripFixture&)>;
  struct Case {
    const char* name;
    Act act;
    std::vector<std::string> asked;
  } const cases[] = {
      {"click another page", [](StripFixture& f) { QTest::mouseClick(&f.strip, Qt::LeftButton, {}, f.Centre(2)); },
       {"choose 2"}},
      {"click the page shown", [](StripFixture& f) { QTest::mouseClick(&f.strip, Qt::LeftButton, {}, f.Centre(1)); },
       {}},
      {"drag the first page onto the third",
       [](StripFixture& f) {
         QTest::mousePress(&f.strip, Qt::LeftButton, {}, f.Centre(0));
         QTest::mouseMove(&f.strip, f.Centre(1));
         QTest::mouseMove(&f.strip, f.Centre(2));
         QTest::mouseRelease(&f.strip, Qt::LeftButton, {}, f.Centre(2));
       },
       {"move 0 2"}},
      {"drag back where it was",
       [](StripFixture& f) {
         QTest::mousePress(&f.strip, Qt::LeftButton, {}, f.Centre(2));
         QTest::mouseMove(&f.strip, f.Centre(3));
         QTest::mouseMove(&f.strip, f.Centre(2));
         QTest::mouseRelease(&f.strip, Qt::LeftButton, {}, f.Centre(2));
       },
       {}},
      {"Delete key", [](StripFixture& f) { QTest::keyClick(&f.strip, Qt::Key_Delete); }, {"remove 1"}},
      {"delete control", [](StripFixture& f) { QTest::mouseClick(f.Control("RemovePage"), Qt::LeftButton); },
       {"remove 1"}},
      {"undo with nothing to undo", [](StripFixture& f) { QTest::keyClick(&f.strip, Qt::Key_Z, Qt::ControlModifier); },
       {}},
      {"undo key",
       [](StripFixture& f) {
         f.strip.SetCanUndo(true);
         QTest::keyClick(&f.strip, Qt::Key_Z, Qt::ControlModifier);
       },
       {"undo"}},
      {"undo control",
       [](StripFixture& f) {
         f.strip.SetCanUndo(true);
         QTest::mouseClick(f.Control("UndoRemovePage"), Qt::LeftButton);
       },
       {"undo"}},
      {"join control", [](StripFixture& f) { QTest::mouseClick(f.Control("JoinPages"), Qt::LeftButton); },
       {"join"}},
      {"arrow keys walk the pages, not beyond the ends",
       [](StripFixture& f) {
         QTest::keyClick(&f.strip, Qt::Key_Right);
         QTest::keyClick(&f.strip, Qt::Key_Left);
         f.strip.SetCurrent(4);
         QTest::keyClick(&f.strip, Qt::Key_Right);
         QTest::keyClick(&f.strip, Qt::Key_Home);
       },
       {"choose 2", "choose 0", "choose 0"}},
  };
  for (const bool zoomed : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (zoomed ? ", zoomed" : ", normal"));
      StripFixture fixture(zoomed);
      c.act(fixture);
      EXPECT_EQ(fixture.asked, c.asked);
    }
  }
}

// In both window sizes the strip stands clear of the eighteen buttons and the preview, and the
// page shown is always in view, also at the end of a long document.
TEST(PageStrip, FitsBothWindowSizes) {
  for (const bool zoomed : {false, true}) {
    SCOPED_TRACE(zoomed ? "zoomed" : "normal");
    const QRect place = PageStripRect(zoomed);
    EXPECT_TRUE(QRect(QPoint(0, 0), WindowSize(zoomed)).contains(place));
    for (const PageButton& button : kPageButtons)
      EXPECT_FALSE(ControlRect(button.id, zoomed)->intersects(place)) << button.name;
    EXPECT_FALSE(ControlRect(control_id::kPreview, zoomed)->adjusted(-8, -8, 8, 8).intersects(place));

    StripFixture fixture(zoomed, 50, 0);
    fixture.strip.SetCanUndo(true);
    const QRect area = fixture.strip.ThumbnailArea();
    EXPECT_GE(std::min(area.width(), area.height()), 40);
    const QToolButton* controls[] = {fixture.Control("JoinPages"), fixture.Control("RemovePage"),
                                     fixture.Control("UndoRemovePage")};
    for (const QToolButton* control : controls) {
      EXPECT_FALSE(control->geometry().intersects(area)) << control->objectName().toStdString();
      EXPECT_TRUE(fixture.strip.rect().contains(control->geometry()));
      for (const QToolButton* other : controls)
        EXPECT_TRUE(other == control || !other->geometry().intersects(control->geometry()));
    }
    for (const int current : {49, 20, 0}) {
      fixture.strip.SetCurrent(current);
      EXPECT_TRUE(area.contains(fixture.strip.ThumbnailRect(current))) << current;
    }
    // A wheel turn scrolls, and the page clicked then is the one under the pointer.
    QWheelEvent wheel(area.center(), fixture.strip.mapToGlobal(area.center()), {}, {0, -240},
                      Qt::NoButton, {}, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&fixture.strip, &wheel);
    const QRect third = fixture.strip.ThumbnailRect(2);
    EXPECT_TRUE(area.contains(third));
    QTest::mouseClick(&fixture.strip, Qt::LeftButton, {}, third.center());
    EXPECT_EQ(fixture.asked, std::vector<std::string>{"choose 2"});
  }
}

} // namespace
} // namespace tessavo
