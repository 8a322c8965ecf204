// SPDX-License-Identifier: GPL-3.0-or-later
#include "controls/CMyStatic.h"

#include <QMouseEvent>
#include <QPainter>

#include <utility>

namespace tessavo {

CMyStatic::CMyStatic(QWidget* parent) : QWidget(parent) {
  // The owner paints every pixel, so an erase first would only show as flicker.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setAutoFillBackground(false);
  // The owner follows the pointer with no button held too.
  setMouseTracking(true);
}

CMyStatic::~CMyStatic() = default;

void CMyStatic::SetPainter(Painter painter) {
  painter_ = std::move(painter);
}

void CMyStatic::paintEvent(QPaintEvent* /*event*/) {
  QPainter painter(this);
  if (painter_) {
    painter_(painter, rect());
  } else {
    painter.fillRect(rect(), palette().color(QPalette::Window));
  }
}

// Ignored mouse events travel on to the parent, which owns the preview's behaviour.
void CMyStatic::mousePressEvent(QMouseEvent* event) {
  event->ignore();
}

void CMyStatic::mouseMoveEvent(QMouseEvent* event) {
  event->ignore();
}

void CMyStatic::mouseReleaseEvent(QMouseEvent* event) {
  event->ignore();
}

void CMyStatic::mouseDoubleClickEvent(QMouseEvent* event) {
  event->ignore();
}

} // namespace tessavo
