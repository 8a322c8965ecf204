// SPDX-License-Identifier: GPL-3.0-or-later
// How the page sets its text, told from recognised pages: line breaks kept or flowed, text set
// apart at the right, alignment; the type of the words (bold, sans-serif, colour, size); the
// middle dot. Hand-built pages for the rules, a rendered one for what the ink shows.
#include "ocr/engine/ParagraphShape.h"
#include "ocr/engine/TextStyle.h"
#include "ocr/engine/internal/Pix.h"
#include "ocr/engine/internal/WordInk.h"
#include "tests/ocr/engine/EngineTestSupport.h"
#include "tests/support/PageRenderer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

namespace tessavo::test {
namespace {

using KOVA::Alignment;

// Lines 50 pixels high, 60 apart; a character 20 pixels wide, a space 15.
constexpr int kHeight = 50;
constexpr int kPitch = 60;
constexpr int kChar = 20;
constexpr int kSpace = 15;

// Pixels a text takes: its characters and its spaces.
int Width(const std::string& text) {
  const auto spaces = static_cast<int>(std::count(text.begin(), text.end(), ' '));
  return (static_cast<int>(text.size()) - spaces) * kChar + spaces * kSpace;
}

struct SetLine {
  std::string text;
  // Pixels right of the column's left edge; -1: ending at its right edge, -2: in its middle.
  int left = 0;
  std::string right = {}; // words set apart at the column's right edge
};

// A paragraph of lines in a column from 0 to `width`.
KOVA::CParagraph Paragraph(const std::vector<SetLine>& lines, int width) {
  KOVA::CParagraph paragraph;
  int top = 0;
  const auto place = [&](KOVA::CTextLine& line, const std::string& text, int x) {
    size_t start = 0;
    while (start < text.size()) {
      size_t end = text.find(' ', start);
      if (end == std::string::npos) end = text.size();
      const std::string word = text.substr(start, end - start);
      const int w = static_cast<int>(word.size()) * kChar;
      line.words.push_back({word, {x, top, x + w, top + kHeight}, 90, 12});
      x += w + kSpace;
      start = end + 1;
    }
  };
  for (const SetLine& set : lines) {
    KOVA::CTextLine line;
    const int left = set.left >= 0    ? set.left
                     : set.left == -1 ? width - Width(set.text)
                                      : (width - Width(set.text)) / 2;
    place(line, set.text, left);
    if (!set.right.empty()) place(line, set.right, width - Width(set.right));
    line.box = {line.words.front().box.left, top, line.words.back().box.right, top + kHeight};
    paragraph.lines.push_back(line);
    top += kPitch;
  }
  paragraph.box = paragraph.lines.front().box;
  return paragraph;
}

struct ShapeCase {
  const char* what;
  std::vector<SetLine> lines;
  std::vector<bool> breaks; // after each line but the last
  Alignment alignment;
};

// The column is as wide as a full line.
const std::string kFull = "full line of running text that reaches the edge";
const int kColumn = Width(kFull);

const ShapeCase kShapes[] = {
    {"running text flows", {{kFull}, {kFull}, {"and ends here"}}, {false, false}, Alignment::Justified},
    {"an address keeps its lines",
     {{"Ms Jane Ashdown"}, {"Flat 4, 27 Orchard Road"}, {"Lindenbridge"}},
     {true, true},
     Alignment::Left},
    {"a signature of two lines", {{"Thomas Penrose"}, {"Manager"}}, {true}, Alignment::Left},
    {"one short line among full ones flows",
     {{"First", 120}, {kFull}, {"end"}},
     {false, false},
     Alignment::Left},
    {"a word divided at a short line's end flows",
     {{"an exam-"}, {"ple"}},
     {false},
     Alignment::Left},
    {"a ragged paragraph that flows is left-aligned",
     {{"full line of running text that stops"}, {kFull}, {"end"}},
     {false, false},
     Alignment::Left},
    {"centred lines of a poem",
     {{"The boats come home", -2}, {"their sails grown grey", -2}, {"the gulls", -2}},
     {true, true},
     Alignment::Centre},
    {"two centred lines, the first the shorter",
     {{"a kettle on the stove", -2}, {"and in the garden, black on snow", -2}},
     {true},
     Alignment::Centre},
    {"lines of one right edge", {{"Invoice 2024-0311", -1}, {"Date 11 March", -1}}, {true}, Alignment::Right},
    {"one line at the right", {{"14 March 2024", -1}}, {}, Alignment::Right},
    {"one line in the middle", {{"the middle of one", -2}}, {}, Alignment::Centre},
    {"one line at the left", {{"Dear Ms Ashdown,"}}, {}, Alignment::Left},
};

TEST(PageStyle, ParagraphsKeepTheLinesThePageBreaksAndTheirAlignment) {
  for (const ShapeCase& shape : kShapes) {
    const KOVA::ParagraphShape found =
        KOVA::ShapeOf(Paragraph(shape.lines, kColumn), {0, kColumn});
    std::vector<bool> breaks;
    for (size_t n = 0; n + 1 < found.lines.size(); ++n) breaks.push_back(found.lines[n].breakAfter);
    EXPECT_EQ(breaks, shape.breaks) << shape.what;
    EXPECT_EQ(found.alignment, shape.alignment) << shape.what;
  }
}

TEST(PageStyle, TextAtTheRightIsSetApartAndKeepsTheLinesBesideIt) {
  const KOVA::CParagraph paragraph =
      Paragraph({{"Ms Jane Ashdown", 0, "14 March 2024"}, {kFull}, {kFull}}, kColumn);
  const KOVA::ParagraphShape shape = KOVA::ShapeOf(paragraph, {0, kColumn});
  EXPECT_EQ(shape.lines[0].rightPart, 3U);
  EXPECT_TRUE(shape.lines[0].breakAfter);
  EXPECT_FALSE(shape.lines[1].breakAfter);
  EXPECT_EQ(shape.lines[1].rightPart, paragraph.lines[1].words.size());
  // A wide gap that does not end at the column's edge is a gap, not text set apart.
  const KOVA::ParagraphShape inside =
      KOVA::ShapeOf(Paragraph({{"Ms Jane Ashdown", 0, "14 March"}}, kColumn), {0, kColumn + 200});
  EXPECT_EQ(inside.lines[0].rightPart, 5U);
}

TEST(PageStyle, ABlockBesideAnotherOfSeveralLinesIsAColumnOfItsOwn) {
  const auto block = [](int left, int top, int right, int bottom, size_t lines) {
    KOVA::CBlock made;
    made.box = {left, top, right, bottom};
    made.paragraphs.emplace_back();
    for (size_t n = 0; n < lines; ++n)
      made.paragraphs.back().lines.push_back(
          {{left, top, right, top + 40}, {{"w", {left, top, right, top + 40}, 90, 12}}});
    return made;
  };
  // A heading over two columns, and a date beside an address.
  const std::vector<KOVA::CBlock> blocks = {block(100, 100, 2000, 150, 1),
                                            block(100, 200, 1000, 800, 8),
                                            block(1100, 200, 2000, 800, 8),
                                            block(100, 900, 600, 1100, 3),
                                            block(1600, 900, 2000, 950, 1)};
  const std::vector<KOVA::TextColumn> columns = KOVA::BlockColumns(blocks);
  ASSERT_EQ(columns.size(), 5U);
  const auto edges = [](const KOVA::TextColumn& column) {
    return std::pair(column.left, column.right);
  };
  EXPECT_EQ(edges(columns[0]), std::pair(100, 2000));
  EXPECT_EQ(edges(columns[1]), std::pair(100, 1000));
  EXPECT_EQ(edges(columns[2]), std::pair(1100, 2000));
  EXPECT_EQ(edges(columns[3]), std::pair(100, 2000));
  EXPECT_EQ(edges(columns[4]), std::pair(100, 2000));
}

// A word with measures as the ink gives them.
struct Inked {
  std::string text;
  float strokeWidth;
  float contrast = 2.0F;
  std::uint32_t colour = 0;
  float xHeight = 21;
};

KOVA::CPageLayout PageOf(const std::vector<std::vector<Inked>>& lines) {
  KOVA::CPageLayout page;
  page.width = 2480;
  page.height = 3508;
  page.resolution = 300;
  KOVA::CBlock block;
  block.paragraphs.emplace_back();
  int top = 100;
  for (const auto& words : lines) {
    KOVA::CTextLine line;
    int x = 100;
    for (const Inked& inked : words) {
      KOVA::CWord word{inked.text, {x, top, x + 100, top + 40}, 90, 10};
      word.strokeWidth = inked.strokeWidth;
      word.contrast = inked.contrast;
      word.colour = inked.colour;
      word.xHeight = inked.xHeight;
      line.words.push_back(word);
      x += 120;
    }
    line.box = {100, top, x, top + 40};
    block.paragraphs.back().lines.push_back(line);
    top += 60;
  }
  page.blocks.push_back(block);
  return page;
}

std::vector<std::vector<KOVA::CWord>> Words(const KOVA::CPageLayout& page) {
  std::vector<std::vector<KOVA::CWord>> lines;
  for (const KOVA::CTextLine& line : page.blocks.front().paragraphs.front().lines)
    lines.push_back(line.words);
  return lines;
}

TEST(PageStyle, BoldIsTellByStrokesAgainstThePagesUsualForTheirSize) {
  KOVA::CPageLayout page = PageOf({
      // A heading twice the size, its strokes twice as thick: not bold.
      {{"Annual", 6, 2, 0, 42}, {"Report", 6, 2, 0, 42}},
      {{"plain", 3}, {"words", 3}, {"and", 3}, {"more", 3}, {"bold", 5}, {"words", 5}, {",", 5}},
      // A comma between regular words is regular, between bold ones bold.
      {{"plain", 3}, {",", 6}, {"text", 3}, {"Bold", 5}, {"&", 1}, {"Bolder", 5}},
      {{"line", 3}, {"without", 3}, {"measures", 0}},
  });
  KOVA::DecideTypeFaces(page);
  std::vector<std::vector<bool>> bold;
  for (const auto& line : Words(page)) {
    bold.emplace_back();
    for (const KOVA::CWord& word : line) bold.back().push_back(word.bold);
  }
  EXPECT_THAT(bold, ::testing::ElementsAre(
                        ::testing::ElementsAre(false, false),
                        ::testing::ElementsAre(false, false, false, false, true, true, true),
                        ::testing::ElementsAre(false, false, false, true, true, true),
                        ::testing::ElementsAre(false, false, false)));
}

TEST(PageStyle, FacesColoursAndSizesComeFromTheInk) {
  KOVA::CPageLayout page = PageOf({
      {{"Serif", 3, 2.2F}, {"words", 3, 1.9F}, {"12", 3, 1.0F}},
      // Figures have even strokes in any type: they do not make a line sans-serif.
      {{"Sans", 3, 1.1F}, {"words", 3, 1.2F}, {"here", 3, 1.0F}},
      {{"TOTAL", 3, 2.0F, 0, 30}, {"2024", 3, 1.0F, 0, 30}},
      {{"red", 3, 2, 0xB41414}, {"reddish", 3, 2, 0xC02A10}, {"blue", 3, 2, 0x14328C}},
      // Bold type's stems outgrow its hairlines: a bold sans-serif shows some contrast, a bold
      // serif more.
      {{"Bold", 5, 1.5F}, {"sans", 5, 1.6F}, {"heading", 5, 1.5F}},
      {{"Bold", 5, 2.5F}, {"serif", 5, 2.3F}, {"heading", 5, 3.0F}},
  });
  page.blocks.front().paragraphs.front().lines[2].words[0].pointSize = 15;
  KOVA::DecideTypeFaces(page);
  const auto lines = Words(page);
  EXPECT_FALSE(lines[0][0].sansSerif);
  EXPECT_FALSE(lines[0][2].sansSerif);
  EXPECT_TRUE(lines[1][0].sansSerif);
  EXPECT_TRUE(lines[1][2].sansSerif);
  EXPECT_TRUE(lines[4][0].bold);
  EXPECT_TRUE(lines[4][0].sansSerif);
  EXPECT_FALSE(lines[5][0].sansSerif);
  // Reds close to each other become one; black stays the automatic colour.
  EXPECT_EQ(lines[3][0].colour, lines[3][1].colour);
  EXPECT_NE(lines[3][0].colour, 0U);
  EXPECT_NE(lines[3][2].colour, lines[3][0].colour);
  EXPECT_EQ(lines[0][0].colour, 0U);
  // 21 pixels of small letters at 300 dpi are those of Times at 11 points, and of Arial at 9.5;
  // a line of capitals and figures keeps the size it had.
  EXPECT_FLOAT_EQ(lines[0][0].pointSize, 11.0F);
  EXPECT_FLOAT_EQ(lines[1][0].pointSize, 9.5F);
  EXPECT_FLOAT_EQ(lines[2][0].pointSize, 15.0F);
}

TEST(PageStyle, ADashAsWideAsHighIsAMiddleDot) {
  struct DotCase {
    std::string text;
    int width;
    int height;
    std::string read;
  };
  const DotCase cases[] = {
      {"-", 4, 5, "\u00B7"}, {"\u2013", 9, 8, "\u00B7"}, {"-", 14, 4, "-"},
      {"\u2014", 40, 4, "\u2014"}, {".", 5, 5, "."}, {"-", 0, 0, "-"},
  };
  for (const DotCase& dot : cases) {
    KOVA::CPageLayout page = PageOf({{{"Street", 3}, {dot.text, 3}, {"Town", 3}}});
    KOVA::CWord& word = page.blocks.front().paragraphs.front().lines[0].words[1];
    word.box.right = word.box.left + dot.width;
    word.box.bottom = word.box.top + dot.height;
    KOVA::MendMiddleDots(page);
    EXPECT_EQ(word.text, dot.read) << dot.text << " " << dot.width << "x" << dot.height;
  }
}

// Stems of one thickness in black and in red, their edge pixels 60 % inked: the threshold keeps
// the black edges and takes the red ones (lighter) for paper, yet both are as thick.
TEST(PageStyle, ColouredInkIsAsThickAsBlackOfTheSameStrokes) {
  struct Colour {
    int red, green, blue;
  };
  std::vector<float> widths;
  for (const Colour ink : {Colour{0, 0, 0}, Colour{180, 20, 20}}) {
    const KOVA::internal::PixHandle picture = KOVA::internal::AdoptPix(pixCreate(120, 60, 32));
    const KOVA::internal::PixHandle binary = KOVA::internal::AdoptPix(pixCreate(120, 60, 1));
    pixSetAll(picture.get());
    for (int stem = 20; stem < 100; stem += 20) {
      for (int x = stem - 1; x <= stem + 5; ++x) {
        const double covered = x == stem - 1 || x == stem + 5 ? 0.6 : 1.0;
        const auto mix = [&](int channel) {
          return static_cast<l_int32>(std::lround(covered * channel + (1 - covered) * 255));
        };
        const l_int32 r = mix(ink.red), g = mix(ink.green), b = mix(ink.blue);
        for (int y = 15; y < 45; ++y) {
          pixSetRGBPixel(picture.get(), x, y, r, g, b);
          if (0.299 * r + 0.587 * g + 0.114 * b < 128) pixSetPixel(binary.get(), x, y, 1);
        }
      }
    }
    std::vector<KOVA::CBlock> blocks(1);
    blocks[0].paragraphs.emplace_back();
    blocks[0].paragraphs[0].lines.emplace_back();
    blocks[0].paragraphs[0].lines[0].words.push_back({"mum", {10, 10, 110, 50}, 90, 10});
    KOVA::internal::MeasureWordInk(*picture, *binary, blocks);
    widths.push_back(blocks[0].paragraphs[0].lines[0].words[0].strokeWidth);
  }
  EXPECT_NEAR(widths[0], 6.2, 0.3);
  EXPECT_NEAR(widths[1], widths[0], 0.3);
}

// A page drawn with a regular line, a bold one, a red one, a sans-serif one, a red bold sans-serif
// one (whose ink a threshold thins) and an italic one: each word found as the page shows it. The
// middle dot, which the recogniser reads as a hyphen, comes back as itself. Without the type
// measured, the same words come back all regular, upright, serif and black.
TEST(PageStyle, RecognisedWordsShowTheirWeightFaceAndColourWhenAskedFor) {
  TempDir dir;
  const std::string fonts = "/usr/share/fonts/truetype/dejavu/";
  RenderPage({.lines = {"These plain words are regular text", "Heavy words stand out here",
                        "Coloured words are printed red", "Simple letters without serifs",
                        "Harbour Street \u00B7 Lindenbridge", "Plans for next year",
                        "Volunteers are always welcome"},
              .pointSize = 12,
              .looks = {{1, fonts + "DejaVuSerif-Bold.ttf", 0},
                        {2, "", 0xC01010},
                        {3, fonts + "DejaVuSans.ttf", 0},
                        {5, fonts + "DejaVuSans-Bold.ttf", 0xB41414},
                        {6, fonts + "DejaVuSerif-Italic.ttf", 0}}},
             dir / "page.png");
  const KOVA::CPage page = RecognisePicture(dir / "page.png", {0});
  std::vector<std::string> bold, coloured, sans, italic, all;
  for (const KOVA::CBlock& block : page.GetLayout().blocks)
    for (const KOVA::CParagraph& paragraph : block.paragraphs)
      for (const KOVA::CTextLine& line : paragraph.lines)
        for (const KOVA::CWord& word : line.words) {
          all.push_back(word.text);
          if (word.bold) bold.push_back(word.text);
          if (word.sansSerif) sans.push_back(word.text);
          if (word.italic) italic.push_back(word.text);
          if (word.colour != 0) {
            coloured.push_back(word.text);
            EXPECT_GT((word.colour >> 16) & 0xFFU, 0x90U) << word.text;
            EXPECT_LT(word.colour & 0xFFU, 0x50U) << word.text;
          }
        }
  ASSERT_EQ(all.size(), 32U) << ::testing::PrintToString(all);
  EXPECT_EQ(all[22], "\u00B7");
  EXPECT_THAT(bold, ::testing::ElementsAre("Heavy", "words", "stand", "out", "here", "Plans", "for",
                                           "next", "year"));
  EXPECT_THAT(coloured, ::testing::ElementsAre("Coloured", "words", "are", "printed", "red",
                                               "Plans", "for", "next", "year"));
  EXPECT_THAT(sans, ::testing::ElementsAre("Simple", "letters", "without", "serifs", "Plans", "for",
                                           "next", "year"));
  EXPECT_THAT(italic, ::testing::ElementsAre("Volunteers", "are", "always", "welcome"));

  const KOVA::CPage plain = RecognisePicture(dir / "page.png", {0}, /*measureType=*/false);
  std::vector<std::string> words;
  for (const KOVA::CBlock& block : plain.GetLayout().blocks)
    for (const KOVA::CParagraph& paragraph : block.paragraphs)
      for (const KOVA::CTextLine& line : paragraph.lines)
        for (const KOVA::CWord& word : line.words) {
          words.push_back(word.text);
          EXPECT_FALSE(word.bold || word.italic || word.sansSerif || word.colour != 0 ||
                       word.strokeWidth != 0)
              << word.text;
        }
  EXPECT_EQ(words, all);
}

} // namespace
} // namespace tessavo::test
