// SPDX-License-Identifier: GPL-3.0-or-later
// The main page as a window: its two sizes, rounded shape, background, placement, dragging by the
// title strip, and the keys and close requests it answers.
#include "ui/COCRPageDlg.h"

#include "app/InterfaceResources.h"
#include "app/PictureIds.h"
#include "controls/CMyButton.h"
#include "controls/CMyStatic.h"
#include "ui/PageButtons.h"
#include "ui/PagePictures.h"
#include "ui/WindowLayout.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QWindow>

#include <algorithm>

namespace tessavo {
namespace {

// Wayland does not let a program place its own window: the placement is kept, not applied.
bool CanPlaceWindows() {
  return !QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

// The screen the window is on; before it is shown, the one its placement is on.
const QScreen* ScreenOf(const QWidget& window) {
  const QScreen* screen = QGuiApplication::screenAt(window.geometry().topLeft() + QPoint(40, 15));
  return screen ? screen : window.screen();
}

} // namespace

void COCRPageDlg::ApplyLayout(bool zoomed) {
  const QSize size = WindowSize(zoomed);
  setFixedSize(size);
  // Zoomed in place, the window may reach past the screen's right or bottom edge: it moves in as
  // far as that needs (the controller zooms only where the size fits).
  if (const QScreen* screen = ScreenOf(*this); zoomed && screen && CanPlaceWindows()) {
    const QRect area = screen->availableGeometry();
    const QPoint topLeft(std::max(area.left(), std::min(x(), area.right() + 1 - size.width())),
                         std::max(area.top(), std::min(y(), area.bottom() + 1 - size.height())));
    if (topLeft != pos()) move(topLeft);
  }
  for (auto& [id, button] : buttons_) button->move(ControlRect(id, zoomed)->topLeft());
  preview_->setGeometry(*ControlRect(control_id::kPreview, zoomed));
  PlaceScannerState(zoomed);
  PlacePageStrip(zoomed);

  const qreal ratio = devicePixelRatioF();
  background_ = LoadOwnPicture(resources_, zoomed ? picture_id::kBackgroundZoomed
                                                  : picture_id::kBackgroundNormal, ratio);
  previewBackground_ =
      LoadPicture(resources_, zoomed ? picture_id::kPreviewZoomed : picture_id::kPreviewNormal, ratio);
  busyPicture_ = LoadPicture(resources_, picture_id::kBusy, ratio);
  update();
  BuildShape();
}

QSize COCRPageDlg::AvailableScreenSize() {
  const QScreen* screen = ScreenOf(*this);
  return screen ? screen->availableGeometry().size() : QSize();
}

void COCRPageDlg::SetButtonNote(int id, const QString& note) {
  const QString name = resources_.LoadString(id);
  Button(id)->setToolTip(note.isEmpty() ? name : name + QLatin1Char('\n') + note);
}

void COCRPageDlg::BuildShape() {
  QPainterPath shape;
  const qreal radius = kCornerEllipse / 2.0;
  shape.addRoundedRect(QRectF(QPointF(0, 0), QSizeF(size())), radius, radius);
  setMask(QRegion(shape.toFillPolygon().toPolygon()));
}

void COCRPageDlg::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  if (background_.isNull())
    painter.fillRect(rect(), palette().window());
  else
    painter.drawPixmap(0, 0, background_);
}

void COCRPageDlg::ApplyPlacement() {
  if (!CanPlaceWindows()) return;
  const WindowPlacement& placement = controller_->Placement();
  const QScreen* primary = QGuiApplication::primaryScreen();
  const QPoint home = primary ? primary->availableGeometry().topLeft() : QPoint();
  QPoint topLeft = placement.Valid() ? placement.NormalTopLeft() : home;
  // A place on a screen that is no longer attached would leave the window out of reach.
  const QScreen* screen = QGuiApplication::screenAt(topLeft + QPoint(40, 15));
  if (!screen) topLeft = home;
  move(topLeft);
}

void COCRPageDlg::RecordPlacement() {
  if (isMinimized()) return;
  controller_->RecordPlacement(WindowPlacement::ForNormalWindow(frameGeometry()));
}

void COCRPageDlg::moveEvent(QMoveEvent* event) {
  QDialog::moveEvent(event);
  RecordPlacement();
  controller_->OnWindowMoved();
}

void COCRPageDlg::hideEvent(QHideEvent* event) {
  RecordPlacement();
  QDialog::hideEvent(event);
}

bool COCRPageDlg::InTitleStrip(const QPoint& point) const {
  const bool zoomed = controller_->Zoomed();
  if (!TitleStrip(zoomed).contains(point)) return false;
  // The title-strip buttons keep their place even while hidden: a press there never drags.
  for (int id : {control_id::kExit, control_id::kZoom, control_id::kMinimize, control_id::kHelp})
    if (ControlRect(id, zoomed)->contains(point)) return false;
  return true;
}

bool COCRPageDlg::InPreview(const QPoint& point) const {
  return preview_->geometry().contains(point); // right and bottom edges excluded
}

void COCRPageDlg::mousePressEvent(QMouseEvent* event) {
  const QPoint point = event->position().toPoint();
  const bool trimming = controller_->Mode() == PageMode::Trimming;
  if (event->button() == Qt::LeftButton && InTitleStrip(point)) {
    // The window manager moves the window where it can (X11 with a window manager, Wayland);
    // otherwise the page follows the mouse itself. While trimming, a drag only moves the trim
    // rectangle's corner.
    if (!trimming && windowHandle() && windowHandle()->startSystemMove()) return;
    dragging_ = true;
    dragOrigin_ = point;
    setCursor(Qt::SizeAllCursor);
    return;
  }
  if (event->button() == Qt::LeftButton && trimming && InPreview(point)) {
    controller_->OnTrimPress(point - preview_->pos());
    dragging_ = true;
    setCursor(Qt::SizeAllCursor);
    return;
  }
  QDialog::mousePressEvent(event);
}

void COCRPageDlg::mouseMoveEvent(QMouseEvent* event) {
  const QPoint point = event->position().toPoint();
  const bool trimming = controller_->Mode() == PageMode::Trimming;
  if (dragging_) {
    if (trimming)
      controller_->OnTrimDrag(point - preview_->pos(), preview_->size());
    else
      move(event->globalPosition().toPoint() - dragOrigin_);
  } else {
    // Over the preview (its edges included) the cursor is a cross while trimming.
    const QRect preview = preview_->geometry().adjusted(0, 0, 1, 1);
    if (!preview.contains(point))
      unsetCursor();
    else if (trimming)
      setCursor(Qt::CrossCursor);
  }
  QDialog::mouseMoveEvent(event);
}

void COCRPageDlg::mouseReleaseEvent(QMouseEvent* event) {
  if (dragging_ && event->button() == Qt::LeftButton) {
    dragging_ = false;
    unsetCursor();
  } else if (event->button() == Qt::RightButton) {
    controller_->OnTrimClear();
  }
  QDialog::mouseReleaseEvent(event);
}

void COCRPageDlg::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
  case Qt::Key_Escape: {
    // First of all it stops a command at work.
    if (controller_->Working()) {
      controller_->OnCancelWork();
      event->accept();
      return;
    }
    // Never closes the page; while trimming it ends trimming and keeps the page as it was. A
    // rectangle being dragged out goes too: the drag must not move the window afterwards.
    const bool trimming = controller_->Mode() == PageMode::Trimming;
    controller_->OnLeaveTrimming();
    if (trimming && dragging_) {
      dragging_ = false;
      unsetCursor();
    }
    event->accept();
    return;
  }
  case Qt::Key_Return:
  case Qt::Key_Enter:
    event->accept(); // the page stays open
    return;
  default:
    QDialog::keyPressEvent(event);
  }
}

void COCRPageDlg::done(int result) {
  ending_ = true;
  QDialog::done(result);
}

void COCRPageDlg::closeEvent(QCloseEvent* event) {
  event->accept();
  if (!ending_) done(QDialog::Accepted);
}

} // namespace tessavo
