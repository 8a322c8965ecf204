// SPDX-License-Identifier: GPL-3.0-or-later
// The preview drawing: the fit arithmetic, the pixels drawn around the picture (grey ground, trim
// outline, busy picture), the picture upright and in place, and the fast path's picture against
// one smooth scaling of the whole page, whole and fed block by block as a scan feeds it.
#include "ui/PreviewPainter.h"

#include <QFont>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPixmap>
#include <QRadialGradient>

#include <gmock/gmock.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tessavo {
namespace {

const QRgb kGround = qRgb(171, 171, 171);
const QRgb kRed = qRgb(255, 0, 0);
const QRgb kBackground = qRgb(10, 20, 90);
const QRgb kPictureGround = qRgb(171, 171, 171); // the grey around a page
const QRgb kBusy = qRgb(0, 200, 0);
const QRgb kUnpainted = qRgb(0, 0, 0);

// ---------------------------------------------------------------------------------------------
// The fit.

struct FitCase {
  const char* name;
  int width;
  int height;
  float xScale;
  float yScale;
  QSize client;
  float scale;
  QRect displayed; // x0, 0, dw, dh
};

class FitPictureTest : public ::testing::TestWithParam<FitCase> {};

TEST_P(FitPictureTest, GivesScaleAndRectangle) {
  const FitCase& c = GetParam();
  const PreviewGeometry geometry = FitPicture(c.width, c.height, c.xScale, c.yScale, c.client);
  EXPECT_EQ(geometry.scale, c.scale);
  EXPECT_EQ(geometry.displayed, c.displayed);
}

INSTANTIATE_TEST_SUITE_P(
    Pages, FitPictureTest,
    ::testing::Values(
        // Taller than the preview: fitted by height; D = (151, 0, 351, 400).
        FitCase{"tall", 1000, 2000, 1.0f, 1.0f, {502, 400}, 5.0f, QRect(151, 0, 200, 400)},
        // Smaller than the preview: drawn at its own size, never enlarged.
        FitCase{"small", 400, 300, 1.0f, 1.0f, {502, 400}, 1.0f, QRect(51, 0, 400, 300)},
        // The pending scale counts: 500 x 1000 stretched 2 x 1 is drawn as 1000 x 1000.
        FitCase{"pending", 500, 1000, 2.0f, 1.0f, {502, 400}, 2.5f, QRect(51, 0, 400, 400)},
        FitCase{"square", 1000, 1000, 1.0f, 1.0f, {502, 400}, 2.5f, QRect(51, 0, 400, 400)},
        // Wider than the preview: fitted by width, no margin left to centre in.
        FitCase{"wide", 3000, 100, 1.0f, 1.0f, {502, 400}, 3000.0f / 502.0f, QRect(0, 0, 502, 16)},
        // So wide that no whole row is left: nothing to draw.
        FitCase{
            "sliver", 100000, 1, 1.0f, 1.0f, {502, 400}, 100000.0f / 502.0f, QRect(0, 0, 502, 0)},
        FitCase{"dot", 1, 1, 1.0f, 1.0f, {502, 400}, 1.0f, QRect(250, 0, 1, 1)},
        // An A4 page at 300 dpi in the zoomed preview.
        FitCase{"zoomed",
                2480,
                3508,
                1.0f,
                1.0f,
                {982, 760},
                3508.0f / 760.0f,
                QRect(222, 0, 537, 760)},
        // A scale that leaves less than a pixel, a NaN scale, an empty client: nothing.
        FitCase{"vanished", 500, 1000, 0.001f, 1.0f, {502, 400}, 0.0f, QRect()},
        FitCase{"nan", 500, 1000, std::nanf(""), 1.0f, {502, 400}, 0.0f, QRect()},
        FitCase{"noclient", 500, 1000, 1.0f, 1.0f, {0, 0}, 0.0f, QRect()}),
    [](const auto& tested) { return std::string(tested.param.name); });

// ---------------------------------------------------------------------------------------------
// Pages as the scan controller holds them.

// A page image: rows bottom-up, each padded to 4 bytes; 8-bit grey or 24-bit blue, green, red.
struct Page {
  int width = 0;
  int height = 0;
  int bitsPerPixel = 24;
  std::vector<std::uint8_t> bytes;

  int Pitch() const { return (width * bitsPerPixel / 8 + 3) & ~3; }
  // The first `rows` rows of the picture, as a scan that has got so far shows it: the newest row
  // is the bottom one, the first in memory.
  PageImageView View(int rows, float xScale = 1.0f, float yScale = 1.0f) const {
    const std::size_t skipped =
        static_cast<std::size_t>(height - rows) * static_cast<std::size_t>(Pitch());
    return {bytes.data() + skipped, bitsPerPixel, width, rows, Pitch(), xScale, yScale};
  }
  PageImageView View() const { return View(height); }
  // Pixel (x, y), y counted from the top, as the preview should show it.
  QRgb At(int x, int y) const {
    const std::uint8_t* pixel =
        bytes.data() +
        static_cast<std::size_t>(height - 1 - y) * static_cast<std::size_t>(Pitch()) +
        static_cast<std::size_t>(x * bitsPerPixel / 8);
    return bitsPerPixel == 8 ? qRgb(pixel[0], pixel[0], pixel[0])
                             : qRgb(pixel[2], pixel[1], pixel[0]);
  }

  // The page of an upright picture.
  static Page From(const QImage& upright, bool grey) {
    const QImage image =
        upright.convertToFormat(grey ? QImage::Format_Grayscale8 : QImage::Format_BGR888);
    Page page{image.width(), image.height(), grey ? 8 : 24, {}};
    page.bytes.assign(
        static_cast<std::size_t>(page.Pitch()) * static_cast<std::size_t>(page.height), 0);
    const auto rowBytes = static_cast<std::size_t>(page.width * page.bitsPerPixel / 8);
    for (int y = 0; y < page.height; ++y)
      std::memcpy(page.bytes.data() + static_cast<std::size_t>(page.height - 1 - y) *
                                          static_cast<std::size_t>(page.Pitch()),
                  image.constScanLine(y), rowBytes);
    return page;
  }
};

// Pixels that differ from each neighbour, so that any shift, flip or channel swap shows.
QImage Speckles(int width, int height) {
  QImage image(width, height, QImage::Format_RGB32);
  std::uint32_t state = 2024;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      state = state * 1664525u + 1013904223u;
      image.setPixel(x, y,
                     qRgb(static_cast<int>(state >> 24), static_cast<int>((state >> 16) & 0xFF),
                          static_cast<int>((state >> 8) & 0xFF)));
    }
  return image;
}

QImage Plain(int width, int height, QRgb colour) {
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(colour);
  return image;
}

// A printed page at 300 dpi: a tinted ground shading across, a coloured band with a bright spot,
// and lines of 12-point and 8-point text in the body.
QImage TextAndGradients(int width, int height) {
  QImage image(width, height, QImage::Format_RGB32);
  QPainter painter(&image);
  QLinearGradient ground(0, 0, width, height);
  ground.setColorAt(0, QColor(250, 244, 226));
  ground.setColorAt(1, QColor(214, 226, 246));
  painter.fillRect(image.rect(), ground);
  const QRect band(width / 12, height / 14, width * 10 / 12, height / 5);
  QLinearGradient colours(band.topLeft(), band.topRight());
  colours.setColorAt(0, QColor(220, 50, 40));
  colours.setColorAt(0.5, QColor(40, 190, 80));
  colours.setColorAt(1, QColor(40, 80, 210));
  painter.fillRect(band, colours);
  QRadialGradient spot(band.center(), band.height() / 2.0);
  spot.setColorAt(0, QColor(255, 255, 255, 220));
  spot.setColorAt(1, QColor(255, 255, 255, 0));
  painter.fillRect(band, spot);
  painter.setPen(QColor(25, 25, 30));
  QFont font(QStringLiteral("DejaVu Serif"));
  const int text = band.bottom() + 120;
  const int bodyBreak = text + (height - text) * 3 / 5;
  font.setPixelSize(50);
  painter.setFont(font);
  for (int y = text; y < bodyBreak; y += 62)
    painter.drawText(
        width / 12, y,
        QStringLiteral("Slide the scanner down the page and watch it grow: 0123456789."));
  font.setPixelSize(33);
  painter.setFont(font);
  for (int y = bodyBreak; y < height - 60; y += 42)
    painter.drawText(
        width / 12, y,
        QStringLiteral(
            "Small print, set close: quick brown foxes jump over lazy dogs (fine serifs)."));
  return image;
}

// The A4 test page at 300 dpi, made once.
const QImage& A4() {
  static const QImage page = TextAndGradients(2480, 3508);
  return page;
}

// ---------------------------------------------------------------------------------------------
// Drawing.

struct Scene {
  QSize client{40, 30};
  QSize background{40, 30};
  QSize busy{10, 6};
  bool showBusy = false;
  std::optional<std::pair<QPoint, QPoint>> trim;
  qreal ratio = 1.0; // device pixels per preview pixel
};

struct Drawn {
  QImage image;
  PreviewGeometry geometry;
};

QPixmap Filled(QSize size, QRgb colour) {
  QPixmap pixmap(size);
  pixmap.fill(QColor(colour));
  return pixmap;
}

Drawn Draw(PreviewPainter& painter, const PageImageView& page, const Scene& scene = {}) {
  QImage image((QSizeF(scene.client) * scene.ratio).toSize(), QImage::Format_RGB32);
  image.setDevicePixelRatio(scene.ratio);
  image.fill(kUnpainted);
  QPainter target(&image);
  const PreviewGeometry geometry =
      painter.Draw(target, page, scene.client, Filled(scene.background, kBackground),
                   Filled(scene.busy, kBusy), scene.showBusy, scene.trim);
  return {image, geometry};
}

Drawn DrawAfresh(const PageImageView& page, const Scene& scene = {}) {
  PreviewPainter painter;
  return Draw(painter, page, scene);
}

// Picture pixel for shown pixel (x, y), or the colour the rest of the client must have.
template <typename Expected> void ExpectPixels(const QImage& image, Expected expected) {
  int wrong = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const QRgb want = expected(x, y);
      if (image.pixel(x, y) != want && ++wrong <= 5)
        ADD_FAILURE() << "pixel (" << x << ", " << y << ") is " << std::hex << image.pixel(x, y)
                      << ", expected " << want;
    }
  EXPECT_EQ(wrong, 0);
}

class SmallPictureTest : public ::testing::TestWithParam<bool> {};

// Smaller than the preview, the picture is drawn pixel for pixel: every pixel shows where it
// belongs, upright (the first row in memory at the bottom), not mirrored, grey as grey; grey
// ground around it over the background.
TEST_P(SmallPictureTest, ShowsEveryPixelUprightAtTheTopCentre) {
  const Page page = Page::From(Speckles(8, 6), GetParam());
  const Drawn drawn = DrawAfresh(page.View());
  EXPECT_EQ(drawn.geometry.scale, 1.0f);
  const QRect shown(16, 0, 8, 6);
  EXPECT_EQ(drawn.geometry.displayed, shown);
  ExpectPixels(drawn.image, [&](int x, int y) {
    return shown.contains(x, y) ? page.At(x - shown.x(), y) : kGround;
  });
}

INSTANTIATE_TEST_SUITE_P(Depths, SmallPictureTest, ::testing::Values(false, true),
                         [](const auto& tested) { return tested.param ? "Grey" : "Colour"; });

// Taller than the preview: the full height, centred across. The width is 14, not 15: in float,
// 16 / (32 / 30) comes out just below 15 and is truncated.
TEST(PreviewPainterTest, FitsATallPictureIntoTheFullHeightCentredAcross) {
  const Page page = Page::From(Plain(16, 32, qRgb(200, 120, 40)), false);
  const Drawn drawn = DrawAfresh(page.View());
  const QRect shown(13, 0, 14, 30);
  EXPECT_EQ(drawn.geometry.displayed, shown);
  ExpectPixels(drawn.image,
               [&](int x, int y) { return shown.contains(x, y) ? qRgb(200, 120, 40) : kGround; });
}

// On a screen of two device pixels per preview pixel, the picture is resampled for the device's
// pixels and covers D in preview units.
TEST(PreviewPainterTest, DrawsAtTheDevicePixelRatio) {
  const Page page = Page::From(Plain(16, 32, qRgb(200, 120, 40)), true);
  Scene scene;
  scene.ratio = 2.0;
  const Drawn drawn = DrawAfresh(page.View(), scene);
  const QRect shown(13, 0, 14, 30);
  EXPECT_EQ(drawn.geometry.displayed, shown);
  ExpectPixels(drawn.image, [&](int x, int y) {
    return shown.contains(x / 2, y / 2) ? page.At(0, 0) : kGround;
  });
}

TEST(PreviewPainterTest, WithoutAPictureShowsOnlyTheBackground) {
  Scene scene;
  scene.background = QSize(30, 20);
  const Drawn drawn = DrawAfresh(PageImageView{}, scene);
  EXPECT_EQ(drawn.geometry.scale, 0.0f);
  EXPECT_TRUE(drawn.geometry.displayed.isEmpty());
  ExpectPixels(drawn.image,
               [](int x, int y) { return x < 30 && y < 20 ? kBackground : kUnpainted; });
}

// The grey ground covers the background's area, not more.
TEST(PreviewPainterTest, GreyGroundCoversTheBackgroundOnly) {
  const Page page = Page::From(Plain(4, 4, qRgb(1, 2, 3)), false);
  Scene scene;
  scene.background = QSize(30, 20);
  const Drawn drawn = DrawAfresh(page.View(), scene);
  ExpectPixels(drawn.image, [](int x, int y) {
    if (x >= 18 && x < 22 && y < 4) return qRgb(1, 2, 3);
    return x < 30 && y < 20 ? kGround : kUnpainted;
  });
}

// Pages with nothing to show: the grey ground only, and no harm done.
struct NothingCase {
  const char* name;
  int width;
  int height;
  int bitsPerPixel;
  float xScale;
};

class NothingShownTest : public ::testing::TestWithParam<NothingCase> {};

TEST_P(NothingShownTest, LeavesTheGroundGrey) {
  const NothingCase& c = GetParam();
  Page page{c.width, c.height, c.bitsPerPixel, {}};
  page.bytes.assign(static_cast<std::size_t>(page.Pitch()) * static_cast<std::size_t>(c.height),
                    0x55);
  const Drawn drawn = DrawAfresh(page.View(c.height, c.xScale));
  ExpectPixels(drawn.image, [](int, int) { return kGround; });
}

INSTANTIATE_TEST_SUITE_P(Pages, NothingShownTest,
                         ::testing::Values(NothingCase{"NoWholeRow", 5000, 1, 24, 1.0f},
                                           NothingCase{"ScaledAway", 40, 40, 24, 0.01f},
                                           NothingCase{"OtherDepth", 8, 6, 32, 1.0f}),
                         [](const auto& tested) { return std::string(tested.param.name); });

// ---------------------------------------------------------------------------------------------
// Trim outline and busy picture.

struct TrimCase {
  const char* name;
  QPoint start;
  QPoint end;
  std::optional<QRect> outline; // the pixels of its edges; none: nothing drawn
};

class TrimOutlineTest : public ::testing::TestWithParam<TrimCase> {};

// A one-pixel red outline from the start point (included) to the end point (excluded), over the
// picture, in whichever direction the mouse went.
TEST_P(TrimOutlineTest, DrawsRedPixelsOnTheEdgesOnly) {
  const TrimCase& c = GetParam();
  const Page page = Page::From(Plain(40, 30, qRgb(250, 250, 250)), false);
  Scene scene;
  scene.trim = std::make_pair(c.start, c.end);
  const Drawn drawn = DrawAfresh(page.View(), scene);
  ExpectPixels(drawn.image, [&](int x, int y) {
    const bool edge = c.outline && c.outline->contains(x, y) &&
                      (x == c.outline->left() || x == c.outline->right() || y == c.outline->top() ||
                       y == c.outline->bottom());
    return edge ? kRed : qRgb(250, 250, 250);
  });
}

INSTANTIATE_TEST_SUITE_P(
    Drags, TrimOutlineTest,
    ::testing::Values(TrimCase{"DownRight", {5, 4}, {15, 12}, QRect(QPoint(5, 4), QPoint(14, 11))},
                      TrimCase{"UpLeft", {15, 12}, {5, 4}, QRect(QPoint(6, 5), QPoint(15, 12))},
                      TrimCase{"UpRight", {5, 12}, {15, 4}, QRect(QPoint(5, 5), QPoint(14, 12))},
                      TrimCase{"OnePixel", {7, 7}, {8, 8}, QRect(7, 7, 1, 1)},
                      TrimCase{"ToTheEdges", {0, 0}, {40, 30}, QRect(0, 0, 40, 30)},
                      TrimCase{"NoWidth", {9, 3}, {9, 20}, std::nullopt},
                      TrimCase{"NoHeight", {3, 9}, {20, 9}, std::nullopt}),
    [](const auto& tested) { return std::string(tested.param.name); });

struct BusyCase {
  const char* name;
  QSize picture; // of the page; empty: no page
  QSize busy;
  QRect at;      // where the busy picture must lie; empty: nowhere
};

class BusyPictureTest : public ::testing::TestWithParam<BusyCase> {};

// The busy picture lies over the trim outline, centred without a page; a page, as a scan makes it
// row by row, stays in sight: the busy picture goes beside or below it, shrunk if it must be.
TEST_P(BusyPictureTest, StaysOffThePage) {
  const BusyCase& c = GetParam();
  std::optional<Page> page;
  if (!c.picture.isEmpty())
    page = Page::From(Plain(c.picture.width(), c.picture.height(), qRgb(250, 250, 250)), false);
  Scene scene;
  scene.busy = c.busy;
  scene.showBusy = true;
  const Drawn drawn = DrawAfresh(page ? page->View() : PageImageView{}, scene);
  const QRect shown = drawn.geometry.displayed;
  EXPECT_EQ(PreviewPainter::BusyPlace(scene.client, shown, c.busy), c.at);
  EXPECT_FALSE(c.at.intersects(shown));
  ExpectPixels(drawn.image, [&](int x, int y) {
    if (c.at.contains(x, y)) return kBusy;
    if (shown.contains(x, y)) return qRgb(250, 250, 250);
    return page ? kPictureGround : kBackground;
  });
}

INSTANTIATE_TEST_SUITE_P(
    Places, BusyPictureTest,
    ::testing::Values(BusyCase{"NoPageEven", {}, {10, 6}, {15, 12, 10, 6}},
                      BusyCase{"NoPageOdd", {}, {9, 5}, {15, 12, 9, 5}},
                      // 40 x 10 rows of a scan so far: the busy picture waits below them.
                      BusyCase{"BelowTheRowsScanned", {40, 10}, {10, 6}, {15, 17, 10, 6}},
                      // A tall page fills the height, centred across: beside it, shrunk.
                      BusyCase{"BesideATallPage", {20, 30}, {10, 6}, {0, 12, 10, 6}},
                      BusyCase{"ShrunkBeside", {26, 30}, {10, 6}, {0, 13, 7, 4}},
                      BusyCase{"NowhereBesideAFullPage", {40, 30}, {10, 6}, {}}),
    [](const auto& tested) { return std::string(tested.param.name); });

TEST(PreviewPainterTest, BusyPictureOnlyWhenBusy) {
  Scene scene;
  scene.showBusy = false;
  const Drawn drawn = DrawAfresh(PageImageView{}, scene);
  EXPECT_EQ(drawn.image.pixel(20, 15), kBackground);
}

// ---------------------------------------------------------------------------------------------
// The fast path against one smooth scaling of the whole page.

// How far the shown picture is from the reference, per colour channel over the picture's pixels.
struct Difference {
  double mean = 0;
  int nearlyAll = 0; // 99.9 % of the values differ by no more
  int max = 0;
};

Difference Compare(const QImage& shown, const QImage& reference) {
  const QImage a = shown.convertToFormat(QImage::Format_RGB32);
  const QImage b = reference.convertToFormat(QImage::Format_RGB32);
  std::vector<int> differences;
  double total = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) {
      const QRgb p = a.pixel(x, y);
      const QRgb q = b.pixel(x, y);
      for (const int d : {qRed(p) - qRed(q), qGreen(p) - qGreen(q), qBlue(p) - qBlue(q)}) {
        differences.push_back(std::abs(d));
        total += std::abs(d);
      }
    }
  std::sort(differences.begin(), differences.end());
  const std::size_t count = differences.size();
  return {total / static_cast<double>(count), differences[count * 999 / 1000], differences.back()};
}

// The tolerance of the fast path. The reduced copy averages whole cells before the final area
// scaling, which widens that averaging by up to a cell: flat and shaded areas come out the same
// within rounding, sharp edges slightly softer. That shows most where the copy is only a little
// larger than what is shown (an A4 page in the zoomed preview while it is fitted by its width:
// 1.26 cells per pixel), least where it is 2 to 4 times larger. A picture shifted by one pixel,
// flipped, mirrored, with channels swapped, or with a band of stale rows is far outside.
constexpr double kMaxMeanDifference = 2.0;
constexpr int kMaxNearlyAllDifference = 40;
constexpr int kMaxDifference = 80;

struct SmoothCase {
  const char* name;
  bool grey;
  QSize client;
  int rows;     // of the A4 page, a scan that got so far
  int width;    // 0: the page as it is; else it is squeezed to this width ...
  float xScale; // ... with this pending scale
};

class SmoothScalingTest : public ::testing::TestWithParam<SmoothCase> {};

// Draws the page of `upright` with the pending scale `xScale` and compares the picture shown with
// `upright` scaled smoothly to D in one step.
void ExpectLikeOneSmoothScaling(const QImage& upright, bool grey, QSize client, float xScale) {
  const Page page = Page::From(upright, grey);
  Scene scene;
  scene.client = scene.background = client;
  const Drawn drawn = DrawAfresh(page.View(page.height, xScale), scene);
  const QRect& shown = drawn.geometry.displayed;
  ASSERT_FALSE(shown.isEmpty());
  const QImage reference =
      upright.scaled(shown.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  const Difference difference = Compare(drawn.image.copy(shown), reference);
  ::testing::Test::RecordProperty("mean_difference", std::to_string(difference.mean));
  ::testing::Test::RecordProperty("nearly_all_difference", difference.nearlyAll);
  ::testing::Test::RecordProperty("max_difference", difference.max);
  EXPECT_LE(difference.mean, kMaxMeanDifference);
  EXPECT_LE(difference.nearlyAll, kMaxNearlyAllDifference);
  EXPECT_LE(difference.max, kMaxDifference);
}

TEST_P(SmoothScalingTest, MatchesOneSmoothScalingOfThePage) {
  const SmoothCase& c = GetParam();
  QImage upright = A4().copy(0, 0, A4().width(), c.rows);
  if (c.width != 0)
    upright = upright.scaled(c.width, c.rows, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  if (c.grey) upright = upright.convertToFormat(QImage::Format_Grayscale8);
  ExpectLikeOneSmoothScaling(upright, c.grey, c.client, c.xScale);
}

// A page so long that the reduced copy would outgrow its budget at the factors its width asks
// for: the factors grow, and each shown pixel weighs many cells.
TEST(PreviewPainterTest, LongPageBeyondTheBudgetMatchesOneSmoothScaling) {
  ExpectLikeOneSmoothScaling(TextAndGradients(1000, 10000), false, QSize(502, 400), 1.0f);
}

INSTANTIATE_TEST_SUITE_P(
    Pages, SmoothScalingTest,
    ::testing::Values(SmoothCase{"ColourNormal", false, {502, 400}, 3508, 0, 1.0f},
                      SmoothCase{"ColourZoomed", false, {982, 760}, 3508, 0, 1.0f},
                      SmoothCase{"GreyNormal", true, {502, 400}, 3508, 0, 1.0f},
                      SmoothCase{"GreyZoomed", true, {982, 760}, 3508, 0, 1.0f},
                      // Early in a scan the page is fitted by its width.
                      SmoothCase{"ColourFirstRows", false, {502, 400}, 1200, 0, 1.0f},
                      SmoothCase{"ColourHalfPageZoomed", false, {982, 760}, 1754, 0, 1.0f},
                      // A pending scale of 2 x 1 on a page of half the width draws it as the
                      // unsqueezed page.
                      SmoothCase{"PendingScale", false, {502, 400}, 2480, 1240, 2.0f}),
    [](const auto& tested) { return std::string(tested.param.name); });

// ---------------------------------------------------------------------------------------------
// Changes of the page.

class BlockByBlockTest : public ::testing::TestWithParam<bool> {};

// A scan adds rows at the bottom of the picture, the newest first in memory, so every block moves
// the pixel pointer. Fed so, block by block of a size that does not divide the reduction, the
// preview shows after each block exactly what it shows for the same page taken in at once.
TEST_P(BlockByBlockTest, ShowsWhatTheWholePageShows) {
  const Page page = Page::From(TextAndGradients(1241, 1754), GetParam());
  Scene scene;
  scene.client = scene.background = QSize(251, 200);
  PreviewPainter painter;
  constexpr int kBlockRows = 61;
  int block = 0;
  for (int rows = kBlockRows;; rows = std::min(rows + kBlockRows, page.height), ++block) {
    painter.PageChanged(true);
    const Drawn fed = Draw(painter, page.View(rows), scene);
    if (block % 7 == 0 || rows == page.height) {
      const Drawn whole = DrawAfresh(page.View(rows), scene);
      ASSERT_EQ(fed.geometry.displayed, whole.geometry.displayed) << rows << " rows";
      ASSERT_TRUE(fed.image == whole.image) << "after " << rows << " rows";
    }
    if (rows == page.height) break;
  }
}

INSTANTIATE_TEST_SUITE_P(Depths, BlockByBlockTest, ::testing::Values(false, true),
                         [](const auto& tested) { return tested.param ? "Grey" : "Colour"; });

// A change other than added rows is taken in whole: an edit in place, told as such; rows said to
// be added to a page that in fact shrank; a different page without a word.
TEST(PreviewPainterTest, TakesOtherChangesAnew) {
  Page page = Page::From(TextAndGradients(620, 877), false);
  Scene scene;
  scene.client = scene.background = QSize(125, 100);
  PreviewPainter painter;
  Draw(painter, page.View(), scene);

  for (auto& byte : page.bytes) byte = static_cast<std::uint8_t>(255 - byte);
  painter.PageChanged(false);
  EXPECT_TRUE(Draw(painter, page.View(), scene).image == DrawAfresh(page.View(), scene).image);

  painter.PageChanged(true);
  EXPECT_TRUE(Draw(painter, page.View(500), scene).image ==
              DrawAfresh(page.View(500), scene).image);

  const Page other = Page::From(TextAndGradients(600, 900), true);
  EXPECT_TRUE(Draw(painter, other.View(), scene).image == DrawAfresh(other.View(), scene).image);
}

// Nothing changed, nothing told: the same picture again (a repaint on exposure).
TEST(PreviewPainterTest, RepaintsTheSamePicture) {
  const Page page = Page::From(TextAndGradients(620, 877), true);
  Scene scene;
  scene.client = scene.background = QSize(125, 100);
  PreviewPainter painter;
  const Drawn first = Draw(painter, page.View(), scene);
  EXPECT_TRUE(Draw(painter, page.View(), scene).image == first.image);
}

} // namespace
} // namespace tessavo
