// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/PageStrip.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <QWheelEvent>

#include <algorithm>
#include <vector>

namespace tessavo {
namespace {

constexpr int kGap = 6;         // between two thumbnails
constexpr int kControl = 20;    // the two small controls are square
constexpr int kTextRow = 20;    // the height of the position text
const QColor kAccent(18, 124, 134); // the buttons' teal marks the current page

enum class Glyph { Cross, Undo, Join };

// The controls' pictures, drawn rather than taken from a font that may lack the symbols.
QIcon GlyphIcon(Glyph glyph, const QColor& colour) {
  QPixmap picture(32, 32);
  picture.setDevicePixelRatio(2.0);
  picture.fill(Qt::transparent);
  QPainter painter(&picture);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(colour, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  if (glyph == Glyph::Cross) {
    painter.drawLine(QPointF(4, 4), QPointF(12, 12));
    painter.drawLine(QPointF(12, 4), QPointF(4, 12));
  } else if (glyph == Glyph::Join) {
    // Two pages laid over each other where they overlap.
    painter.drawRect(QRectF(2.5, 4, 7, 9));
    painter.drawRect(QRectF(6.5, 3, 7, 9));
  } else {
    QPainterPath path;
    path.moveTo(4, 6);
    path.lineTo(10, 6);
    path.cubicTo(14, 6, 14, 13, 10, 13);
    path.lineTo(6, 13);
    painter.drawPath(path);
    painter.drawLine(QPointF(4, 6), QPointF(7, 3));
    painter.drawLine(QPointF(4, 6), QPointF(7, 9));
  }
  return QIcon(picture);
}

QToolButton* MakeControl(QWidget* parent, Glyph glyph) {
  auto* button = new QToolButton(parent);
  button->setIcon(GlyphIcon(glyph, QColor(40, 48, 60)));
  button->setAutoRaise(true);
  button->setFixedSize(kControl, kControl);
  // The strip keeps the focus: Delete and the arrows go on working after a click.
  button->setFocusPolicy(Qt::NoFocus);
  return button;
}

} // namespace

PageStrip::PageStrip(QWidget* parent) : QWidget(parent) {
  setFocusPolicy(Qt::StrongFocus);
  setObjectName(QStringLiteral("PageStrip"));
  remove_ = MakeControl(this, Glyph::Cross);
  remove_->setObjectName(QStringLiteral("RemovePage"));
  undo_ = MakeControl(this, Glyph::Undo);
  undo_->setObjectName(QStringLiteral("UndoRemovePage"));
  join_ = MakeControl(this, Glyph::Join);
  join_->setObjectName(QStringLiteral("JoinPages"));
  QObject::connect(join_, &QToolButton::clicked, this, [this] {
    if (actions_.join && Count() >= 2) actions_.join();
  });
  QObject::connect(remove_, &QToolButton::clicked, this, [this] {
    if (actions_.remove && Count() > 0) actions_.remove(current_);
  });
  QObject::connect(undo_, &QToolButton::clicked, this, [this] {
    if (actions_.undo && canUndo_) actions_.undo();
  });
  UpdateState();
}

void PageStrip::SetVertical(bool vertical) {
  vertical_ = vertical;
  LayOutControls();
  ScrollTo(current_);
  update();
}

void PageStrip::SetTexts(const QString& position, const QString& removeName,
                         const QString& undoName) {
  position_ = position;
  for (auto [button, name] : {std::pair{remove_, removeName}, std::pair{undo_, undoName}}) {
    button->setToolTip(name);
    button->setAccessibleName(name);
  }
  UpdateState();
}

void PageStrip::SetJoinTexts(const QString& withNext, const QString& withPrevious,
                             const QString& keys) {
  joinNext_ = withNext;
  joinPrevious_ = withPrevious;
  joinKeys_ = keys;
  UpdateState();
}

void PageStrip::SetPages(QList<QImage> thumbnails, int current) {
  thumbnails_ = std::move(thumbnails);
  current_ = thumbnails_.isEmpty() ? 0 : std::clamp(current, 0, Count() - 1);
  pressed_ = dropAt_ = -1;
  UpdateState();
  ScrollTo(current_);
  update();
}

void PageStrip::SetThumbnail(int index, const QImage& thumbnail) {
  if (index < 0 || index >= Count()) return;
  thumbnails_[index] = thumbnail;
  update();
}

void PageStrip::SetCurrent(int index) {
  if (index < 0 || index >= Count()) return;
  current_ = index;
  UpdateState();
  ScrollTo(index);
  update();
}

void PageStrip::SetCanUndo(bool canUndo) {
  canUndo_ = canUndo;
  UpdateState();
}

QString PageStrip::PositionText() const {
  return position_.arg(Count() == 0 ? 0 : current_ + 1).arg(Count());
}

void PageStrip::UpdateState() {
  setVisible(Count() >= 2 || (canUndo_ && Count() >= 1));
  remove_->setEnabled(Count() > 0);
  undo_->setVisible(canUndo_);
  join_->setVisible(Count() >= 2);
  // The last page joins with the one before it, any other with the next.
  const QString joinName = current_ + 1 < Count() ? joinNext_ : joinPrevious_;
  join_->setAccessibleName(joinName);
  join_->setToolTip(joinKeys_.isEmpty() ? joinName : QStringLiteral("%1 (%2)").arg(joinName, joinKeys_));
  setAccessibleName(PositionText());
  LayOutControls();
  update();
}

void PageStrip::LayOutControls() {
  // Wide: the text left, the controls right of it on one row. Tall: the controls under the text.
  // The join control stands first, where the document has two pages or more.
  std::vector<QToolButton*> shown;
  for (QToolButton* control : {join_, remove_, undo_})
    if (control != undo_ ? (control != join_ || Count() >= 2) : canUndo_) shown.push_back(control);
  const int row = static_cast<int>(shown.size()) * (kControl + 2) - 2;
  int x = vertical_ ? (width() - row) / 2 : width() - row;
  for (QToolButton* control : shown) {
    control->move(x, vertical_ ? kTextRow : 0);
    x += kControl + 2;
  }
}

QRect PageStrip::ThumbnailArea() const {
  const int top = vertical_ ? kTextRow + kControl + 4 : kControl + 2;
  return rect().adjusted(2, top, -2, -2);
}

int PageStrip::Cell() const {
  const QRect area = ThumbnailArea();
  // Thumbnails are upright A4 pages' proportions, whatever the page: drawn to fit inside.
  return vertical_ ? std::max(8, area.width() * 4 / 3) + kGap
                   : std::max(6, area.height() * 3 / 4) + kGap;
}

QRect PageStrip::ThumbnailRect(int index) const {
  const QRect area = ThumbnailArea();
  const int along = index * Cell() - scroll_;
  return vertical_ ? QRect(area.left(), area.top() + along, area.width(), Cell() - kGap)
                   : QRect(area.left() + along, area.top(), Cell() - kGap, area.height());
}

int PageStrip::IndexAt(QPoint point) const {
  if (!ThumbnailArea().contains(point)) return -1;
  for (int i = 0; i < Count(); ++i)
    if (ThumbnailRect(i).contains(point)) return i;
  return -1;
}

int PageStrip::DropIndexAt(QPoint point) const {
  const QRect area = ThumbnailArea();
  const int along = (vertical_ ? point.y() - area.top() : point.x() - area.left()) + scroll_;
  return std::clamp(along / Cell(), 0, std::max(0, Count() - 1));
}

void PageStrip::ScrollTo(int index) {
  if (Count() == 0) {
    scroll_ = 0;
    return;
  }
  const QRect area = ThumbnailArea();
  const int length = vertical_ ? area.height() : area.width();
  const int start = index * Cell();
  const int end = start + Cell() - kGap;
  if (start < scroll_) scroll_ = start;
  if (end > scroll_ + length) scroll_ = end - length;
  ScrollBy(0);
}

void PageStrip::ScrollBy(int pixels) {
  const QRect area = ThumbnailArea();
  const int length = vertical_ ? area.height() : area.width();
  const int most = std::max(0, Count() * Cell() - kGap - length);
  scroll_ = std::clamp(scroll_ + pixels, 0, most);
  update();
}

void PageStrip::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(226, 231, 238));
  painter.drawRoundedRect(QRectF(rect()), 6, 6);

  painter.setPen(QColor(40, 48, 60));
  QFont font = painter.font();
  font.setPixelSize(12);
  painter.setFont(font);
  const QRect textRect = vertical_ ? QRect(4, 0, width() - 8, kTextRow)
                                   : QRect(6, 0, (join_->isHidden() ? remove_ : join_)->x() - 8, kControl);
  const int align = vertical_ ? int{Qt::AlignCenter} : int{Qt::AlignVCenter} | int{Qt::AlignLeft};
  painter.drawText(textRect, align,
                   painter.fontMetrics().elidedText(PositionText(), Qt::ElideRight, textRect.width()));

  const QRect area = ThumbnailArea();
  painter.setClipRect(area);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  for (int i = 0; i < Count(); ++i) {
    const QRect cell = ThumbnailRect(i);
    if (!cell.intersects(area)) continue;
    const QImage& thumbnail = thumbnails_[i];
    QRect page = cell.adjusted(3, 3, -3, -3);
    if (!thumbnail.isNull() && !thumbnail.size().isEmpty()) {
      const QSize fitted = thumbnail.size().scaled(page.size(), Qt::KeepAspectRatio);
      page = QRect(QPoint(page.left() + (page.width() - fitted.width()) / 2,
                          page.top() + (page.height() - fitted.height()) / 2),
                   fitted);
      painter.drawImage(page, thumbnail);
    } else {
      painter.fillRect(page, Qt::white);
    }
    painter.setBrush(Qt::NoBrush);
    if (i == current_) {
      painter.setPen(QPen(kAccent, 3));
      painter.drawRect(page.adjusted(-2, -2, 1, 1));
    } else {
      painter.setPen(QPen(QColor(150, 156, 166), 1));
      painter.drawRect(page.adjusted(0, 0, -1, -1));
    }
    if (dropAt_ == i && dropAt_ != pressed_) {
      painter.setPen(QPen(kAccent, 2, Qt::DashLine));
      painter.drawRect(cell.adjusted(0, 0, -1, -1));
    }
  }
  if (hasFocus()) {
    painter.setClipping(false);
    painter.setPen(QPen(kAccent, 1, Qt::DotLine));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
  }
}

void PageStrip::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
  pressed_ = IndexAt(event->position().toPoint());
  pressPoint_ = event->position().toPoint();
  dropAt_ = -1;
}

void PageStrip::mouseMoveEvent(QMouseEvent* event) {
  if (pressed_ < 0 || !(event->buttons() & Qt::LeftButton)) return;
  const QPoint point = event->position().toPoint();
  if (dropAt_ < 0 && (point - pressPoint_).manhattanLength() < QApplication::startDragDistance())
    return;
  // Held beyond an end of the strip, the thumbnails scroll towards it.
  const QRect area = ThumbnailArea();
  const int along = vertical_ ? point.y() : point.x();
  if (along < (vertical_ ? area.top() : area.left())) ScrollBy(-Cell() / 4);
  if (along > (vertical_ ? area.bottom() : area.right())) ScrollBy(Cell() / 4);
  dropAt_ = DropIndexAt(point);
  update();
}

void PageStrip::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(event);
  const int from = pressed_;
  const int to = dropAt_;
  pressed_ = dropAt_ = -1;
  update();
  if (from < 0) return;
  if (to < 0) {
    if (actions_.choose && from != current_) actions_.choose(from);
  } else if (to != from && actions_.move) {
    actions_.move(from, to);
  }
}

void PageStrip::wheelEvent(QWheelEvent* event) {
  const QPoint delta = event->angleDelta();
  const int steps = (delta.y() != 0 ? delta.y() : delta.x()) / 120;
  ScrollBy(-steps * Cell());
  event->accept();
}

void PageStrip::keyPressEvent(QKeyEvent* event) {
  if (event->matches(QKeySequence::Undo)) {
    if (actions_.undo && canUndo_) actions_.undo();
    return;
  }
  int next = -1;
  switch (event->key()) {
  case Qt::Key_Delete:
    if (actions_.remove && Count() > 0) actions_.remove(current_);
    return;
  case Qt::Key_Left:
  case Qt::Key_Up:
    next = current_ - 1;
    break;
  case Qt::Key_Right:
  case Qt::Key_Down:
    next = current_ + 1;
    break;
  case Qt::Key_Home:
    next = 0;
    break;
  case Qt::Key_End:
    next = Count() - 1;
    break;
  default:
    return QWidget::keyPressEvent(event);
  }
  if (next >= 0 && next < Count() && next != current_ && actions_.choose) actions_.choose(next);
}

void PageStrip::resizeEvent(QResizeEvent*) {
  LayOutControls();
  ScrollTo(current_);
}

} // namespace tessavo
