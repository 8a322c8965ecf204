// SPDX-License-Identifier: GPL-3.0-or-later
#include "controls/CMyStatic.h"

#include "tests/controls/ControlsTestSupport.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>

#include <gtest/gtest.h>

#include <vector>

namespace tessavo {
namespace {

using test::BoundsOf;
using test::Grab;
using test::Rgb;

TEST(CMyStatic, NeverErasesAndFollowsThePointer) {
  CMyStatic area;
  // With this attribute Qt clears nothing before a paint, so pixels that the paint code skips
  // could hold leftovers.
  EXPECT_TRUE(area.testAttribute(Qt::WA_OpaquePaintEvent));
  EXPECT_FALSE(area.autoFillBackground());
  EXPECT_TRUE(area.hasMouseTracking());
}

TEST(CMyStatic, PainterDrawsTheWholeClientArea) {
  CMyStatic area;
  area.resize(37, 23);
  area.move(5, 6);
  std::vector<QRect> clients;
  std::vector<bool> busy;
  area.SetPainter([&](QPainter& painter, const QRect& client) {
    clients.push_back(client);
    // Read during the paint, to show that a flag set before the grab is visible to the callback.
    busy.push_back(area.Busy());
    painter.fillRect(client, QColor(Rgb(10, 200, 30)));
  });
  area.SetBusy(true);

  const QImage shown = Grab(area);
  ASSERT_EQ(clients.size(), 1u);
  EXPECT_EQ(clients.front(), QRect(0, 0, 37, 23));
  EXPECT_TRUE(busy.front());
  EXPECT_EQ(BoundsOf(shown, Rgb(10, 200, 30)), QRect(0, 0, 37, 23));
}

TEST(CMyStatic, WithoutPainterFillsWithTheWindowColour) {
  CMyStatic area;
  area.resize(8, 4);
  QPalette palette = area.palette();
  palette.setColor(QPalette::Window, QColor(Rgb(1, 2, 3)));
  area.setPalette(palette);
  EXPECT_EQ(BoundsOf(Grab(area), Rgb(1, 2, 3)), QRect(0, 0, 8, 4));
}

TEST(CMyStatic, SettingBusyDoesNotRepaint) {
  CMyStatic area;
  area.resize(8, 4);
  int paints = 0;
  area.SetPainter([&paints](QPainter&, const QRect&) { ++paints; });
  area.show();
  QApplication::processEvents();
  QApplication::sendPostedEvents();
  // Showing may paint more than once, so only paints after this point count against SetBusy.
  const int settled = paints;

  area.SetBusy(true);
  QApplication::sendPostedEvents();
  EXPECT_TRUE(area.Busy());
  EXPECT_EQ(paints, settled);
}

// Records the mouse events that reach it, in its own coordinates.
class MouseRecorder : public QWidget {
public:
  // Qt drops a move without a button for a widget that does not track the mouse, also when it
  // comes up from a child. Without this the recorder would miss that row.
  MouseRecorder() { setMouseTracking(true); }
  std::vector<std::pair<QEvent::Type, QPoint>> seen;

protected:
  void mousePressEvent(QMouseEvent* event) override { Record(event); }
  void mouseMoveEvent(QMouseEvent* event) override { Record(event); }
  void mouseReleaseEvent(QMouseEvent* event) override { Record(event); }
  void mouseDoubleClickEvent(QMouseEvent* event) override { Record(event); }

private:
  void Record(QMouseEvent* event) {
    seen.emplace_back(event->type(), event->position().toPoint());
    event->accept();
  }
};

TEST(CMyStatic, MouseEventsReachTheParent) {
  const struct {
    const char* name;
    QEvent::Type type;
    Qt::MouseButton button;
    Qt::MouseButtons held;
  } cases[] = {
      {"press", QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton},
      {"move with a button held", QEvent::MouseMove, Qt::NoButton, Qt::LeftButton},
      {"move without a button", QEvent::MouseMove, Qt::NoButton, Qt::NoButton},
      {"release", QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton},
      {"double-click", QEvent::MouseButtonDblClick, Qt::LeftButton, Qt::LeftButton},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MouseRecorder owner;
    auto* area = new CMyStatic(&owner);
    area->setGeometry(10, 20, 50, 40);

    QMouseEvent event(c.type, QPointF(5, 5), area->mapToGlobal(QPointF(5, 5)), c.button, c.held,
                      Qt::NoModifier);
    QApplication::sendEvent(area, &event);
    ASSERT_EQ(owner.seen.size(), 1u);
    EXPECT_EQ(owner.seen.front().first, c.type);
    // Qt translates the position on the way up: (5, 5) in the area, which lies at (10, 20), is
    // (15, 25) in the parent.
    EXPECT_EQ(owner.seen.front().second, QPoint(15, 25));
  }
}

} // namespace
} // namespace tessavo
