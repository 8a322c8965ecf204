// SPDX-License-Identifier: GPL-3.0-or-later
#include "controls/CMyButton.h"

#include "tests/controls/ControlsTestSupport.h"

#include <QApplication>
#include <QDialog>
#include <QEnterEvent>
#include <QFocusEvent>
#include <QHideEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace tessavo {
namespace {

using test::BoundsOf;
using test::Grab;
using test::Rgb;
using test::Solid;

const QRgb kFace = Rgb(200, 200, 200);
const QRgb kLight = Rgb(250, 250, 250);
const QRgb kDark = Rgb(60, 60, 60);
const QRgb kText = Rgb(0, 0, 128);

// One colour for each state's picture. None may be exactly (255, 0, 0), which KeyOutRed turns
// transparent; kPressed has full green as well, so it passes.
const QRgb kNormal = Rgb(0, 160, 0);
const QRgb kHover = Rgb(0, 0, 255);
const QRgb kPressed = Rgb(255, 255, 0);
const QRgb kDisabled = Rgb(128, 0, 128);

// A button with colours of its own, so that every pixel tells where it came from.
std::unique_ptr<CMyButton> MakeButton(int width, int height, QWidget* parent = nullptr) {
  // The unique_ptr owns the button even when it has a parent, so the parent has to outlive the
  // pointer. Callers declare the parent first: locals die in reverse order, and the button leaves
  // the parent's child list before the parent deletes its children.
  auto button = std::make_unique<CMyButton>(parent);
  QPalette palette = button->palette();
  palette.setColor(QPalette::Button, kFace);
  palette.setColor(QPalette::Light, kLight);
  palette.setColor(QPalette::Dark, kDark);
  palette.setColor(QPalette::ButtonText, kText);
  button->setPalette(palette);
  // Text without smoothing draws in exactly the pen's colour.
  QFont font = button->font();
  font.setStyleStrategy(QFont::NoAntialias);
  button->setFont(font);
  button->resize(width, height);
  return button;
}

void Enter(QWidget& widget) {
  QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
  QApplication::sendEvent(&widget, &enter);
}

void Leave(QWidget& widget) {
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(&widget, &leave);
}

// A move with no button held, as it comes while the pointer crosses the button.
void MoveOver(QWidget& widget, QPoint at) {
  QMouseEvent move(QEvent::MouseMove, QPointF(at), widget.mapToGlobal(QPointF(at)), Qt::NoButton,
                   Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(&widget, &move);
}

// A 6 x 6 picture centred on a 20 x 20 button covers 7 to 12 both ways, so the pixel read at (10,
// 10) is the picture's colour, or the face when no picture is drawn.
QRgb CentrePixel(QWidget& widget) {
  return Grab(widget).pixel(widget.width() / 2, widget.height() / 2);
}

// ---- the see-through colour -------------------------------------------------------------------

TEST(KeyOutRed, OnlyExactRedTurnsTransparent) {
  // Plain ARGB32 stores colour and alpha apart, so the half-transparent red really holds 255 in
  // its red byte. In a premultiplied image it would hold 128 and no longer be exact red.
  QImage picture(7, 1, QImage::Format_ARGB32);
  picture.setPixel(0, 0, qRgba(255, 0, 0, 255));
  picture.setPixel(1, 0, qRgba(255, 0, 0, 128)); // red whatever its alpha
  picture.setPixel(2, 0, qRgba(254, 0, 0, 255));
  picture.setPixel(3, 0, qRgba(255, 0, 1, 255));
  picture.setPixel(4, 0, qRgba(255, 1, 0, 255));
  picture.setPixel(5, 0, qRgba(0, 0, 0, 255));
  picture.setPixel(6, 0, qRgba(0, 0, 255, 128)); // keeps its own alpha

  const QImage keyed = KeyOutRed(picture);
  ASSERT_EQ(keyed.format(), QImage::Format_ARGB32_Premultiplied);
  ASSERT_EQ(keyed.size(), picture.size());
  EXPECT_EQ(keyed.pixel(0, 0), 0u) << "pure red is see-through";
  EXPECT_EQ(keyed.pixel(1, 0), 0u) << "half-transparent pure red too";
  for (int x = 2; x < 7; ++x) {
    // The result is premultiplied, so the expected value has to be as well: (0, 0, 255) at alpha
    // 128 comes back as (0, 0, 128) at alpha 128. Opaque pixels are the same either way.
    EXPECT_EQ(keyed.pixel(x, 0), qPremultiply(picture.pixel(x, 0))) << "x " << x;
  }
}

TEST(KeyOutRed, KeepsDevicePixelRatioAndWorksOnAnyFormat) {
  QImage picture(4, 2, QImage::Format_RGB888);
  picture.fill(QColor(255, 0, 0));
  picture.setPixel(3, 1, qRgb(10, 20, 30));
  picture.setDevicePixelRatio(2.0);

  const QImage keyed = KeyOutRed(picture);
  EXPECT_EQ(keyed.devicePixelRatio(), 2.0);
  EXPECT_EQ(qAlpha(keyed.pixel(0, 0)), 0);
  EXPECT_EQ(keyed.pixel(3, 1), qRgb(10, 20, 30));
  EXPECT_TRUE(KeyOutRed(QImage()).isNull());
}

TEST(CMyButton, PureRedShowsTheFaceAndNearRedStays) {
  QImage picture(3, 1, QImage::Format_RGB32);
  picture.setPixel(0, 0, qRgb(255, 0, 0));
  picture.setPixel(1, 0, qRgb(254, 0, 0));
  picture.setPixel(2, 0, kNormal);
  auto button = MakeButton(9, 5);
  ASSERT_EQ(button->SetStateImages(QPixmap::fromImage(picture), {}, {}, {}), 0);

  // Centred: left (9 - 3) / 2 = 3, top (5 - 1) / 2 = 2.
  const QImage shown = Grab(*button);
  EXPECT_EQ(shown.pixel(3, 2), kFace);
  EXPECT_EQ(shown.pixel(4, 2), Rgb(254, 0, 0));
  EXPECT_EQ(shown.pixel(5, 2), kNormal);
}

// ---- pictures by state ------------------------------------------------------------------------

TEST(CMyButton, StatePicksItsPictureOrFallsBackToNormal) {
  enum Setup { kNone = 0, kEnter = 1, kDown = 2, kDisable = 4 };
  const struct {
    const char* name;
    int setup;
    bool hover, pressed, disabled; // which pictures besides the normal one exist
    // An index from the button's own enum, or -1 to let the state choose. A forced index beats the
    // state, but still falls back to the normal picture when its own is missing, and 7 is treated
    // like -1.
    int forced;
    QRgb expected;
  } cases[] = {
      {"normal", kNone, true, true, true, -1, kNormal},
      {"hover", kEnter, true, true, true, -1, kHover},
      {"pressed", kDown, true, true, true, -1, kPressed},
      {"pressed under the pointer", kEnter | kDown, true, true, true, -1, kPressed},
      {"disabled", kDisable, true, true, true, -1, kDisabled},
      {"disabled under the pointer", kEnter | kDisable, true, true, true, -1, kDisabled},
      {"hover, no hover picture", kEnter, false, true, true, -1, kNormal},
      {"pressed, no pressed picture", kDown, true, false, true, -1, kNormal},
      {"disabled, no disabled picture", kDisable, true, true, false, -1, kNormal},
      {"disabled under the pointer, no disabled picture", kEnter | kDisable, true, true, false, -1,
       kNormal},
      {"forced hover while pressed", kDown, true, true, true, CMyButton::Hover, kHover},
      {"forced disabled while enabled", kNone, true, true, true, CMyButton::Disabled, kDisabled},
      {"forced normal under the pointer", kEnter, true, true, true, CMyButton::Normal, kNormal},
      {"forced pressed, no pressed picture", kNone, true, false, true, CMyButton::Pressed, kNormal},
      {"forced out of range chooses by state", kEnter, true, true, true, 7, kHover},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto button = MakeButton(20, 20);
    button->SetBorderVisible(false);
    ASSERT_EQ(button->SetStateImages(Solid(kNormal, 6, 6),
                                     c.hover ? Solid(kHover, 6, 6) : QPixmap(),
                                     c.pressed ? Solid(kPressed, 6, 6) : QPixmap(),
                                     c.disabled ? Solid(kDisabled, 6, 6) : QPixmap()),
              0);
    button->SetForcedImage(c.forced);
    if (c.setup & kEnter) {
      Enter(*button);
    }
    if (c.setup & kDown) {
      button->setDown(true);
    }
    if (c.setup & kDisable) {
      button->setEnabled(false);
    }
    EXPECT_EQ(CentrePixel(*button), c.expected);
  }
}

TEST(CMyButton, SetForcedImageKeepsOnlyPictureIndices) {
  const struct {
    int given;
    int kept;
  } cases[] = {{-1, -1}, {0, 0}, {3, 3}, {4, -1}, {-2, -1}};
  // One button serves all rows, so each row starts from what the row before left. 4 comes after 3
  // and has to give -1, which shows that a bad index clears the old choice instead of leaving it.
  CMyButton button;
  for (const auto& c : cases) {
    button.SetForcedImage(c.given);
    EXPECT_EQ(button.ForcedImage(), c.kept) << c.given;
  }
}

// ---- loading pictures -------------------------------------------------------------------------

// Fails to make the see-through copy of one chosen picture.
class MaskFailingButton : public CMyButton {
public:
  // The cacheKey of the picture to fail for. 0 is the key of a null pixmap, so with the default
  // every real picture gets its copy.
  qint64 failFor = 0;

protected:
  // Copies of a QPixmap share their cacheKey until one is changed. The test can therefore name a
  // picture by its key, even though it arrives here through SetStateImages.
  QPixmap MakeSeeThrough(const QPixmap& picture) const override {
    return picture.cacheKey() == failFor ? QPixmap() : CMyButton::MakeSeeThrough(picture);
  }
};

TEST(CMyButton, SetStateImagesResultAndWhatItKeeps) {
  const QPixmap normal = Solid(kNormal, 6, 6);
  const QPixmap hover = Solid(kHover, 6, 6);
  const QPixmap pressed = Solid(kPressed, 6, 6);
  const QPixmap disabled = Solid(kDisabled, 6, 6);
  // This one is not null, yet measures only 0.25 x 0.25 in layout units. An absent optional
  // picture is accepted with 0, whereas this one makes the whole call return 1.
  const QPixmap sizeless = Solid(kHover, 1, 1, 4.0); // a quarter of a pixel across
  const struct {
    const char* name;
    QPixmap normal, hover, pressed, disabled;
    qint64 maskFailsFor;
    // 0 when the pictures are taken, 1 when the normal one is missing or a given one has no layout
    // size, 2 when a see-through copy could not be made.
    int result;
  } cases[] = {
      {"all four", normal, hover, pressed, disabled, 0, 0},
      {"normal alone", normal, {}, {}, {}, 0, 0},
      {"no normal", {}, hover, pressed, disabled, 0, 1},
      {"nothing", {}, {}, {}, {}, 0, 1},
      {"a picture without a layout size", normal, sizeless, {}, {}, 0, 1},
      {"the normal mask fails", normal, hover, {}, {}, normal.cacheKey(), 2},
      {"the disabled mask fails", normal, hover, pressed, disabled, disabled.cacheKey(), 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MaskFailingButton button;
    button.resize(20, 20);
    button.SetBorderVisible(false);
    QPalette palette = button.palette();
    palette.setColor(QPalette::Button, kFace);
    button.setPalette(palette);
    // What was held before goes first, whatever the outcome.
    ASSERT_EQ(button.SetStateImages(Solid(kPressed, 6, 6), {}, {}, {}), 0);
    button.failFor = c.maskFailsFor;

    EXPECT_EQ(button.SetStateImages(c.normal, c.hover, c.pressed, c.disabled), c.result);
    // After a failure the face shows, neither the earlier kPressed picture nor the new normal one.
    // In the last row only the disabled copy fails, yet the good normal picture is not kept
    // either.
    EXPECT_EQ(CentrePixel(button), c.result == 0 ? kNormal : kFace);
  }
}

TEST(CMyButton, KeepsItsOwnCopyOfThePictures) {
  QPixmap normal = Solid(kNormal, 6, 6);
  auto button = MakeButton(20, 20);
  ASSERT_EQ(button->SetStateImages(normal, {}, {}, {}), 0);
  normal.fill(QColor(kHover));
  EXPECT_EQ(CentrePixel(*button), kNormal);
}

// The layout size is the pixel size divided by the ratio: 8 x 6 at 2.0 gives 4 x 3. Fitting also
// moves the image origin to (0, 0). Without a picture nothing changes: the size stays 40 x 30 and
// the origin stays at (3, 3), where a new button has it.
TEST(CMyButton, FitToNormalImageTakesTheDeviceIndependentSizeInPlace) {
  const struct {
    const char* name;
    QPixmap normal;
    QSize size;
    QPoint origin;
  } cases[] = {
      {"1x picture", Solid(kNormal, 7, 5), QSize(7, 5), QPoint(0, 0)},
      {"2x picture", Solid(kNormal, 8, 6, 2.0), QSize(4, 3), QPoint(0, 0)},
      {"no picture", QPixmap(), QSize(40, 30), QPoint(3, 3)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QWidget parent;
    auto button = MakeButton(40, 30, &parent);
    button->move(11, 13);
    button->SetStateImages(c.normal, {}, {}, {});

    button->FitToNormalImage();
    EXPECT_EQ(button->size(), c.size);
    EXPECT_EQ(button->pos(), QPoint(11, 13));
    EXPECT_EQ(button->ImageOrigin(), c.origin);
  }
}

TEST(CMyButton, TwoTimesPictureCoversItsDeviceIndependentSize) {
  auto button = MakeButton(1, 1);
  ASSERT_EQ(button->SetStateImages(Solid(kNormal, 8, 6, 2.0), {}, {}, {}), 0);
  button->FitToNormalImage();

  const QImage shown = Grab(*button);
  ASSERT_EQ(shown.size(), QSize(4, 3));
  EXPECT_EQ(BoundsOf(shown, kNormal), QRect(0, 0, 4, 3));
}

// ---- geometry ---------------------------------------------------------------------------------

TEST(CMyButton, PicturePlacement) {
  // Without a caption the picture is centred: (21 - 4) / 2 = 8 across and (11 - 4) / 2 = 3 down.
  // With one, x is the origin's x while y is still centred, so origin (5, 9) gives (5, 3). While
  // pressed the shift is added on top: (8, 3) plus (2, 1) is (10, 4), and with a caption (3, 3)
  // plus (-1, 2) is (2, 5).
  const struct {
    const char* name;
    QSize button;
    QSize picture;
    const char* caption;
    QPoint origin;
    QPoint shift;
    bool down;
    QRect expected;
  } cases[] = {
      {"centred", {21, 11}, {4, 4}, "", {3, 3}, {0, 0}, false, {8, 3, 4, 4}},
      {"centred, odd room truncates", {21, 10}, {4, 5}, "", {3, 3}, {0, 0}, false, {8, 2, 4, 5}},
      {"pressed moves by the shift", {21, 11}, {4, 4}, "", {3, 3}, {2, 1}, true, {10, 4, 4, 4}},
      {"shift only while pressed", {21, 11}, {4, 4}, "", {3, 3}, {2, 1}, false, {8, 3, 4, 4}},
      {"caption: at the origin's x", {40, 11}, {4, 4}, "x", {3, 3}, {0, 0}, false, {3, 3, 4, 4}},
      {"caption: origin's y unused", {40, 11}, {4, 4}, "x", {5, 9}, {0, 0}, false, {5, 3, 4, 4}},
      {"caption, pressed", {40, 11}, {4, 4}, "x", {3, 3}, {-1, 2}, true, {2, 5, 4, 4}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto button = MakeButton(c.button.width(), c.button.height());
    button->SetBorderVisible(false);
    button->setText(QString::fromLatin1(c.caption));
    button->SetImageOrigin(c.origin.x(), c.origin.y());
    button->SetPressedShift(c.shift.x(), c.shift.y());
    ASSERT_EQ(
        button->SetStateImages(Solid(kNormal, c.picture.width(), c.picture.height()), {}, {}, {}),
        0);
    button->setDown(c.down);
    EXPECT_EQ(BoundsOf(Grab(*button), kNormal), c.expected);
  }
}

TEST(CMyButton, PictureWiderThanTheButtonCentresTowardZero) {
  // (4 - 7) / 2 is -1, not -2: the picture's second column lands on the button's first.
  QImage picture(7, 4, QImage::Format_RGB32);
  picture.fill(QColor(kNormal));
  // The first two columns are marked to tell the two roundings apart. Starting at -1, the button's
  // x = 0 shows column 1, kPressed; starting at -2 it would show column 2, kNormal.
  for (int y = 0; y < 4; ++y) {
    picture.setPixel(0, y, kHover);
    picture.setPixel(1, y, kPressed);
  }
  auto button = MakeButton(4, 4);
  button->SetBorderVisible(false);
  ASSERT_EQ(button->SetStateImages(QPixmap::fromImage(picture), {}, {}, {}), 0);
  const QImage shown = Grab(*button);
  EXPECT_EQ(shown.pixel(0, 0), kPressed);
  EXPECT_EQ(shown.pixel(1, 0), kNormal);
}

TEST(CMyButton, FrameByState) {
  // A raised frame has light top and left edges and dark bottom and right ones; a sunken frame
  // swaps them. Pressed wins over hover, and with neither, or with the border turned off, the
  // edges keep the face colour.
  const struct {
    const char* name;
    bool border, enter, down;
    QRgb topLeft, bottomRight;
  } cases[] = {
      {"plain", true, false, false, kFace, kFace},
      {"under the pointer: raised", true, true, false, kLight, kDark},
      {"pressed: sunken", true, false, true, kDark, kLight},
      {"pressed under the pointer: sunken", true, true, true, kDark, kLight},
      {"no border, under the pointer", false, true, false, kFace, kFace},
      {"no border, pressed", false, true, true, kFace, kFace},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto button = MakeButton(10, 8);
    button->SetBorderVisible(c.border);
    if (c.enter) {
      Enter(*button);
    }
    button->setDown(c.down);
    const QImage shown = Grab(*button);
    EXPECT_EQ(shown.pixel(4, 0), c.topLeft) << "top";
    EXPECT_EQ(shown.pixel(0, 4), c.topLeft) << "left";
    EXPECT_EQ(shown.pixel(9, 4), c.bottomRight) << "right";
    EXPECT_EQ(shown.pixel(4, 7), c.bottomRight) << "bottom";
    // The bottom and right edges own the far corners.
    EXPECT_EQ(shown.pixel(9, 0), c.bottomRight) << "top right";
    EXPECT_EQ(shown.pixel(0, 7), c.bottomRight) << "bottom left";
    EXPECT_EQ(shown.pixel(4, 4), kFace) << "inside";
  }
}

// ---- the caption ------------------------------------------------------------------------------

TEST(CMyButton, CaptionIsCentredRightOfThePicture) {
  auto button = MakeButton(120, 40);
  button->SetBorderVisible(false);
  button->setText(QStringLiteral("Ab"));
  ASSERT_EQ(button->SetStateImages(Solid(kNormal, 10, 10), {}, {}, {}), 0);

  const QImage shown = Grab(*button);
  EXPECT_EQ(BoundsOf(shown, kNormal), QRect(3, 15, 10, 10));
  const QRect text = BoundsOf(shown, kText);
  ASSERT_FALSE(text.isEmpty());
  // The caption's room runs from the picture's right edge (3 + 10) to the button's; its centre
  // is (13 + 119) / 2 = 66. Glyph bearings move the ink a little off the measured centre.
  EXPECT_GE(text.left(), 13);
  EXPECT_NEAR(text.center().x(), 66, 3);
  EXPECT_NEAR(text.center().y(), 20, 5);
}

TEST(CMyButton, CaptionWithoutPictureIsCentredOnTheButton) {
  auto button = MakeButton(120, 40);
  button->setText(QStringLiteral("Ab"));
  const QRect text = BoundsOf(Grab(*button), kText);
  ASSERT_FALSE(text.isEmpty());
  // With no picture the room is the whole width, 0 to 119, so the centre is (0 + 119) / 2 = 59.
  EXPECT_NEAR(text.center().x(), 59, 3);
}

TEST(CMyButton, CaptionMovesWithThePressedShift) {
  auto button = MakeButton(120, 40);
  button->SetBorderVisible(false);
  button->setText(QStringLiteral("Ab"));
  button->SetPressedShift(3, 2);
  ASSERT_EQ(button->SetStateImages(Solid(kNormal, 10, 10), {}, {}, {}), 0);
  const QRect released = BoundsOf(Grab(*button), kText);
  button->setDown(true);
  const QRect pressed = BoundsOf(Grab(*button), kText);
  ASSERT_FALSE(released.isEmpty());
  EXPECT_EQ(pressed, released.translated(3, 2));
}

TEST(CMyButton, DisabledCaptionIsEmbossed) {
  auto button = MakeButton(120, 40);
  button->SetBorderVisible(false);
  button->setText(QStringLiteral("Ab"));
  // Measured while the button is still enabled, since a disabled caption has no kText pixel left
  // to measure.
  const QRect enabled = BoundsOf(Grab(*button), kText);
  button->setEnabled(false);

  const QImage shown = Grab(*button);
  EXPECT_TRUE(BoundsOf(shown, kText).isEmpty());
  const QRect dark = BoundsOf(shown, kDark);
  // The dark text is on top and can hide part of the light copy, so the light rectangle's top left
  // proves little. Its bottom right does, because it lies one pixel beyond anything dark.
  const QRect light = BoundsOf(shown, kLight);
  EXPECT_EQ(dark, enabled);
  // The light copy lies one pixel down and right under the dark text.
  EXPECT_EQ(light.bottomRight(), dark.bottomRight() + QPoint(1, 1));
}

TEST(CMyButton, PictureAsWideAsTheButtonLeavesTheCaptionOnTheRightEdge) {
  auto button = MakeButton(60, 30);
  button->SetBorderVisible(false);
  button->setText(QStringLiteral("MM"));
  ASSERT_EQ(button->SetStateImages(Solid(kNormal, 20, 20), {}, {}, {}), 0);
  // Makes the button 20 x 20 and moves the origin to (0, 0), so the picture covers it fully. The
  // caption's room would then run from 20 to 19, and (20 + 19) / 2 = 19.
  button->FitToNormalImage();

  // The caption's room is empty at x = 20; its centre, 19, is where the caption centres, so
  // only its left half shows.
  const int halfWidth = button->fontMetrics().horizontalAdvance(button->text()) / 2;
  const QRect text = BoundsOf(Grab(*button), kText);
  ASSERT_FALSE(text.isEmpty());
  EXPECT_NEAR(text.left(), 19 - halfWidth, 2);
  EXPECT_GE(text.right(), 17);
}

// ---- the pointer coming and going -------------------------------------------------------------

TEST(CMyButton, HoverRedrawsOnceOnEntryAndOnceOnLeave) {
  auto button = MakeButton(20, 20);
  button->setMouseTracking(true); // so that moves without a button held arrive at all
  ASSERT_EQ(button->SetStateImages(Solid(kNormal, 6, 6), Solid(kHover, 6, 6), {}, {}), 0);

  Enter(*button);
  EXPECT_TRUE(button->MouseOver());
  EXPECT_EQ(button->RedrawRequests(), 1);
  EXPECT_EQ(CentrePixel(*button), kHover);

  // Only a change of the hover state asks for a redraw. A second entry and six moves inside the
  // button change nothing, so the count stays at 1.
  Enter(*button);
  for (int x = 2; x < 18; x += 3) {
    MoveOver(*button, QPoint(x, 5));
  }
  EXPECT_EQ(button->RedrawRequests(), 1);

  Leave(*button);
  EXPECT_FALSE(button->MouseOver());
  EXPECT_EQ(button->RedrawRequests(), 2);
  EXPECT_EQ(CentrePixel(*button), kNormal);

  Leave(*button);
  EXPECT_EQ(button->RedrawRequests(), 2);
}

// Counts what is really painted, to see that nothing else redraws on a move.
class PaintCountingButton : public CMyButton {
public:
  int paints = 0;

protected:
  void paintEvent(QPaintEvent* event) override {
    ++paints;
    CMyButton::paintEvent(event);
  }
};

TEST(CMyButton, MovesOverTheButtonPaintNothing) {
  PaintCountingButton button;
  button.resize(20, 20);
  button.setMouseTracking(true);
  // The button has to be visible: Qt ignores update() on a hidden widget, and no paint would be
  // counted.
  button.show();
  QApplication::processEvents();
  // The offscreen pointer may rest over the new window; start from outside.
  Leave(button);
  QApplication::sendPostedEvents();

  // How many paints it takes to show the window is up to the platform, so later counts are
  // relative to this one.
  const int settled = button.paints;
  Enter(button);
  QApplication::sendPostedEvents();
  EXPECT_EQ(button.paints, settled + 1);
  for (int x = 2; x < 18; x += 3) {
    MoveOver(button, QPoint(x, 5));
    // Qt merges pending updates into a single paint. Emptying the queue after every move keeps
    // redraws apart that would otherwise be counted as one.
    QApplication::sendPostedEvents();
  }
  EXPECT_EQ(button.paints, settled + 1);
  Leave(button);
  QApplication::sendPostedEvents();
  EXPECT_EQ(button.paints, settled + 2);
}

// No Leave is sent here: each of these events has to end hover by itself. The button is never
// shown, so its window is not active when ActivationChange arrives.
TEST(CMyButton, LosingFocusActivationOrVisibilityEndsHover) {
  const struct {
    const char* name;
    QEvent::Type type;
  } cases[] = {
      {"focus out", QEvent::FocusOut},
      {"window deactivated", QEvent::WindowDeactivate},
      {"activation change to inactive", QEvent::ActivationChange},
      {"hidden", QEvent::Hide},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto button = MakeButton(20, 20);
    ASSERT_EQ(button->SetStateImages(Solid(kNormal, 6, 6), Solid(kHover, 6, 6), {}, {}), 0);
    Enter(*button);
    ASSERT_EQ(button->RedrawRequests(), 1);

    // The second round finds hover already over, so the total stays at 2: one for the entry, one
    // for the first of these events.
    for (int repeat = 0; repeat < 2; ++repeat) {
      // QWidget casts a FocusOut or Hide event to its own class before calling the handler, so
      // these two need a QFocusEvent and a QHideEvent. The activation events are sent with no more
      // than their type.
      if (c.type == QEvent::FocusOut) {
        QFocusEvent event(QEvent::FocusOut);
        QApplication::sendEvent(button.get(), &event);
      } else if (c.type == QEvent::Hide) {
        QHideEvent event;
        QApplication::sendEvent(button.get(), &event);
      } else {
        QEvent event(c.type);
        QApplication::sendEvent(button.get(), &event);
      }
    }
    EXPECT_FALSE(button->MouseOver());
    EXPECT_EQ(button->RedrawRequests(), 2) << "one redraw, however often it comes";
    EXPECT_EQ(CentrePixel(*button), kNormal);
  }
}

// ---- clicks and keys --------------------------------------------------------------------------

TEST(CMyButton, DoubleClickCountsAsTwoClicks) {
  // The double-click event takes the place of the second press. If the button did not treat it as
  // one, the release after it would have nothing to end and the count would stay at 1.
  enum Step { kPress, kRelease, kDoubleClick };
  const struct {
    const char* name;
    std::vector<Step> steps;
    int clicks;
  } cases[] = {
      {"click", {kPress, kRelease}, 1},
      // What X11 delivers: the second press comes as the double-click event.
      {"double-click", {kPress, kRelease, kDoubleClick, kRelease}, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto button = MakeButton(20, 20);
    int clicks = 0;
    QObject::connect(button.get(), &QAbstractButton::clicked, [&clicks] { ++clicks; });
    const QPoint at(10, 10);
    for (const Step step : c.steps) {
      switch (step) {
      case kPress:
        QTest::mousePress(button.get(), Qt::LeftButton, Qt::NoModifier, at);
        break;
      case kRelease:
        QTest::mouseRelease(button.get(), Qt::LeftButton, Qt::NoModifier, at);
        break;
      case kDoubleClick:
        QTest::mouseDClick(button.get(), Qt::LeftButton, Qt::NoModifier, at);
        break;
      }
    }
    EXPECT_EQ(clicks, c.clicks);
    EXPECT_FALSE(button->isDown());
  }
}

TEST(CMyButton, ClickTakesTheFocus) {
  QWidget window;
  window.resize(100, 60);
  auto other = MakeButton(40, 20, &window);
  auto button = MakeButton(40, 20, &window);
  button->move(50, 0);
  window.show();
  // hasFocus() is true only in the active window, so the window has to be shown and activated, and
  // those events handled, before focus can be tested.
  window.activateWindow();
  QApplication::processEvents();
  other->setFocus();
  ASSERT_TRUE(other->hasFocus());

  QTest::mouseClick(button.get(), Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
  EXPECT_TRUE(button->hasFocus());
}

TEST(CMyButton, EnterAndSpacePressTheFocusedButtonAndNeverCloseTheDialog) {
  const struct {
    const char* name;
    int key;
    bool enabled;
    bool autoRepeat;
    int clicks;
  } cases[] = {
      {"Return", Qt::Key_Return, true, false, 1},
      {"Enter", Qt::Key_Enter, true, false, 1},
      {"Space", Qt::Key_Space, true, false, 1},
      {"Return held down repeats nothing", Qt::Key_Return, true, true, 0},
      {"Return on a disabled button", Qt::Key_Return, false, false, 0},
      {"Escape", Qt::Key_Escape, true, false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QDialog dialog;
    dialog.resize(100, 60);
    auto button = MakeButton(40, 20, &dialog);
    button->setEnabled(c.enabled);
    int clicks = 0;
    QObject::connect(button.get(), &QAbstractButton::clicked, [&clicks] { ++clicks; });
    bool finished = false;
    QObject::connect(&dialog, &QDialog::finished, [&finished] { finished = true; });
    dialog.show();

    QKeyEvent press(QEvent::KeyPress, c.key, Qt::NoModifier, QString(), c.autoRepeat);
    QKeyEvent release(QEvent::KeyRelease, c.key, Qt::NoModifier, QString(), c.autoRepeat);
    QApplication::sendEvent(button.get(), &press);
    QApplication::sendEvent(button.get(), &release);
    EXPECT_EQ(clicks, c.clicks);
    // A dialog's Enter and Esc accept and reject it; the button takes Enter before the dialog.
    if (c.key != Qt::Key_Escape) {
      EXPECT_FALSE(finished);
    }
  }
}

// The pictures of the window's buttons fill them edge to edge: the ring must show over them.
TEST(CMyButton, FocusIsDrawnInEveryStateAndADisabledButtonTakesNone) {
  enum Setup { kNone = 0, kEnter = 1, kDown = 2 };
  const struct {
    const char* name;
    int setup;
    int forced;
  } cases[] = {
      {"normal", kNone, -1},
      {"hover", kEnter, -1},
      {"pressed", kDown, -1},
      {"pressed under the pointer", kEnter | kDown, -1},
      {"forced disabled picture", kNone, CMyButton::Disabled},
  };
  const QRgb kRing = Rgb(255, 128, 0);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QWidget window;
    window.resize(100, 60);
    auto other = MakeButton(20, 20, &window);
    auto button = MakeButton(20, 20, &window);
    QPalette palette = button->palette();
    palette.setColor(QPalette::Highlight, kRing);
    button->setPalette(palette);
    ASSERT_EQ(button->SetStateImages(Solid(kNormal, 20, 20), Solid(kHover, 20, 20),
                                     Solid(kPressed, 20, 20), Solid(kDisabled, 20, 20)),
              0);
    button->FitToNormalImage();
    button->move(50, 0);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    button->SetForcedImage(c.forced);
    if (c.setup & kEnter) {
      Enter(*button);
    }
    if (c.setup & kDown) {
      button->setDown(true);
    }
    other->setFocus();
    ASSERT_FALSE(button->hasFocus());
    const QImage without = Grab(*button);
    EXPECT_EQ(BoundsOf(without, kRing), QRect());

    button->setFocus();
    ASSERT_TRUE(button->hasFocus());
    const QImage with = Grab(*button);
    EXPECT_NE(with, without);
    // A ring along the edges; the middle still shows the state's picture.
    EXPECT_EQ(BoundsOf(with, kRing), QRect(0, 0, 20, 20));
    EXPECT_EQ(with.pixel(10, 10), without.pixel(10, 10));
  }

  QWidget window;
  auto other = MakeButton(20, 20, &window);
  auto disabled = MakeButton(20, 20, &window);
  disabled->setEnabled(false);
  window.show();
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  other->setFocus();
  disabled->setFocus();
  EXPECT_FALSE(disabled->hasFocus());
  QTest::keyClick(other.get(), Qt::Key_Tab);
  EXPECT_TRUE(other->hasFocus()); // Tab passes the disabled button by
}

} // namespace
} // namespace tessavo
