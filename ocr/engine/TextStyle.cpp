// SPDX-License-Identifier: GPL-3.0-or-later
#include "ocr/engine/TextStyle.h"

#include <algorithm>
#include <cstdint>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace KOVA {
namespace {

// Bold strokes are half as thick again as the regular ones of the same type; this much thicker
// than the page's usual is bold.
constexpr double kBoldStroke = 1.3;
// Serif type's stems are twice its hairlines or more; sans-serif type's stems and bars are of
// nearly one thickness. Bold type thickens its stems more than its hairlines: a bold serif's
// stems are some three times its hairlines, a bold sans-serif's up to half as thick again.
constexpr double kSansContrast = 1.45;
constexpr double kBoldSansContrast = 1.8;
// The height of the small letters of the writers' serif and sans-serif type, in parts of its
// size.
constexpr double kSerifSmallLetters = 0.459;
constexpr double kSansSmallLetters = 0.535;
// Colours this close (the largest difference of a channel) are one.
constexpr int kSameColour = 64;
// Words of fewer characters than this do not tell their weight, nor words of fewer letters
// than this their slant.
constexpr size_t kTellingLength = 2;
constexpr size_t kTellingLetters = 3;

template <typename T> T Median(std::vector<T> values) {
  if (values.empty()) return T{};
  const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
  std::nth_element(values.begin(), middle, values.end());
  return *middle;
}

size_t Characters(const std::string& text) {
  return static_cast<size_t>(std::count_if(
      text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

float LineXHeight(const CTextLine& line) {
  std::vector<float> heights;
  for (const CWord& word : line.words)
    if (word.xHeight > 0) heights.push_back(word.xHeight);
  return Median(heights);
}

int Channel(std::uint32_t colour, int shift) {
  return static_cast<int>((colour >> shift) & 0xFFU);
}

bool Close(std::uint32_t a, std::uint32_t b) {
  for (const int shift : {16, 8, 0})
    if (std::abs(Channel(a, shift) - Channel(b, shift)) > kSameColour) return false;
  return true;
}

template <typename Visit> void EachLine(CPageLayout& page, Visit visit) {
  for (CBlock& block : page.blocks)
    for (CParagraph& paragraph : block.paragraphs)
      for (CTextLine& line : paragraph.lines) visit(line);
}

// Each of `told` (1 yes, 0 no, -1 cannot tell) told: those that cannot tell take yes where the
// nearest words that tell, before and after, agree on it, and stay -1 where none on their line
// tells.
std::vector<int> FollowNeighbours(const std::vector<int>& told) {
  std::vector<int> decided = told;
  for (size_t n = 0; n < told.size(); ++n) {
    if (told[n] >= 0) continue;
    int before = -1;
    int after = -1;
    for (size_t b = n; b-- > 0;)
      if (told[b] >= 0) {
        before = told[b];
        break;
      }
    for (size_t a = n + 1; a < told.size(); ++a)
      if (told[a] >= 0) {
        after = told[a];
        break;
      }
    if (before >= 0 || after >= 0) decided[n] = before != 0 && after != 0 ? 1 : 0;
  }
  return decided;
}

// Letters of a word, any script's: ASCII letters and the first bytes of other characters.
size_t Letters(const std::string& text) {
  return static_cast<size_t>(std::count_if(text.begin(), text.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || byte >= 0xC0;
  }));
}

void DecideWeights(CPageLayout& page) {
  std::vector<double> weights;
  EachLine(page, [&](CTextLine& line) {
    const float xHeight = LineXHeight(line);
    if (xHeight <= 0) return;
    for (const CWord& word : line.words)
      if (word.strokeWidth > 0 && Characters(word.text) >= kTellingLength)
        weights.push_back(word.strokeWidth / xHeight);
  });
  const double usual = Median(weights);
  if (usual <= 0) return;
  EachLine(page, [&](CTextLine& line) {
    const float xHeight = LineXHeight(line);
    if (xHeight <= 0) return;
    std::vector<int> told; // 1 bold, 0 regular, -1 cannot tell
    for (const CWord& word : line.words) {
      if (word.strokeWidth <= 0 || Characters(word.text) < kTellingLength)
        told.push_back(-1);
      else
        told.push_back(word.strokeWidth / xHeight > kBoldStroke * usual ? 1 : 0);
    }
    const std::vector<int> decided = FollowNeighbours(told);
    for (size_t n = 0; n < line.words.size(); ++n)
      if (decided[n] >= 0) line.words[n].bold = decided[n] == 1;
  });
}

// The ink's lean tells italic for words of letters; the leaning strokes of a figure ("7") or the
// few of one or two letters ("A") lean either way, so those follow the words beside them.
void DecideSlants(CPageLayout& page) {
  EachLine(page, [](CTextLine& line) {
    std::vector<int> told;
    for (const CWord& word : line.words) {
      if (word.strokeWidth <= 0 || Letters(word.text) < kTellingLetters)
        told.push_back(-1);
      else
        told.push_back(word.italic ? 1 : 0);
    }
    const std::vector<int> decided = FollowNeighbours(told);
    for (size_t n = 0; n < line.words.size(); ++n)
      if (decided[n] >= 0) line.words[n].italic = decided[n] == 1;
  });
}

void DecideFaces(CPageLayout& page) {
  EachLine(page, [](CTextLine& line) {
    std::vector<float> contrasts;
    size_t bold = 0;
    for (const CWord& word : line.words) {
      // Figures are drawn of even strokes in serif type too.
      if (word.contrast <= 0 || Characters(word.text) < kTellingLength ||
          std::none_of(word.text.begin(), word.text.end(),
                       [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }))
        continue;
      contrasts.push_back(word.contrast);
      if (word.bold) ++bold;
    }
    if (contrasts.empty()) return;
    const bool sans =
        Median(contrasts) < (2 * bold > contrasts.size() ? kBoldSansContrast : kSansContrast);
    for (CWord& word : line.words) word.sansSerif = sans;
  });
}

void EvenColours(CPageLayout& page) {
  struct Group {
    std::uint32_t first;
    std::vector<CWord*> words;
  };
  std::vector<Group> groups;
  EachLine(page, [&](CTextLine& line) {
    for (CWord& word : line.words) {
      if (word.colour == 0) continue;
      auto group = std::find_if(groups.begin(), groups.end(),
                                [&](const Group& g) { return Close(g.first, word.colour); });
      if (group == groups.end()) group = groups.insert(groups.end(), Group{word.colour, {}});
      group->words.push_back(&word);
    }
  });
  for (Group& group : groups) {
    std::uint32_t colour = 0;
    for (const int shift : {16, 8, 0}) {
      std::vector<int> channel;
      for (const CWord* word : group.words) channel.push_back(Channel(word->colour, shift));
      colour |= static_cast<std::uint32_t>(Median(channel)) << shift;
    }
    // Pure black would read as "no colour".
    if (colour == 0) colour = 1;
    for (CWord* word : group.words) word->colour = colour;
  }
}

bool HasSmallLetter(const std::string& text) {
  return std::any_of(text.begin(), text.end(), [](char c) { return c >= 'a' && c <= 'z'; });
}

// Sizes from the height of the small letters, which a type's size sets, where the line has
// words of them; the writers' Times New Roman and Arial have small letters of these parts of
// their size, so the document's letters come out as high as the page's.
void SizeFromSmallLetters(CPageLayout& page) {
  if (page.resolution == 0) return;
  EachLine(page, [&](CTextLine& line) {
    std::vector<float> heights;
    for (const CWord& word : line.words)
      if (word.xHeight > 0 && HasSmallLetter(word.text)) heights.push_back(word.xHeight);
    if (heights.empty()) return;
    const float xHeight = Median(heights);
    for (CWord& word : line.words) {
      const double part = word.sansSerif ? kSansSmallLetters : kSerifSmallLetters;
      const double points = xHeight * 72.0 / page.resolution / part;
      word.pointSize = static_cast<float>(std::round(points * 2.0) / 2.0);
    }
  });
}

} // namespace

void DecideTypeFaces(CPageLayout& page) {
  DecideWeights(page);
  DecideSlants(page);
  DecideFaces(page);
  EvenColours(page);
  SizeFromSmallLetters(page);
}

} // namespace KOVA
