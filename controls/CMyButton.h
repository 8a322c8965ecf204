// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QAbstractButton>
#include <QImage>
#include <QPixmap>
#include <QPoint>

#include <array>

namespace tessavo {

// The picture with its see-through pixels cleared: every pixel of exactly RGB(255, 0, 0) becomes
// fully transparent, whatever its alpha; every other pixel keeps its colour and alpha. The result
// is ARGB32_Premultiplied with the device pixel ratio of `picture`; null when `picture` is null or
// cannot be converted.
QImage KeyOutRed(const QImage& picture);

// The bitmap push button of the skinned main window: a face in the palette's Button colour, an
// optional thin 3-D frame, one of four state pictures (pure red shows the face) and an optional
// word-wrapped caption right of the picture.
//
// A QAbstractButton rather than a QPushButton, so that it never becomes a dialog's default button:
// Enter clicks only the button that has the keyboard focus, as Space does. Takes the keyboard
// focus when clicked or tabbed to and then draws a focus ring over its picture, in every state.
// A double-click counts as two clicks.
class CMyButton : public QAbstractButton {
  Q_OBJECT

public:
  // Indices of the state pictures, as SetForcedImage takes them.
  enum StateImage { Normal = 0, Hover = 1, Pressed = 2, Disabled = 3 };

  explicit CMyButton(QWidget* parent = nullptr);
  ~CMyButton() override;

  // Replaces the pictures; the button keeps its own copies. A null `hover`, `pressed` or
  // `disabled` means "none": that state shows the normal picture. Returns 0 on success; 1 when
  // `normal` is null or a given picture has no size; 2 when a see-through mask cannot be made.
  // On failure the button holds no picture at all (the previous ones are released first).
  int SetStateImages(const QPixmap& normal, const QPixmap& hover, const QPixmap& pressed,
                     const QPixmap& disabled);

  // Whether the frame shows (raised under the pointer, sunken while pressed). On by default.
  void SetBorderVisible(bool visible);
  bool BorderVisible() const { return borderVisible_; }

  // Where the picture sits when the button has a caption: x from the left edge, (3, 3) by
  // default. Only x is used; the picture is always centred vertically.
  void SetImageOrigin(int x, int y);
  QPoint ImageOrigin() const { return imageOrigin_; }

  // Resizes the button, in place, to the normal picture's device-independent size and puts the
  // picture at the origin (0, 0). Does nothing without a normal picture.
  void FitToNormalImage();

  // How far picture and caption move while pressed, in device-independent pixels. (0, 0) by
  // default.
  void SetPressedShift(int x, int y);
  QPoint PressedShift() const { return pressedShift_; }

  // 0..3 (StateImage) always draws that picture (the normal one when it is missing); -1, or any
  // other value, chooses by state again.
  void SetForcedImage(int index);
  int ForcedImage() const { return forcedImage_; }

  // Whether the pointer is over the button, as the enter and leave events left it.
  bool MouseOver() const { return mouseOver_; }
  // How many redraws the pointer's coming and going has asked for so far.
  int RedrawRequests() const { return redrawRequests_; }

protected:
  // The see-through copy of one state picture; null when it cannot be made. The default keys out
  // pure red (KeyOutRed).
  virtual QPixmap MakeSeeThrough(const QPixmap& picture) const;

  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void changeEvent(QEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
  void ReleaseImages();
  void SetMouseOver(bool over);
  int ImageIndex() const;
  void DrawFrame(QPainter& painter, const QRect& r) const;
  void DrawCaption(QPainter& painter, QRect textRect) const;
  void DrawFocusRing(QPainter& painter, const QRect& r) const;

  std::array<QPixmap, 4> images_; // see-through copies, indexed by StateImage; null = none
  QPoint imageOrigin_{3, 3};
  QPoint pressedShift_{0, 0};
  bool borderVisible_ = true;
  int forcedImage_ = -1;
  bool mouseOver_ = false;
  int redrawRequests_ = 0;
};

} // namespace tessavo
