// SPDX-License-Identifier: GPL-3.0-or-later
#include "controls/CMyButton.h"

#include <QEnterEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QPainter>

#include <cstddef>
#include <utility>

namespace tessavo {
namespace {

constexpr QRgb kSeeThroughRgb = 0x00FF0000; // pure red, alpha ignored
constexpr QRgb kRgbMask = 0x00FFFFFF;
constexpr int kCaptionFlags = Qt::TextWordWrap | Qt::AlignCenter;

// Geometry is laid out in device-independent pixels, so a 2x picture takes the room of its 1x
// twin.
QSize LayoutSize(const QPixmap& picture) {
  return picture.deviceIndependentSize().toSize();
}

} // namespace

QImage KeyOutRed(const QImage& picture) {
  if (picture.isNull()) {
    return {};
  }
  // Compare on unpremultiplied pixels: in premultiplied form a half-transparent dark red could
  // pass for something else, and pure red must match exactly.
  QImage image = picture.convertToFormat(QImage::Format_ARGB32);
  if (image.isNull()) {
    return {};
  }
  for (int y = 0; y < image.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < image.width(); ++x) {
      if ((line[x] & kRgbMask) == kSeeThroughRgb) {
        line[x] = 0;
      }
    }
  }
  QImage keyed = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  keyed.setDevicePixelRatio(picture.devicePixelRatio());
  return keyed;
}

CMyButton::CMyButton(QWidget* parent) : QAbstractButton(parent) {
  setFocusPolicy(Qt::StrongFocus);
}

CMyButton::~CMyButton() = default;

int CMyButton::SetStateImages(const QPixmap& normal, const QPixmap& hover, const QPixmap& pressed,
                              const QPixmap& disabled) {
  ReleaseImages();
  update();
  if (normal.isNull()) {
    return 1;
  }
  const std::array<const QPixmap*, 4> given = {&normal, &hover, &pressed, &disabled};
  std::array<QPixmap, 4> keyed;
  for (std::size_t i = 0; i < given.size(); ++i) {
    const QPixmap& picture = *given[i];
    if (i != std::size_t{Normal} && picture.isNull()) {
      continue; // that state falls back to the normal picture
    }
    if (LayoutSize(picture).isEmpty()) {
      return 1;
    }
    keyed[i] = MakeSeeThrough(picture);
    if (keyed[i].isNull()) {
      return 2;
    }
  }
  images_ = std::move(keyed);
  return 0;
}

QPixmap CMyButton::MakeSeeThrough(const QPixmap& picture) const {
  const QImage keyed = KeyOutRed(picture.toImage());
  if (keyed.isNull()) {
    return {};
  }
  QPixmap result = QPixmap::fromImage(keyed);
  result.setDevicePixelRatio(picture.devicePixelRatio());
  return result;
}

void CMyButton::ReleaseImages() {
  images_ = {};
}

void CMyButton::SetBorderVisible(bool visible) {
  borderVisible_ = visible;
  update();
}

void CMyButton::SetImageOrigin(int x, int y) {
  imageOrigin_ = QPoint(x, y);
  update();
}

void CMyButton::FitToNormalImage() {
  if (images_[Normal].isNull()) {
    return;
  }
  resize(LayoutSize(images_[Normal]));
  imageOrigin_ = QPoint(0, 0);
  update();
}

void CMyButton::SetPressedShift(int x, int y) {
  pressedShift_ = QPoint(x, y);
  update();
}

void CMyButton::SetForcedImage(int index) {
  forcedImage_ = (index >= Normal && index <= Disabled) ? index : -1;
  update();
}

void CMyButton::SetMouseOver(bool over) {
  // Only a change redraws: the pointer moving about over the button must not repaint it.
  if (mouseOver_ == over) {
    return;
  }
  mouseOver_ = over;
  ++redrawRequests_;
  update();
}

int CMyButton::ImageIndex() const {
  if (images_[Normal].isNull()) {
    return -1;
  }
  const auto present = [this](int index) {
    return images_[static_cast<std::size_t>(index)].isNull() ? int{Normal} : index;
  };
  if (forcedImage_ != -1) {
    return present(forcedImage_);
  }
  if (!isEnabled()) {
    return present(Disabled);
  }
  if (isDown()) {
    return present(Pressed);
  }
  if (mouseOver_) {
    return present(Hover);
  }
  return Normal;
}

bool CMyButton::event(QEvent* event) {
  if (event->type() == QEvent::WindowDeactivate) {
    // The pointer may still be over the button, but no leave event will come for it now.
    SetMouseOver(false);
  }
  return QAbstractButton::event(event);
}

void CMyButton::paintEvent(QPaintEvent* /*event*/) {
  QPainter painter(this);
  const QRect r = rect();
  const bool pressed = isDown();

  // One face colour for every state: the pictures carry the look of the state.
  painter.fillRect(r, palette().color(QPalette::Button));
  if (borderVisible_) {
    DrawFrame(painter, r);
  }

  QRect textRect = r;
  const int index = ImageIndex();
  if (index >= 0) {
    const QPixmap& picture = images_[static_cast<std::size_t>(index)];
    const QSize size = LayoutSize(picture);
    int left = 0;
    if (!text().isEmpty()) {
      left = r.left() + imageOrigin_.x();
      textRect.setLeft(left + size.width());
    } else {
      left = r.left() + (r.width() - size.width()) / 2;
    }
    QPoint at(left, r.top() + (r.height() - size.height()) / 2);
    if (pressed) {
      at += pressedShift_;
    }
    painter.drawPixmap(at, picture);
  }

  if (!text().isEmpty()) {
    if (pressed) {
      textRect.translate(pressedShift_);
    }
    DrawCaption(painter, textRect);
  }
  if (hasFocus()) {
    DrawFocusRing(painter, r);
  }
}

void CMyButton::DrawFocusRing(QPainter& painter, const QRect& r) const {
  // Over the picture, not around it: the pictures fill the button edge to edge, and the skinned
  // background leaves no room outside. Two pixels of the highlight colour stand out on the
  // pictures' light faces and on their dark outlines alike.
  QPen pen(palette().color(QPalette::Highlight), 2);
  pen.setJoinStyle(Qt::MiterJoin);
  painter.setPen(pen);
  painter.setBrush(Qt::NoBrush);
  painter.drawRect(QRectF(r).adjusted(1, 1, -1, -1));
}

void CMyButton::DrawFrame(QPainter& painter, const QRect& r) const {
  QColor topLeft;
  QColor bottomRight;
  if (isDown()) {
    topLeft = palette().color(QPalette::Dark);
    bottomRight = palette().color(QPalette::Light);
  } else if (mouseOver_) {
    topLeft = palette().color(QPalette::Light);
    bottomRight = palette().color(QPalette::Dark);
  } else {
    return;
  }
  // The bottom and right edges own the two far corners.
  painter.fillRect(r.left(), r.top(), r.width() - 1, 1, topLeft);
  painter.fillRect(r.left(), r.top(), 1, r.height() - 1, topLeft);
  painter.fillRect(r.right(), r.top(), 1, r.height(), bottomRight);
  painter.fillRect(r.left(), r.bottom(), r.width(), 1, bottomRight);
}

void CMyButton::DrawCaption(QPainter& painter, QRect textRect) const {
  QRect measured = fontMetrics().boundingRect(textRect, kCaptionFlags, text());
  measured.moveCenter(textRect.center());
  painter.setFont(font());
  if (!isEnabled()) {
    // Embossed: a light copy one pixel down and right under the dark text.
    painter.setPen(palette().color(QPalette::Light));
    painter.drawText(measured.translated(1, 1), kCaptionFlags, text());
    painter.setPen(palette().color(QPalette::Dark));
  } else {
    painter.setPen(palette().color(QPalette::ButtonText));
  }
  painter.drawText(measured, kCaptionFlags, text());
}

void CMyButton::enterEvent(QEnterEvent* event) {
  QAbstractButton::enterEvent(event);
  SetMouseOver(true);
}

void CMyButton::leaveEvent(QEvent* event) {
  QAbstractButton::leaveEvent(event);
  SetMouseOver(false);
}

void CMyButton::focusOutEvent(QFocusEvent* event) {
  QAbstractButton::focusOutEvent(event);
  SetMouseOver(false);
}

void CMyButton::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    // Taken here, so the dialog around never sees it: Enter presses this button, not a default
    // one, and never closes the window. Held down, it clicks once.
    if (!event->isAutoRepeat() && isEnabled()) {
      click();
    }
    event->accept();
    return;
  }
  QAbstractButton::keyPressEvent(event);
}

void CMyButton::changeEvent(QEvent* event) {
  QAbstractButton::changeEvent(event);
  if (event->type() == QEvent::ActivationChange && !isActiveWindow()) {
    SetMouseOver(false);
  }
}

void CMyButton::hideEvent(QHideEvent* event) {
  QAbstractButton::hideEvent(event);
  SetMouseOver(false);
}

void CMyButton::mouseDoubleClickEvent(QMouseEvent* event) {
  // The second press of a double-click arrives as this event; taken as a press, the release
  // after it makes the second click.
  mousePressEvent(event);
}

} // namespace tessavo
