// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QPointer>
#include <QRect>
#include <QSize>
#include <QString>
#include <QWidget>

#include <vector>

class QTabBar;

namespace tessavo {

// A page shown by CIbTabCtrl that wants to hear when the user chooses a tab. Pages that do not
// implement it are shown and hidden all the same.
class TabPage {
public:
  // Called after the page of tab `index` has been shown, with that index.
  virtual void OnTabChosen(int index) = 0;

protected:
  ~TabPage() = default;
};

// The tab control of the settings dialog: a row of text tabs over a framed body. It owns no
// pages: each tab has a page window of its owner's, which the control hides, places over its body
// and shows. The pages are best made siblings of the control (children of the same dialog).
//
// When the user chooses a tab, the control shows that tab's page, makes the tab the current one
// and then calls the page's OnTabChosen with the tab index, if the page is a TabPage. Adding tabs
// and ShowTabPage notify nobody.
//
// Colours come from the palette: Window behind the tabs, Base for the body, Mid for its frame,
// WindowText for the chosen tab, PlaceholderText for the others, Highlight for the chosen tab's
// mark and the keyboard focus.
class CIbTabCtrl : public QWidget {
  Q_OBJECT

public:
  explicit CIbTabCtrl(QWidget* parent = nullptr);
  ~CIbTabCtrl() override;

  // Appends a tab titled `title` for `page` and hides the page. The page stays its owner's; one
  // destroyed before the control is skipped from then on.
  void AddTabPage(const QString& title, QWidget* page);

  // Hides the page of the current tab and shows `page` over the body, on top of its siblings.
  // Neither changes the current tab nor notifies the page. The page follows the body when the
  // control is moved or resized.
  void ShowTabPage(QWidget* page);

  int TabCount() const { return static_cast<int>(pages_.size()); }
  // The tab whose page was last chosen; 0 until the user chooses another.
  int CurrentIndex() const { return current_; }
  // The page of tab `index`; null when out of range or destroyed.
  QWidget* Page(int index) const;
  // The row of tabs. Choosing a tab there (by mouse, keyboard or setCurrentIndex) is what shows
  // and notifies its page.
  QTabBar* TabBar() const { return tabs_; }

  // The area a page covers, in the control's own coordinates: the body inside its frame.
  QRect PageRect() const;

  // Large enough for the tab row and for every page at its own size hint.
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void moveEvent(QMoveEvent* event) override;

private:
  void OnSelectionChange(int index);
  void PlacePage(QWidget* page) const;
  void LayOutTabRow();
  int TabRowHeight() const;
  QSize AroundPages(QSize (QWidget::*pageSize)() const) const;

  QTabBar* tabs_;
  std::vector<QPointer<QWidget>> pages_; // index = tab index
  int current_ = 0;
  QPointer<QWidget> shown_; // the page ShowTabPage placed last
  bool adding_ = false;
};

} // namespace tessavo
