// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>

#include <functional>

class QPainter;

namespace tessavo {

// The preview area: a window that never erases its background and leaves all drawing to its
// owner. The owner composes the picture off screen and copies it in one go, so nothing flickers.
// Mouse presses, moves (with or without a button held) and releases pass through to the parent.
class CMyStatic : public QWidget {
  Q_OBJECT

public:
  // Draws the whole area; `client` is the widget's rectangle, in its own coordinates.
  using Painter = std::function<void(QPainter& painter, const QRect& client)>;

  explicit CMyStatic(QWidget* parent = nullptr);
  ~CMyStatic() override;

  // Sets the drawing function; an empty one fills the area with the palette's Window colour.
  void SetPainter(Painter painter);

  // Marks the preview busy for the owner's drawing to read. Does not repaint.
  void SetBusy(bool busy) { busy_ = busy; }
  bool Busy() const { return busy_; }

protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
  Painter painter_;
  bool busy_ = false;
};

} // namespace tessavo
