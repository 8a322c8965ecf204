// SPDX-License-Identifier: GPL-3.0-or-later
// A page split into its ground and its letters' ink, on small pictures drawn by hand: bars of
// ink with the blended edge a scan gives them, inside word boxes, and a rule outside any box.
#include "ocr/writers/MixedRaster.h"

#include <gtest/gtest.h>

#include <leptonica/allheaders.h>

#include <array>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace KOVA::writers {
namespace {

using Rgb = std::array<int, 3>;

constexpr int kWidth = 600;
constexpr int kHeight = 200;
constexpr int kResolution = 300;
constexpr int kGroundCell = 2; // 300 dpi to the ground's 150

struct Word {
  CRect box;
  Rgb ink;
};

void Set(Pix* pix, int x, int y, const Rgb& colour) {
  if (pixGetDepth(pix) == 32)
    pixSetRGBPixel(pix, x, y, colour[0], colour[1], colour[2]);
  else
    pixSetPixel(pix, x, y, static_cast<l_uint32>(colour[0]));
}

Rgb Get(Pix* pix, int x, int y) {
  if (pixGetDepth(pix) == 32) {
    l_int32 r = 0, g = 0, b = 0;
    pixGetRGBPixel(pix, x, y, &r, &g, &b);
    return {r, g, b};
  }
  l_uint32 value = 0;
  pixGetPixel(pix, x, y, &value);
  return {static_cast<int>(value), static_cast<int>(value), static_cast<int>(value)};
}

Rgb Mix(const Rgb& a, const Rgb& b) {
  return {(a[0] + b[0]) / 2, (a[1] + b[1]) / 2, (a[2] + b[2]) / 2};
}

int Distance(const Rgb& a, const Rgb& b) {
  return std::max({std::abs(a[0] - b[0]), std::abs(a[1] - b[1]), std::abs(a[2] - b[2])});
}

// The first bar of a word: its core is 4 pixels wide from here, and bars repeat every 12.
int FirstBar(const CRect& box) {
  return std::max(box.left, 0) + 6;
}

// A picture of `ground` with the words' bars (a core of 4 pixels of ink and a pixel of blend on
// each side, every 12 pixels, 40 high, inside the box) and a dark rule of 4 pixels at y 180.
internal::PixHandle Draw(const Rgb& ground, const std::vector<Word>& words, int depth) {
  internal::PixHandle pix = internal::AdoptPix(pixCreate(kWidth, kHeight, depth));
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) Set(pix.get(), x, y, ground);
  for (const Word& word : words) {
    const int top = std::max(word.box.top, 0) + 5;
    for (int x = FirstBar(word.box); x + 5 < std::min(word.box.right, kWidth); x += 12)
      for (int y = top; y < top + 40; ++y) {
        Set(pix.get(), x - 1, y, Mix(ground, word.ink));
        for (int dx = 0; dx < 4; ++dx) Set(pix.get(), x + dx, y, word.ink);
        Set(pix.get(), x + 4, y, Mix(ground, word.ink));
      }
  }
  for (int y = 180; y < 184; ++y)
    for (int x = 50; x < 550; ++x) Set(pix.get(), x, y, {40, 40, 40});
  return pix;
}

bool InMask(Pix* mask, int x, int y) {
  l_uint32 value = 0;
  pixGetPixel(mask, x, y, &value);
  return value != 0;
}

TEST(MixedRaster, TheInkOfTheWordsGoesToTheMaskAndTheGroundKeepsTheRest) {
  const Rgb tinted{235, 225, 190};
  const Rgb navy{30, 60, 140};
  const Rgb black{30, 30, 40};
  const Rgb red{180, 20, 20};
  struct Case {
    const char* name;
    Rgb ground;
    std::vector<Word> words;
    int depth;
    bool oneInk;
  };
  const Case cases[] = {
      // The second box runs past the picture's right edge.
      {"dark ink on a tinted ground",
       tinted,
       {{{20, 20, 280, 70}, black}, {{320, 20, 640, 70}, black}},
       32,
       true},
      {"light ink on a dark ground",
       navy,
       {{{20, 20, 280, 70}, {250, 250, 250}}, {{320, 20, 560, 70}, {250, 250, 250}}},
       32,
       true},
      {"a red word and a black word",
       tinted,
       {{{20, 20, 280, 70}, red}, {{320, 20, 560, 70}, black}},
       32,
       false},
      {"dark ink on grey", {200, 200, 200}, {{{20, 20, 280, 70}, {40, 40, 40}}}, 8, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const internal::PixHandle picture = Draw(c.ground, c.words, c.depth);
    std::vector<CRect> boxes;
    for (const Word& word : c.words) boxes.push_back(word.box);
    const std::optional<RasterLayers> layers = SplitIntoLayers(picture.get(), kResolution, boxes);
    ASSERT_TRUE(layers.has_value());
    EXPECT_EQ(layers->colour, c.depth == 32);
    ASSERT_EQ(pixGetWidth(layers->mask.get()), kWidth);
    ASSERT_EQ(pixGetHeight(layers->mask.get()), kHeight);
    EXPECT_EQ(pixGetWidth(layers->ground.get()), kWidth / kGroundCell);
    EXPECT_EQ(pixGetDepth(layers->ground.get()), c.depth);
    for (const Word& word : c.words) {
      const int bar = FirstBar(word.box), middle = word.box.top + 25;
      // The core of a bar is ink, the ground between bars is not.
      EXPECT_TRUE(InMask(layers->mask.get(), bar + 1, middle));
      EXPECT_FALSE(InMask(layers->mask.get(), bar + 8, middle));
      // The ground where the letters stood is the ground around them, without a shadow of them.
      EXPECT_LE(Distance(Get(layers->ground.get(), (bar + 1) / kGroundCell, middle / kGroundCell),
                         c.ground),
                12);
      if (c.oneInk) {
        EXPECT_FALSE(layers->inkColours);
        EXPECT_LE(Distance(layers->ink, word.ink), 12);
      } else {
        ASSERT_TRUE(layers->inkColours);
        const int cell = kWidth / pixGetWidth(layers->inkColours.get());
        EXPECT_LE(
            Distance(Get(layers->inkColours.get(), (bar + 1) / cell, middle / cell), word.ink), 24);
      }
    }
    // The rule is no word's: it stays in the ground, as dark as it was.
    EXPECT_FALSE(InMask(layers->mask.get(), 100, 181));
    EXPECT_LE(
        Distance(Get(layers->ground.get(), 100 / kGroundCell, 181 / kGroundCell), {40, 40, 40}), 8);
  }
}

// A colour scan's paper is grain and noise, which a JPEG pays for dearly: the ground comes out
// smooth, and the edge of a dark box on it as sharp as it was.
TEST(MixedRaster, TheGroundIsSmoothAndKeepsItsEdges) {
  const Rgb paper{225, 215, 195};
  const Rgb box{30, 60, 140};
  internal::PixHandle picture = Draw(paper, {{{20, 20, 280, 70}, {30, 30, 40}}}, 32);
  // Noise of up to 20 levels a channel (a fixed sequence), and the box from x 400 on.
  unsigned seed = 7;
  const auto noise = [&] {
    seed = seed * 1103515245U + 12345U;
    return static_cast<int>((seed >> 16) % 41) - 20;
  };
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      const Rgb here = x >= 400 ? box : Get(picture.get(), x, y);
      if (here != paper && x < 400) continue; // the word and the rule
      Set(picture.get(), x, y, {here[0] + noise(), here[1] + noise(), here[2] + noise()});
    }
  const std::vector<CRect> boxes = {{20, 20, 280, 70}};
  const std::optional<RasterLayers> layers = SplitIntoLayers(picture.get(), kResolution, boxes);
  ASSERT_TRUE(layers.has_value());
  // Across the plain paper between the word and the box (x 300 to 380, y 80 to 170), the ground
  // strays from the paper's colour by a few levels at most; cells of four noisy pixels alone
  // would stray by ten and more.
  int most = 0;
  for (int y = 80 / kGroundCell; y < 170 / kGroundCell; ++y)
    for (int x = 300 / kGroundCell; x < 380 / kGroundCell; ++x)
      most = std::max(most, Distance(Get(layers->ground.get(), x, y), paper));
  EXPECT_LE(most, 6);
  // Either side of the box's edge, each keeps its own colour.
  for (int y = 10; y < 90; y += 10) {
    EXPECT_LE(Distance(Get(layers->ground.get(), 400 / kGroundCell - 1, y), paper), 8) << y;
    EXPECT_LE(Distance(Get(layers->ground.get(), 400 / kGroundCell, y), box), 8) << y;
  }
}

TEST(MixedRaster, WordsWithoutAClearContrastGiveNoLayers) {
  const Rgb ground{200, 200, 200};
  const internal::PixHandle faint = Draw(ground, {{{20, 20, 280, 70}, {170, 170, 170}}}, 32);
  const std::vector<CRect> boxes = {{20, 20, 280, 70}};
  EXPECT_FALSE(SplitIntoLayers(faint.get(), kResolution, boxes).has_value());
  // Nor does a page without words, nor boxes wholly outside the picture.
  const internal::PixHandle page = Draw(ground, {{{20, 20, 280, 70}, {20, 20, 20}}}, 32);
  EXPECT_FALSE(SplitIntoLayers(page.get(), kResolution, {}).has_value());
  const std::vector<CRect> outside = {{-50, -50, -10, -10}, {700, 10, 800, 60}};
  EXPECT_FALSE(SplitIntoLayers(page.get(), kResolution, outside).has_value());
}

TEST(MixedRaster, TheLayersAreEncodedAsAPdfDrawsThem) {
  const std::vector<CRect> boxes = {{20, 20, 280, 70}, {320, 20, 560, 70}};
  struct Case {
    int depth;
    std::vector<Word> words;
    const char* colourSpace;
    bool foreground;
    std::string paint; // the ink's colour in the drawing when it is one
  };
  const Case cases[] = {
      {8, {{boxes[0], {0, 0, 0}}, {boxes[1], {0, 0, 0}}}, "/DeviceGray", false, " 0.000 g "},
      {32, {{boxes[0], {0, 0, 0}}, {boxes[1], {255, 0, 0}}}, "/DeviceRGB", true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.colourSpace);
    const internal::PixHandle picture = Draw({255, 255, 255}, c.words, c.depth);
    const std::optional<MixedRaster> raster =
        MakeMixedRaster(picture.get(), kResolution, boxes, 85);
    ASSERT_TRUE(raster.has_value());
    EXPECT_NE(raster->background.dictionary.find(c.colourSpace), std::string::npos);
    EXPECT_NE(raster->background.dictionary.find("/Width 300 /Height 100"), std::string::npos);
    EXPECT_NE(raster->mask.dictionary.find("/ImageMask true"), std::string::npos);
    EXPECT_NE(raster->mask.dictionary.find("/Columns 600 /Rows 200"), std::string::npos);
    // JPEG data begins with its start-of-image marker.
    EXPECT_EQ(raster->background.data.substr(0, 2), "\xFF\xD8");
    EXPECT_EQ(raster->foreground.has_value(), c.foreground);
    EXPECT_EQ(raster->jpegQuality, 85);
    const std::string drawing = MixedRasterDrawing(*raster, 144, 48);
    EXPECT_EQ(drawing.find("q 144.000 0 0 48.000 0 0 cm /Im1 Do Q\n"), 0u);
    if (c.foreground) {
      EXPECT_NE(drawing.find("/Im3 Do Q"), std::string::npos);
    } else {
      EXPECT_NE(drawing.find(c.paint), std::string::npos);
      EXPECT_NE(drawing.find("/Im2 Do Q"), std::string::npos);
    }
  }
}

TEST(MixedRaster, APageWithoutTextIsItsGroundAlone) {
  const internal::PixHandle photo = Draw({90, 160, 60}, {}, 32);
  const MixedRaster raster = ScaledGround(photo.get(), kResolution, 85);
  EXPECT_FALSE(raster.inked);
  EXPECT_NE(raster.background.dictionary.find("/Width 300 /Height 100 /ColorSpace /DeviceRGB"),
            std::string::npos);
  EXPECT_EQ(MixedRasterDrawing(raster, 144, 48), "q 144.000 0 0 48.000 0 0 cm /Im1 Do Q\n");
  // Coarse pictures keep their resolution.
  EXPECT_NE(ScaledGround(photo.get(), 150, 85).background.dictionary.find("/Width 600"),
            std::string::npos);
}

} // namespace
} // namespace KOVA::writers
