// SPDX-License-Identifier: GPL-3.0-or-later
// How a page's picture is kept in a searchable PDF: one bit where that shows all of it, and
// then without losing the faint marks on the page.
#include "ocr/writers/PageImage.h"

#include <leptonica/allheaders.h>

#include <gtest/gtest.h>

#include <vector>

namespace tessavo::test {
namespace {

using KOVA::internal::AdoptPix;
using KOVA::internal::PixHandle;
using KOVA::writers::PageKind;

constexpr int kWidth = 1200;
constexpr int kHeight = 1600;
constexpr int kResolution = 300;
constexpr int kPaper = 235;

struct Area {
  int left, top, width, height;
};

// Text-like strokes, 3 pixels wide and 6 apart, filling `area` at grey `level`.
void Strokes(Pix* page, Area area, int level) {
  for (int x = area.left; x + 3 <= area.left + area.width; x += 6) {
    Box* box = boxCreate(x, area.top, 3, area.height);
    pixSetInRectArbitrary(page, box, static_cast<l_uint32>(level));
    boxDestroy(&box);
  }
}

// A page of dark lines of "text" filling `text` on slightly grey paper, 8-bit grey.
PixHandle TextPage(Area text) {
  PixHandle page = AdoptPix(pixCreate(kWidth, kHeight, 8));
  pixSetAllArbitrary(page.get(), kPaper);
  for (int top = text.top; top + 40 <= text.top + text.height; top += 60)
    Strokes(page.get(), {text.left, top, text.width, 40}, 20);
  return page;
}

// Share of the pixels of `area` darker than `level` in `grey` that are ink in `binary`.
double InkShown(Pix* grey, Pix* binary, Area area, int level) {
  long dark = 0, shown = 0;
  for (int y = area.top; y < area.top + area.height; ++y)
    for (int x = area.left; x < area.left + area.width; ++x) {
      l_uint32 value = 0, bit = 0;
      pixGetPixel(grey, x, y, &value);
      if (static_cast<int>(value) >= level) continue;
      ++dark;
      pixGetPixel(binary, x, y, &bit);
      shown += bit;
    }
  return dark == 0 ? 0.0 : static_cast<double>(shown) / static_cast<double>(dark);
}

TEST(PageImage, TextOnPlainPaperIsKeptInOneBitWithEveryMark) {
  const Area full{100, 100, 1000, 800};
  // A line of a few words, a fifth of a percent of the page in ink.
  const Area few{100, 100, 200, 40};
  // A faint note in pencil well away from the text: lighter than halfway between ink and paper.
  const Area note{500, 1200, 96, 64};
  const struct {
    const char* name;
    Area text;
    bool note;
  } cases[] = {{"text alone", full, false},
               {"text and a faint note", full, true},
               {"a few words", few, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const PixHandle page = TextPage(c.text);
    if (c.note) Strokes(page.get(), note, 150);

    const KOVA::writers::PageImage image = KOVA::writers::MakePageImage(page.get(), kResolution);

    ASSERT_EQ(image.kind, PageKind::Bilevel);
    ASSERT_EQ(pixGetDepth(image.pix.get()), 1);
    EXPECT_GE(InkShown(page.get(), image.pix.get(), c.text, 128), 0.99);
    // The paper stays clear: no more ink than the strokes hold.
    l_int32 ink = 0;
    pixCountPixels(image.pix.get(), &ink, nullptr);
    const int lines = (c.text.height - 40) / 60 + 1;
    const int strokes = (c.text.width - 3) / 6 + 1;
    EXPECT_LE(ink, lines * strokes * 3 * 40 + (c.note ? 16 * 3 * 64 : 0));
    if (c.note) {
      EXPECT_GE(InkShown(page.get(), image.pix.get(), note, kPaper), 0.9);
    }
  }
}

} // namespace
} // namespace tessavo::test
