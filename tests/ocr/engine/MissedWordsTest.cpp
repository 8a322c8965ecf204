// SPDX-License-Identifier: GPL-3.0-or-later
#include "EngineTestSupport.h"

#include "base/Trace.h"
#include "ocr/engine/internal/Data.h"
#include "ocr/engine/internal/MissedWords.h"
#include "ocr/engine/internal/Pictures.h"
#include "ocr/engine/internal/Recognition.h"
#include "ocr/engine/internal/RecognizerPool.h"
#include "tests/support/PageRenderer.h"

#include <leptonica/allheaders.h>

#include <algorithm>
#include <memory>
#include <utility>
#include <string>
#include <vector>

namespace tessavo::test {
namespace {

using KOVA::CBlock;
using KOVA::CPageLayout;
using KOVA::CRect;
using KOVA::CTextLine;
using KOVA::CWord;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// The page as the first pass alone reads it: Tesseract's page layout analysis, nothing added.
CPageLayout FirstPassOnly(const std::filesystem::path& picture) {
  const KOVA::COcrContext context = KOVA::COcrContext::Create(Codes({0}), 0, 2, 0, 0);
  KOVA::internal::RecognitionRun run;
  run.context = KOVA::internal::Access::Data(context);
  run.recoverMissedWords = false;
  const KOVA::internal::PixHandle pix = KOVA::internal::LoadPicture(picture, 0);
  return KOVA::internal::Recognise(pix, 300, run).layout;
}

std::vector<const CTextLine*> Lines(const CPageLayout& layout) {
  std::vector<const CTextLine*> lines;
  for (const CBlock& block : layout.blocks)
    for (const KOVA::CParagraph& paragraph : block.paragraphs)
      for (const CTextLine& line : paragraph.lines) lines.push_back(&line);
  return lines;
}

const CTextLine* LineWith(const CPageLayout& layout, const std::string& text) {
  for (const CTextLine* line : Lines(layout))
    for (const CWord& word : line->words)
      if (word.text == text) return line;
  return nullptr;
}

// The words of every line that shares most of its height with `line`, left to right.
std::vector<std::string> RowOf(const CPageLayout& layout, const CTextLine& line) {
  std::vector<const CWord*> words;
  for (const CTextLine* other : Lines(layout)) {
    const int shared =
        std::min(line.box.bottom, other->box.bottom) - std::max(line.box.top, other->box.top);
    if (2 * shared < std::min(line.box.Height(), other->box.Height())) continue;
    for (const CWord& word : other->words) words.push_back(&word);
  }
  std::sort(words.begin(), words.end(),
            [](const CWord* a, const CWord* b) { return a->box.left < b->box.left; });
  std::vector<std::string> texts;
  for (const CWord* word : words) texts.push_back(word->text);
  return texts;
}

// A table set in a monospaced font, its columns made with spaces: the quantities stand alone in
// their column, and Tesseract's page layout takes most of them for noise.
const std::vector<std::vector<std::string>> kTable = {
    {"Item", "Quantity", "Price"}, {"Apples", "12", "3.60"},   {"Pears", "1", "0.45"},
    {"Plums", "250", "7.50"},      {"Cherries", "40", "9.20"}, {"Lemons", "6", "2.10"},
    {"Walnuts", "100", "15.00"},   {"Figs", "8", "4.80"},
};

std::vector<std::string> TableLines() {
  std::vector<std::string> lines;
  for (const auto& row : kTable) {
    std::string line = row[0];
    line.resize(10, ' ');
    line += row[1];
    line.resize(20, ' ');
    lines.push_back(line + row[2]);
    lines.push_back("");
  }
  lines.pop_back();
  return lines;
}

TEST(MissedWords, EveryCellOfATableComesBackInItsRow) {
  TempDir dir;
  RenderPage({.lines = TableLines(),
              .pointSize = 12,
              .fontFile = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf"},
             dir / "table.png");
  // The page shows the fault: the first pass alone loses quantities.
  const CPageLayout first = FirstPassOnly(dir / "table.png");
  size_t lost = 0;
  for (const auto& row : kTable)
    if (LineWith(first, row[1]) == nullptr) ++lost;
  ASSERT_GE(lost, 3U) << KOVA::PageText(first);

  TraceCapture trace;
  const CPageLayout layout = RecognisePicture(dir / "table.png", {0}).GetLayout();

  for (const auto& row : kTable) {
    SCOPED_TRACE(row[0]);
    const CTextLine* line = LineWith(layout, row[1]);
    ASSERT_NE(line, nullptr) << KOVA::PageText(layout);
    // The quantity shares a line with a neighbour of its row, in the order of the page.
    const std::vector<std::string> own = RowOf(layout, *line);
    EXPECT_THAT(own, ElementsAreArray(row));
    std::vector<std::string> lineWords;
    for (const CWord& word : line->words) lineWords.push_back(word.text);
    const std::vector<std::vector<std::string>> allowed = {
        {row[0], row[1]}, {row[1], row[2]}, {row[1]}, row};
    EXPECT_THAT(allowed, ::testing::Contains(lineWords));
  }
  ExpectSoundStructure(layout, 12);
  EXPECT_THAT(trace.Text(),
              ::testing::ContainsRegex("ocr: [0-9]+ regions of leftover ink recognised again, " +
                                       std::to_string(lost) + " words added"));
}

// Where nobody wants Tesseract's own results, the ink left out is read on the recogniser that
// read the page instead of a second one started for it, with the same words found; a PDF asking
// for the results after all has the page recognised again.
TEST(MissedWords, WithoutResultsKeptTheLeftoversAreReadOnTheSameRecogniser) {
  TempDir dir;
  RenderPage({.lines = TableLines(),
              .pointSize = 12,
              .fontFile = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf"},
             dir / "table.png");
  const KOVA::COcrContext context = KOVA::COcrContext::Create(Codes({0}), 0, 2, 0, 0);
  const KOVA::internal::PixHandle pix = KOVA::internal::LoadPicture(dir / "table.png", 0);
  KOVA::internal::RecognizerPool& pool = KOVA::internal::RecognizerPool::Instance();
  const auto recognise = [&](bool keepResults) {
    pool.Unload();
    const size_t started = pool.StartCount();
    KOVA::internal::RecognitionRun run;
    run.context = KOVA::internal::Access::Data(context);
    run.keepResults = keepResults;
    KOVA::internal::Recognised recognised = KOVA::internal::Recognise(pix, 300, run);
    return std::pair(std::move(recognised), pool.StartCount() - started);
  };
  const auto [kept, keptStarts] = recognise(true);
  const auto [spared, sparedStarts] = recognise(false);
  EXPECT_EQ(keptStarts, 2U);
  EXPECT_EQ(sparedStarts, 1U);
  ASSERT_NE(kept.lease, nullptr);
  EXPECT_EQ(spared.lease, nullptr);
  ASSERT_FALSE(kept.recovered.empty());
  EXPECT_EQ(KOVA::PageText(spared.layout), KOVA::PageText(kept.layout));
  std::vector<std::string> keptWords;
  std::vector<std::string> sparedWords;
  for (const CWord& word : kept.recovered) keptWords.push_back(word.text);
  for (const CWord& word : spared.recovered) sparedWords.push_back(word.text);
  EXPECT_EQ(sparedWords, keptWords);

  // The same through the page recognition, and the PDF writer's way to the results.
  const KOVA::CKOVA engine = KOVA::CKOVA::Create();
  KOVA::CPageRecognition recognition = KOVA::CPageRecognition::Create(engine);
  recognition.SetContext(context);
  recognition.SetEngineResultsKept(0);
  KOVA::CPage page = KOVA::CPage::Create(engine);
  page.AdoptSourceImage(KOVA::CImage::Create(engine, dir / "table.png", 0), 1);
  recognition.RecognizePage(page, KOVA::KOVA_ENGINE_DEFAULT, std::nullopt,
                            KOVA::CPageRecognition::kAnalyseLayout);
  EXPECT_EQ(KOVA::PageText(page.GetLayout()), KOVA::PageText(kept.layout));
  KOVA::internal::PageData& data = *KOVA::internal::Access::Data(page);
  EXPECT_EQ(data.results, nullptr);
  TraceCapture trace;
  const std::unique_ptr<char[]> text(KOVA::internal::PageResults(data).GetUTF8Text());
  EXPECT_THAT(text.get(), ::testing::HasSubstr("Walnuts"));
  EXPECT_THAT(trace.Text(), ::testing::HasSubstr("page recognised again"));
  data.results->Park();
}

// Specks and dots of dirt around and between the lines of a page of prose are no words.
TEST(MissedWords, SpecksOnAPageOfProseAddNoWords) {
  TempDir dir;
  PageSpec spec;
  spec.lines = EnglishLines();
  RenderPage(spec, dir / "clean.png");
  Pix* pix = pixRead((dir / "clean.png").c_str());
  ASSERT_NE(pix, nullptr);
  const int width = static_cast<int>(pixGetWidth(pix));
  const int height = static_cast<int>(pixGetHeight(pix));
  // Single specks, full stops, a short dash, in the margins and between the lines, and blots
  // of the lines' height beside them (14 points are 58 pixels a line).
  const CRect dirt[] = {{20, 20, 23, 23},
                        {width - 50, 80, width - 20, 110},
                        {10, height / 2 - 20, 34, height / 2 + 20},
                        {width - 40, 30, width - 33, 37},
                        {width / 2, height - 30, width / 2 + 9, height - 21},
                        {40, height / 2, 48, height / 2 + 8},
                        {width - 60, height / 2 + 10, width - 40, height / 2 + 14},
                        {width / 3, 72, width / 3 + 4, 76},
                        {width - 45, height - 60, width - 33, height - 49}};
  for (const CRect& speck : dirt) {
    Box* box = boxCreate(speck.left, speck.top, speck.Width(), speck.Height());
    pixClearInRect(pix, box); // black on an 8 or 32-bit picture
    boxDestroy(&box);
  }
  pixWrite((dir / "dirty.png").c_str(), pix, IFF_PNG);
  pixDestroy(&pix);

  const CPageLayout first = FirstPassOnly(dir / "dirty.png");
  TraceCapture trace;
  const CPageLayout layout = RecognisePicture(dir / "dirty.png", {0}).GetLayout();

  EXPECT_EQ(KOVA::WordCount(layout), KOVA::WordCount(first));
  EXPECT_EQ(KOVA::PageText(layout), KOVA::PageText(first));
  // The blots were looked at again, and turned away.
  EXPECT_THAT(trace.Text(),
              ::testing::ContainsRegex("ocr: [1-9][0-9]* regions of leftover ink recognised again, "
                                       "0 words added"));
}

CWord Word(const std::string& text, int left, int top, int right, int bottom) {
  return {text, {left, top, right, bottom}, 90, 0};
}

CBlock TextBlock(std::vector<CWord> words) {
  CRect box = words.front().box;
  for (const CWord& word : words) {
    box.left = std::min(box.left, word.box.left);
    box.top = std::min(box.top, word.box.top);
    box.right = std::max(box.right, word.box.right);
    box.bottom = std::max(box.bottom, word.box.bottom);
  }
  return {CBlock::Kind::Text, box, {{box, true, {{box, std::move(words)}}}}};
}

std::vector<std::string> Texts(const CTextLine& line) {
  std::vector<std::string> texts;
  for (const CWord& word : line.words) texts.push_back(word.text);
  return texts;
}

// Words found again go into the line beside them on their row, in the order of the page, and
// the line, its paragraph and block grow to hold them; words without such a line make a block
// of their own where the page shows them.
TEST(MissedWords, MergesWordsIntoTheLineBesideThemOrANewBlock) {
  // Two columns read as blocks of their own, a heading above them and a note below.
  const auto page = [] {
    std::vector<CBlock> blocks;
    blocks.push_back(TextBlock({Word("Heading", 100, 10, 300, 50)}));
    blocks.push_back(
        TextBlock({Word("Pears", 100, 100, 200, 140), Word("ripe", 220, 100, 280, 140)}));
    blocks.push_back(TextBlock({Word("0.45", 600, 102, 680, 140)}));
    blocks.push_back(TextBlock({Word("Note", 100, 400, 180, 440)}));
    return blocks;
  };
  const struct {
    const char* name;
    std::vector<CWord> words;
    size_t block;                  // where they end up
    std::vector<std::string> line; // that block's first line afterwards
    CRect box;                     // and its box
    size_t blocks;                 // blocks on the page afterwards
  } cases[] = {
      {"nearer the first column",
       {Word("1", 320, 104, 330, 140)},
       1,
       {"Pears", "ripe", "1"},
       {100, 100, 330, 140},
       4},
      {"nearer the second column",
       {Word("40", 540, 98, 570, 138)},
       2,
       {"40", "0.45"},
       {540, 98, 680, 140},
       4},
      {"between the words of a line",
       {Word("so", 205, 100, 215, 140)},
       1,
       {"Pears", "so", "ripe"},
       {100, 100, 280, 140},
       4},
      {"two words, given right to left",
       {Word("b", 360, 100, 380, 140), Word("a", 320, 100, 340, 140)},
       1,
       {"Pears", "ripe", "a", "b"},
       {100, 100, 380, 140},
       4},
      {"on a row of their own", {Word("7", 500, 250, 520, 290)}, 3, {"7"}, {500, 250, 520, 290}, 5},
      {"far beyond the line's end",
       {Word("x", 2000, 100, 2030, 140)},
       2,
       {"x"},
       {2000, 100, 2030, 140},
       5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<CBlock> blocks = page();
    EXPECT_EQ(KOVA::internal::MergeWords(blocks, c.words), c.words.size());
    ASSERT_EQ(blocks.size(), c.blocks);
    const CBlock& block = blocks[c.block];
    const CTextLine& line = block.paragraphs.front().lines.front();
    EXPECT_THAT(Texts(line), ElementsAreArray(c.line));
    EXPECT_EQ(line.box, c.box);
    EXPECT_TRUE(Contains(block.paragraphs.front().box, line.box));
    EXPECT_TRUE(Contains(block.box, block.paragraphs.front().box));
  }
  // The words found again take their line's size.
  std::vector<CBlock> blocks = page();
  blocks[1].paragraphs[0].lines[0].words[0].pointSize = 11;
  blocks[1].paragraphs[0].lines[0].words[1].pointSize = 11;
  std::vector<CWord> found = {Word("1", 320, 104, 330, 140)};
  found[0].pointSize = 7;
  KOVA::internal::MergeWords(blocks, found);
  EXPECT_EQ(blocks[1].paragraphs[0].lines[0].words.back().pointSize, 11);
}

TEST(MissedWords, KeepsOnlyConfidentWordsWithALetterOrDigit) {
  const struct {
    const char* text;
    float confidence;
    bool kept;
  } cases[] = {{"40", 90, true}, {"Ä", 80, true},  {"日", 80, true}, {"e.g.", 85, true},
               {"1", 30, false}, {"i", 67, false}, {".", 95, false}, {"—", 95, false},
               {"'", 95, false}, {"•", 95, false}, {"-,", 95, false}};
  for (const auto& c : cases)
    EXPECT_EQ(KOVA::internal::WorthAdding({c.text, {0, 0, 10, 10}, c.confidence, 10}), c.kept)
        << c.text;
}

} // namespace
} // namespace tessavo::test
