// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/WorkPanel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

namespace tessavo {
namespace {

constexpr int kMargin = 10; // from the preview's edges, as the notes over the preview keep
constexpr int kHeight = 40;

} // namespace

WorkPanel::WorkPanel(QWidget* preview, std::function<void()> onCancel)
    : QFrame(preview),
      text_(new QLabel(this)),
      bar_(new QProgressBar(this)),
      cancel_(new QPushButton(this)),
      action_(new QPushButton(this)),
      hide_(new QTimer(this)) {
  setObjectName(QStringLiteral("WorkPanel"));
  setFrameShape(QFrame::StyledPanel);
  setAutoFillBackground(true);
  QPalette look = palette();
  look.setColor(QPalette::Window, QColor(0xFF, 0xFB, 0xE6));
  look.setColor(QPalette::WindowText, QColor(0x20, 0x20, 0x20));
  setPalette(look);
  text_->setObjectName(QStringLiteral("WorkText"));
  bar_->setObjectName(QStringLiteral("WorkProgress"));
  cancel_->setObjectName(QStringLiteral("WorkCancel"));
  bar_->setRange(0, 100);
  bar_->setTextVisible(false);
  bar_->setFixedWidth(120);
  // Esc cancels as well; the button must not take the focus from where the user works.
  cancel_->setFocusPolicy(Qt::TabFocus);
  action_->setObjectName(QStringLiteral("WorkOffer"));
  action_->setFocusPolicy(Qt::TabFocus);
  action_->hide();
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(10, 4, 6, 4);
  row->addWidget(text_, 1);
  row->addWidget(bar_);
  row->addWidget(action_);
  row->addWidget(cancel_);
  connect(cancel_, &QPushButton::clicked, this, [onCancel = std::move(onCancel)] {
    if (onCancel) onCancel();
  });
  connect(action_, &QPushButton::clicked, this, [this] {
    if (accept_) accept_();
  });
  hide_->setSingleShot(true);
  connect(hide_, &QTimer::timeout, this, [this] {
    hide();
    EndOffer();
  });
  hide();
}

void WorkPanel::SetOfferActions(std::function<void()> accept, std::function<void()> gone) {
  accept_ = std::move(accept);
  gone_ = std::move(gone);
}

void WorkPanel::ShowOffer(const QString& text, const QString& action, const QString& keys,
                          std::chrono::milliseconds duration) {
  text_->setText(text);
  bar_->hide();
  cancel_->hide();
  action_->setText(action);
  action_->setToolTip(keys.isEmpty() ? action : QStringLiteral("%1 (%2)").arg(action, keys));
  action_->show();
  offering_ = true;
  Place();
  show();
  hide_->start(duration);
}

void WorkPanel::HideOffer() {
  if (!offering_) return;
  offering_ = false;
  action_->hide();
  hide_->stop();
  hide();
}

void WorkPanel::EndOffer() {
  if (!offering_) return;
  offering_ = false;
  action_->hide();
  if (gone_) gone_();
}

void WorkPanel::Place() {
  const QWidget* preview = parentWidget();
  setGeometry(kMargin, preview->height() - kMargin - kHeight, preview->width() - 2 * kMargin,
              kHeight);
  raise();
}

void WorkPanel::ShowProgress(const QString& text, int percent, const QString& cancelText) {
  hide_->stop();
  EndOffer();
  text_->setText(text);
  if (percent < 0) {
    bar_->setRange(0, 0); // Qt's busy bar
  } else {
    bar_->setRange(0, 100);
    bar_->setValue(percent);
  }
  bar_->show();
  cancel_->setText(cancelText);
  cancel_->setVisible(!cancelText.isEmpty());
  Place();
  show();
}

void WorkPanel::ShowConfirmation(const QString& text, std::chrono::milliseconds duration) {
  EndOffer();
  text_->setText(text);
  bar_->hide();
  cancel_->hide();
  Place();
  show();
  hide_->start(duration);
}

void WorkPanel::HideProgress() {
  if (!ShowsProgress()) return;
  bar_->hide();
  cancel_->hide();
  hide();
}

QString WorkPanel::Text() const { return isHidden() ? QString() : text_->text(); }

bool WorkPanel::ShowsProgress() const { return !isHidden() && !bar_->isHidden(); }

} // namespace tessavo
