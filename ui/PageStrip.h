// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QImage>
#include <QList>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QWidget>

#include <functional>

class QToolButton;

namespace tessavo {

// The pages of the document as thumbnails in their order, the current one marked, with the page
// number and the count above them ("Page 2 of 5"). A click shows a page, a drag puts it
// elsewhere, Delete (the key or the small control) takes out the current page and the undo
// control brings the last one taken out back; the join control joins the current page with its
// neighbour (the next, or the one before the last). Arrow keys walk the pages.
//
// The strip only shows and asks: what the user does goes to the actions, and the document's new
// state comes back through SetPages/SetCurrent. It hides itself while the document has fewer
// than two pages (one page: the window looks as it always did), unless a page taken out can
// still be brought back.
class PageStrip : public QWidget {
public:
  struct Actions {
    std::function<void(int index)> choose;
    std::function<void(int from, int to)> move; // the page at `from` is to stand at `to`
    std::function<void(int index)> remove;
    std::function<void()> undo;
    std::function<void()> join; // the current page with its neighbour
  };

  explicit PageStrip(QWidget* parent = nullptr);

  void SetActions(Actions actions) { actions_ = std::move(actions); }
  // Thumbnails left to right in a wide strip, top to bottom in a tall one.
  void SetVertical(bool vertical);
  // The texts in the interface language: the position with %1 for the page number and %2 for
  // the count, and the names of the two controls (their tooltips and accessible names).
  void SetTexts(const QString& position, const QString& removeName, const QString& undoName);
  // The join control's names, as it joins with the next page or with the one before (the last
  // page), and its key in the desktop's words ("Ctrl+J") for its tooltip.
  void SetJoinTexts(const QString& withNext, const QString& withPrevious, const QString& keys);

  // Every page's thumbnail in order, and the current page. Any size: each is drawn to fit.
  void SetPages(QList<QImage> thumbnails, int current);
  void SetThumbnail(int index, const QImage& thumbnail);
  // Marks another page current and scrolls it into view.
  void SetCurrent(int index);
  void SetCanUndo(bool canUndo);

  int Count() const { return static_cast<int>(thumbnails_.size()); }
  int Current() const { return current_; }
  // "Page 2 of 5" in the interface language.
  QString PositionText() const;
  // Where the thumbnail of page `index` is drawn now, in the strip's pixels (it may lie beyond
  // the visible part).
  QRect ThumbnailRect(int index) const;
  // The part of the strip the thumbnails scroll in.
  QRect ThumbnailArea() const;

protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

private:
  int Cell() const; // a thumbnail's extent along the strip, with its gap
  int IndexAt(QPoint point) const;
  int DropIndexAt(QPoint point) const;
  void ScrollTo(int index);
  void ScrollBy(int pixels);
  void UpdateState();
  void LayOutControls();

  Actions actions_;
  QList<QImage> thumbnails_;
  int current_ = 0;
  bool vertical_ = false;
  bool canUndo_ = false;
  int scroll_ = 0; // pixels the thumbnails are scrolled along the strip
  QString position_ = QStringLiteral("%1 / %2");
  QToolButton* remove_ = nullptr;
  QToolButton* undo_ = nullptr;
  QToolButton* join_ = nullptr;
  QString joinNext_, joinPrevious_, joinKeys_;
  int pressed_ = -1; // the page the mouse went down on
  QPoint pressPoint_;
  int dropAt_ = -1;  // while dragging: where the page would go
};

} // namespace tessavo
