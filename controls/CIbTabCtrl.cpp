// SPDX-License-Identifier: GPL-3.0-or-later
#include "controls/CIbTabCtrl.h"

#include <QEvent>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QHoverEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTabBar>

#include <algorithm>

namespace tessavo {
namespace {

// Sizes in device-independent pixels.
constexpr int kTabPaddingX = 14; // left and right of a tab's text
constexpr int kTabPaddingY = 7;  // above and below it
constexpr int kMarkHeight = 2;   // the chosen tab's underline
constexpr int kTabRowIndent = 6; // the first tab starts this far in from the body's edge
constexpr int kBodyRadius = 6;   // corners of the body's frame
constexpr int kPageInset = 3;    // between the frame and a page: clears the rounded corners

// Flat text tabs: muted text, the chosen one in ink with an accent underline, a light plate under
// the pointer. Only the drawing differs from QTabBar; selection and keys are its own. The focus
// ring shows while the keyboard is in use, not after a click or when the dialog opens.
class TabRow final : public QTabBar {
public:
  explicit TabRow(QWidget* parent) : QTabBar(parent) {
    setDrawBase(false);
    setExpanding(false);
    setElideMode(Qt::ElideNone);
    setAttribute(Qt::WA_Hover);
  }

protected:
  QSize tabSizeHint(int index) const override {
    const QFontMetrics metrics(font());
    // The underline gets its own height below the text. A text 50 wide in a font 16 high gives a
    // tab of 78 x 32.
    return {metrics.horizontalAdvance(tabText(index)) + 2 * kTabPaddingX,
            metrics.height() + 2 * kTabPaddingY + kMarkHeight};
  }
  // The minimum equals the hint, so a tab is not squeezed below the width of its text.
  QSize minimumTabSizeHint(int index) const override { return tabSizeHint(index); }

  bool event(QEvent* event) override {
    switch (event->type()) {
    case QEvent::HoverEnter:
    case QEvent::HoverMove:
      // tabAt gives -1 beside the tabs, which clears the plate just as leaving the row does.
      SetHovered(tabAt(static_cast<QHoverEvent*>(event)->position().toPoint()));
      break;
    case QEvent::HoverLeave:
      SetHovered(-1);
      break;
    default:
      break;
    }
    return QTabBar::event(event);
  }

  void focusInEvent(QFocusEvent* event) override {
    const Qt::FocusReason reason = event->reason();
    // Focus arriving for any other reason, such as a click or window activation, turns the ring
    // off.
    keyboardFocus_ = reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason ||
                     reason == Qt::ShortcutFocusReason;
    QTabBar::focusInEvent(event);
  }
  void keyPressEvent(QKeyEvent* event) override {
    keyboardFocus_ = true;
    // A key that changes no tab would otherwise cause no repaint, and the ring would not appear.
    update();
    QTabBar::keyPressEvent(event);
  }
  void mousePressEvent(QMouseEvent* event) override {
    keyboardFocus_ = false;
    QTabBar::mousePressEvent(event);
  }

  void paintEvent(QPaintEvent* /*event*/) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPalette& colours = palette();
    for (int i = 0; i < count(); ++i) {
      const QRect tab = tabRect(i);
      const QRect label = tab.adjusted(0, 0, 0, -kMarkHeight);
      const bool chosen = i == currentIndex();
      if (!chosen && i == hovered_ && isTabEnabled(i)) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(colours.color(QPalette::Midlight));
        painter.drawRoundedRect(QRectF(label.adjusted(2, 3, -2, -2)), 5, 5);
      }
      if (chosen && keyboardFocus_ && hasFocus()) {
        painter.setPen(QPen(colours.color(QPalette::Highlight), 1));
        painter.setBrush(Qt::NoBrush);
        // The half pixel inset centres the 1 wide pen on whole pixels, keeping the line sharp.
        painter.drawRoundedRect(QRectF(label.adjusted(2, 3, -2, -2)).adjusted(0.5, 0.5, -0.5, -0.5),
                                5, 5);
      }
      QColor ink = colours.color(chosen ? QPalette::WindowText : QPalette::PlaceholderText);
      if (!isTabEnabled(i)) ink = colours.color(QPalette::Disabled, QPalette::WindowText);
      painter.setPen(ink);
      painter.drawText(label, Qt::AlignCenter | Qt::TextShowMnemonic, tabText(i));
      if (chosen) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(colours.color(QPalette::Highlight));
        painter.drawRoundedRect(QRectF(tab.left() + kTabPaddingX / 2,
                                       tab.bottom() + 1 - kMarkHeight, tab.width() - kTabPaddingX,
                                       kMarkHeight),
                                1, 1);
      }
    }
  }

private:
  void SetHovered(int index) {
    // Hover moves arrive for every pointer step; only a change of tab is worth a repaint.
    if (index == hovered_) return;
    hovered_ = index;
    update();
  }

  int hovered_ = -1;
  bool keyboardFocus_ = false;
};

} // namespace

CIbTabCtrl::CIbTabCtrl(QWidget* parent) : QWidget(parent), tabs_(new TabRow(this)) {
  connect(tabs_, &QTabBar::currentChanged, this, &CIbTabCtrl::OnSelectionChange);
  // Focus given to the control goes to the row, so the arrow keys switch tabs.
  setFocusProxy(tabs_);
}

CIbTabCtrl::~CIbTabCtrl() = default;

void CIbTabCtrl::AddTabPage(const QString& title, QWidget* page) {
  // The row makes its first tab the current one by itself; that is no choice of the user's.
  adding_ = true;
  tabs_->insertTab(tabs_->count(), title);
  adding_ = false;
  if (page) page->hide();
  // A null page is stored too, keeping later pages at the index of their tab.
  pages_.emplace_back(page);
  LayOutTabRow();
  updateGeometry();
}

// Hides the page at current_ and shows the given one; null leaves the body empty. current_ itself
// is not changed here.
void CIbTabCtrl::ShowTabPage(QWidget* page) {
  if (QWidget* current = Page(current_)) current->hide();
  shown_ = page;
  if (!page) return;
  PlacePage(page);
  page->raise();
  page->show();
}

QWidget* CIbTabCtrl::Page(int index) const {
  if (index < 0 || index >= TabCount()) return nullptr;
  return pages_[static_cast<std::size_t>(index)];
}

void CIbTabCtrl::OnSelectionChange(int index) {
  if (adding_ || index < 0 || index >= TabCount()) return;
  QWidget* page = Page(index);
  // Must run before current_ changes: ShowTabPage finds the page to hide through the old index.
  ShowTabPage(page);
  current_ = index;
  if (auto* listener = dynamic_cast<TabPage*>(page)) listener->OnTabChosen(index);
}

int CIbTabCtrl::TabRowHeight() const {
  return tabs_->sizeHint().height();
}

QRect CIbTabCtrl::PageRect() const {
  const int top = TabRowHeight();
  // With a control of 400 x 300 and a row 32 high, the page gets 394 x 262 at (3, 35).
  return QRect(0, top, width(), height() - top)
      .adjusted(kPageInset, kPageInset, -kPageInset, -kPageInset);
}

void CIbTabCtrl::PlacePage(QWidget* page) const {
  const QRect area = PageRect();
  QWidget* owner = page->parentWidget();
  QPoint origin = area.topLeft();
  // A page without a parent is a window and is placed in screen coordinates. mapTo accepts only an
  // ancestor, so a page under an unrelated parent goes through screen coordinates instead.
  if (owner == nullptr) {
    origin = mapToGlobal(origin);
  } else if (owner != this) {
    origin = owner->isAncestorOf(this) ? mapTo(owner, origin)
                                       : owner->mapFromGlobal(mapToGlobal(origin));
  }
  page->setGeometry(QRect(origin, area.size()));
}

// Shared by both size hints, which differ only in the size asked of each page. The largest width
// and height are taken separately, so the size does not depend on which tab is chosen. Pages
// deleted meanwhile are skipped.
QSize CIbTabCtrl::AroundPages(QSize (QWidget::*pageSize)() const) const {
  QSize pages(0, 0);
  for (const QPointer<QWidget>& page : pages_)
    if (page) pages = pages.expandedTo((page.data()->*pageSize)());
  const QSize row = tabs_->sizeHint();
  return {std::max(pages.width() + 2 * kPageInset, row.width() + 2 * kTabRowIndent),
          row.height() + pages.height() + 2 * kPageInset};
}

QSize CIbTabCtrl::sizeHint() const {
  return AroundPages(&QWidget::sizeHint);
}

QSize CIbTabCtrl::minimumSizeHint() const {
  return AroundPages(&QWidget::minimumSizeHint);
}

void CIbTabCtrl::paintEvent(QPaintEvent* /*event*/) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRect body(0, TabRowHeight(), width(), height() - TabRowHeight());
  painter.setPen(QPen(palette().color(QPalette::Mid), 1));
  painter.setBrush(palette().color(QPalette::Base));
  painter.drawRoundedRect(QRectF(body).adjusted(0.5, 0.5, -0.5, -0.5), kBodyRadius, kBodyRadius);
}

void CIbTabCtrl::LayOutTabRow() {
  tabs_->setGeometry(kTabRowIndent, 0, std::max(width() - kTabRowIndent, 0), TabRowHeight());
}

void CIbTabCtrl::resizeEvent(QResizeEvent* /*event*/) {
  LayOutTabRow();
  if (shown_) PlacePage(shown_);
}

void CIbTabCtrl::moveEvent(QMoveEvent* /*event*/) {
  // A page that is not a child of this control does not move along with it.
  if (shown_) PlacePage(shown_);
}

} // namespace tessavo
