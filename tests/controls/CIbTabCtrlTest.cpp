// SPDX-License-Identifier: GPL-3.0-or-later
#include "controls/CIbTabCtrl.h"

#include "tests/controls/ControlsTestSupport.h"

#include <QDialog>
#include <QPointer>
#include <QTabBar>
#include <QTest>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace tessavo {
namespace {

using test::BoundsOf;
using test::Grab;
using test::Rgb;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// A page that records the tab indices it is told about and asks for a size of its own.
class RecordingPage final : public QWidget, public TabPage {
public:
  explicit RecordingPage(QWidget* parent, QSize hint = QSize(120, 80))
      : QWidget(parent), hint_(hint) {}
  void OnTabChosen(int index) override {
    chosen.push_back(index);
    shownWhenTold.push_back(!isHidden());
  }
  QSize sizeHint() const override { return hint_; }
  QSize minimumSizeHint() const override { return hint_ / 2; }

  std::vector<int> chosen;
  std::vector<bool> shownWhenTold;

private:
  QSize hint_;
};

// A dialog holding the control and three sibling pages, as the settings dialog does: the first a
// page that wants no notification, the other two recording ones.
struct TabDialog {
  TabDialog() {
    tabs = new CIbTabCtrl(&dialog);
    first = new QWidget(&dialog);
    second = new RecordingPage(&dialog, QSize(260, 190));
    third = new RecordingPage(&dialog);
    tabs->AddTabPage(QStringLiteral("Scan"), first);
    tabs->AddTabPage(QStringLiteral("OCR"), second);
    tabs->AddTabPage(QStringLiteral("General"), third);
    tabs->setGeometry(QRect(QPoint(11, 7), tabs->sizeHint()));
    dialog.resize(tabs->geometry().bottomRight().x() + 20, tabs->geometry().bottom() + 40);
  }

  // The page's place in the dialog as the control's own rectangle.
  QRect PageArea() const { return tabs->PageRect().translated(tabs->pos()); }

  QDialog dialog;
  CIbTabCtrl* tabs;
  QWidget* first;
  RecordingPage* second;
  RecordingPage* third;
};

TEST(CIbTabCtrl, AddingHidesEachPageAndNotifiesNobody) {
  QDialog dialog;
  CIbTabCtrl tabs(&dialog);
  RecordingPage a(&dialog);
  RecordingPage b(&dialog);
  a.show();
  b.show();
  tabs.AddTabPage(QStringLiteral("A"), &a);
  tabs.AddTabPage(QStringLiteral("B"), &b);

  EXPECT_FALSE(a.isVisibleTo(&dialog));
  EXPECT_FALSE(b.isVisibleTo(&dialog));
  EXPECT_EQ(tabs.TabCount(), 2);
  EXPECT_EQ(tabs.TabBar()->count(), 2);
  EXPECT_EQ(tabs.TabBar()->tabText(1), QStringLiteral("B"));
  EXPECT_EQ(tabs.Page(0), &a);
  EXPECT_EQ(tabs.Page(1), &b);
  EXPECT_EQ(tabs.Page(2), nullptr);
  EXPECT_EQ(tabs.CurrentIndex(), 0);

  // The first page is shown without a word to it.
  tabs.ShowTabPage(&a);
  EXPECT_TRUE(a.isVisibleTo(&dialog));
  EXPECT_THAT(a.chosen, IsEmpty());
  EXPECT_THAT(b.chosen, IsEmpty());
}

TEST(CIbTabCtrl, ShowTabPageCoversTheBodyBelowTheTabRowAndFollowsIt) {
  TabDialog d;
  d.dialog.show();
  d.tabs->ShowTabPage(d.first);
  const QRect area = d.PageArea();
  EXPECT_EQ(d.first->geometry(), area);
  // Below the tabs and inside the control.
  EXPECT_GE(d.tabs->PageRect().top(), d.tabs->TabBar()->geometry().bottom() + 1);
  EXPECT_TRUE(QRect(QPoint(0, 0), d.tabs->size()).contains(d.tabs->PageRect()));
  // The control asks for room for its largest page.
  EXPECT_GE(area.width(), 260);
  EXPECT_GE(area.height(), 190);

  // Showing another page hides the current tab's page but chooses nothing.
  d.tabs->ShowTabPage(d.third);
  EXPECT_FALSE(d.first->isVisibleTo(&d.dialog));
  EXPECT_TRUE(d.third->isVisibleTo(&d.dialog));
  EXPECT_EQ(d.third->geometry(), area);
  EXPECT_EQ(d.tabs->CurrentIndex(), 0);
  EXPECT_EQ(d.tabs->TabBar()->currentIndex(), 0);
  EXPECT_THAT(d.third->chosen, IsEmpty());

  // The shown page moves and grows with the control.
  d.tabs->setGeometry(d.tabs->geometry().adjusted(5, 9, 40, 30));
  EXPECT_EQ(d.third->geometry(), d.PageArea());
}

TEST(CIbTabCtrl, ChoosingATabShowsItsPageThenTellsItTheIndex) {
  TabDialog d;
  auto* probe = new RecordingPage(&d.dialog);
  d.tabs->AddTabPage(QStringLiteral("Probe"), probe);
  d.tabs->ShowTabPage(d.first);
  d.dialog.show();
  QTabBar& bar = *d.tabs->TabBar();

  QTest::mouseClick(&bar, Qt::LeftButton, {}, bar.tabRect(1).center());
  EXPECT_EQ(d.tabs->CurrentIndex(), 1);
  EXPECT_TRUE(d.second->isVisibleTo(&d.dialog));
  EXPECT_FALSE(d.first->isVisibleTo(&d.dialog));
  EXPECT_EQ(d.second->geometry(), d.PageArea());

  bar.setCurrentIndex(0);
  EXPECT_TRUE(d.first->isVisibleTo(&d.dialog));
  EXPECT_FALSE(d.second->isVisibleTo(&d.dialog));
  bar.setCurrentIndex(1);
  // Choosing the tab already chosen is no choice.
  bar.setCurrentIndex(1);
  bar.setCurrentIndex(2);

  EXPECT_THAT(d.second->chosen, ElementsAre(1, 1));
  EXPECT_THAT(d.second->shownWhenTold, ElementsAre(true, true));
  EXPECT_THAT(d.third->chosen, ElementsAre(2));
  EXPECT_EQ(d.tabs->CurrentIndex(), 2);
  EXPECT_FALSE(d.second->isVisibleTo(&d.dialog));

  // The keyboard chooses as the mouse does.
  bar.setFocus();
  QTest::keyClick(&bar, Qt::Key_Right);
  EXPECT_EQ(d.tabs->CurrentIndex(), 3);
  EXPECT_THAT(probe->chosen, ElementsAre(3));
  EXPECT_TRUE(probe->isVisibleTo(&d.dialog));
  EXPECT_FALSE(d.third->isVisibleTo(&d.dialog));
}

TEST(CIbTabCtrl, PagesStayTheirOwners) {
  auto dialog = std::make_unique<QDialog>();
  QPointer<QWidget> kept = new QWidget(dialog.get());
  QPointer<RecordingPage> gone = new RecordingPage(dialog.get());
  {
    auto tabs = std::make_unique<CIbTabCtrl>(dialog.get());
    tabs->AddTabPage(QStringLiteral("Kept"), kept);
    tabs->AddTabPage(QStringLiteral("Gone"), gone);
    tabs->ShowTabPage(kept);
    delete gone.data();
    // The tab of a destroyed page shows nothing; the current page is hidden all the same.
    tabs->TabBar()->setCurrentIndex(1);
    EXPECT_EQ(tabs->Page(1), nullptr);
    EXPECT_EQ(tabs->CurrentIndex(), 1);
    EXPECT_FALSE(kept->isVisibleTo(dialog.get()));
    tabs->TabBar()->setCurrentIndex(0);
    EXPECT_TRUE(kept->isVisibleTo(dialog.get()));
  }
  EXPECT_FALSE(kept.isNull());
}

TEST(CIbTabCtrl, DrawsTheBodyAndMarksTheChosenTab) {
  const QRgb kBody = Rgb(250, 251, 252);
  const QRgb kMark = Rgb(14, 124, 134);
  TabDialog d;
  QPalette palette = d.tabs->palette();
  palette.setColor(QPalette::Base, QColor(kBody));
  palette.setColor(QPalette::Highlight, QColor(kMark));
  d.tabs->setPalette(palette);
  d.tabs->resize(d.tabs->size() + QSize(0, 20));

  const QRect bar = d.tabs->TabBar()->geometry();
  const auto markOf = [&](int tab) {
    const QImage shown = Grab(*d.tabs);
    return BoundsOf(shown.copy(bar), kMark).translated(bar.topLeft()) &
           d.tabs->TabBar()->tabRect(tab).translated(bar.topLeft());
  };
  const QImage shown = Grab(*d.tabs);
  // The body fills the control below the tab row.
  EXPECT_EQ(shown.pixel(d.tabs->width() / 2, d.tabs->height() - 10) & 0xFFFFFFu, kBody & 0xFFFFFFu);
  EXPECT_EQ(shown.pixel(d.tabs->width() / 2, bar.bottom() + 10) & 0xFFFFFFu, kBody & 0xFFFFFFu);
  // The mark runs under the chosen tab's text and moves with the choice.
  EXPECT_FALSE(markOf(0).isEmpty());
  EXPECT_TRUE(markOf(1).isEmpty());
  d.tabs->TabBar()->setCurrentIndex(1);
  EXPECT_TRUE(markOf(0).isEmpty());
  EXPECT_FALSE(markOf(1).isEmpty());
}

} // namespace
} // namespace tessavo
