// SPDX-License-Identifier: GPL-3.0-or-later
#include "ocr/engine/PageLayout.h"

#include <algorithm>
#include <cstdint>
#include <string_view>

namespace KOVA {
namespace {

// The recogniser's boxes of Chinese and Japanese characters are loose: characters set side by
// side stand anything up to two thirds of a character apart. A space on the page shows as a gap
// wider than the line's usual one by this part of a character (an ideographic space adds a
// whole one).
constexpr double kWideGapBetweenCharacters = 0.8;
// Between such a character and a word of another script (Latin, digits), whose boxes are tight,
// a space adds a third of a character or more.
constexpr double kWideGapAtScriptChange = 0.25;

// Paragraph mending, in parts of the line height (the median of the block's lines).
// Lines further apart than this many times their usual spacing begin a new paragraph.
constexpr double kParagraphSpacing = 1.4;
// A line beginning this much further right than the line before is indented.
constexpr double kIndent = 1.0;
// A line ending this much short of the block's right edge may end a paragraph.
constexpr double kShortLine = 4.0;

using Distance = std::int64_t;

Distance Between(int from, int to) {
  return static_cast<Distance>(to) - from;
}

// The first or last code point of UTF-8 text; a malformed sequence gives U+FFFD.
char32_t Decode(std::string_view text, size_t at) {
  const auto byte = [&](size_t n) { return static_cast<unsigned char>(text[n]); };
  const unsigned char lead = byte(at);
  size_t length = 0;
  char32_t value = 0;
  if (lead < 0x80) return lead;
  if ((lead & 0xE0) == 0xC0) {
    length = 2;
    value = lead & 0x1FU;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3;
    value = lead & 0x0FU;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4;
    value = lead & 0x07U;
  } else {
    return 0xFFFD;
  }
  if (at + length > text.size()) return 0xFFFD;
  for (size_t n = 1; n < length; ++n) {
    if ((byte(at + n) & 0xC0) != 0x80) return 0xFFFD;
    value = (value << 6) | (byte(at + n) & 0x3FU);
  }
  return value;
}

char32_t FirstCharacter(std::string_view text) {
  return text.empty() ? 0 : Decode(text, 0);
}

// The last code point and where it begins.
char32_t LastCharacter(std::string_view text, size_t* start = nullptr) {
  if (text.empty()) return 0;
  size_t at = text.size() - 1;
  while (at > 0 && text.size() - at < 4 && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80)
    --at;
  if (start != nullptr) *start = at;
  return Decode(text, at);
}

// Letter case for the scripts that have one and hyphenate: Latin, Greek, Cyrillic.
bool IsLower(char32_t c) {
  if (c >= U'a' && c <= U'z') return true;
  if (c >= 0xDF && c <= 0xFF) return c != 0xF7;
  if (c >= 0x100 && c <= 0x17F) {
    if (c == 0x138 || c == 0x149 || c == 0x17F) return true;
    if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) return c % 2 == 0;
    return c % 2 == 1;
  }
  return (c >= 0x3AC && c <= 0x3CE) || (c >= 0x430 && c <= 0x45F);
}

bool IsLetterOrDigit(char32_t c) {
  if ((c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z') || (c >= U'0' && c <= U'9')) return true;
  // Any letter of another script counts, so the few symbols among these do not matter.
  return c >= 0xC0 && c != 0xD7 && c != 0xF7 && !(c >= 0x2000 && c <= 0x2BFF) && !IsCjkCharacter(c);
}

bool IsHyphen(char32_t c) {
  return c == U'-' || c == 0x2010;
}

constexpr char32_t kSoftHyphen = 0xAD;

template <typename T> T Median(std::vector<T> values) {
  if (values.empty()) return T{};
  const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
  std::nth_element(values.begin(), middle, values.end());
  return *middle;
}

// How far apart a line's Chinese and Japanese characters stand.
struct CharacterSpacing {
  double width = 0; // of a character: the median height of the words of such characters
  double gap = 0;   // the median gap between two such words side by side
};

// Whichever way the line runs; negative where the boxes overlap.
Distance Gap(const CWord& before, const CWord& after) {
  return std::max(Between(before.box.right, after.box.left),
                  Between(after.box.right, before.box.left));
}

bool IsCjkWord(const CWord& word) {
  return IsCjkCharacter(FirstCharacter(word.text)) && IsCjkCharacter(LastCharacter(word.text));
}

CharacterSpacing SpacingOf(const std::vector<const CWord*>& words) {
  std::vector<Distance> heights;
  std::vector<Distance> gaps;
  for (size_t n = 0; n < words.size(); ++n) {
    if (!IsCjkWord(*words[n])) continue;
    const Distance height = Between(words[n]->box.top, words[n]->box.bottom);
    if (height > 0) heights.push_back(height);
    if (n > 0 && IsCjkWord(*words[n - 1]))
      gaps.push_back(std::max<Distance>(Gap(*words[n - 1], *words[n]), 0));
  }
  return {static_cast<double>(Median(heights)), static_cast<double>(Median(gaps))};
}

bool SpaceBetween(const CWord& before, const CWord& after, const CharacterSpacing& spacing) {
  const bool cjkBefore = IsCjkCharacter(LastCharacter(before.text));
  const bool cjkAfter = IsCjkCharacter(FirstCharacter(after.text));
  if (!cjkBefore && !cjkAfter) return true;
  // Without boxes to tell by, Chinese and Japanese run on; a change of script keeps its space.
  if (spacing.width <= 0) return !(cjkBefore && cjkAfter);
  const double wider =
      (cjkBefore && cjkAfter ? kWideGapBetweenCharacters : kWideGapAtScriptChange) * spacing.width;
  return static_cast<double>(Gap(before, after)) > spacing.gap + wider;
}

bool HasBox(const CRect& box) {
  return box.right > box.left && box.bottom > box.top;
}

// What the block's lines tell about its paragraphs: their usual height and spacing, and where
// its text ends on the right.
struct BlockMeasure {
  double lineHeight = 0;
  double lineSpacing = 0; // from the top of one line to the top of the next within a paragraph
  int right = 0;
};

BlockMeasure Measure(const std::vector<const CTextLine*>& lines) {
  std::vector<Distance> heights;
  std::vector<Distance> spacings;
  BlockMeasure measure;
  for (size_t n = 0; n < lines.size(); ++n) {
    heights.push_back(Between(lines[n]->box.top, lines[n]->box.bottom));
    measure.right = n == 0 ? lines[n]->box.right : std::max(measure.right, lines[n]->box.right);
    if (n > 0) {
      const Distance spacing = Between(lines[n - 1]->box.top, lines[n]->box.top);
      if (spacing > 0) spacings.push_back(spacing);
    }
  }
  measure.lineHeight = static_cast<double>(Median(heights));
  measure.lineSpacing = static_cast<double>(Median(spacings));
  return measure;
}

// True when `line` cannot continue the paragraph whose last line is `previous`.
// An item of a list may run on under its text, indented against its marker.
bool BeginsParagraph(const CTextLine& previous, const CTextLine& line, const BlockMeasure& block,
                     bool inListItem) {
  if (StartsListItem(LineText(line))) return true;
  const double height = block.lineHeight;
  const Distance spacing = Between(previous.box.top, line.box.top);
  const Distance gap = Between(previous.box.bottom, line.box.top);
  // A blank line's worth of space, whether the block's spacing is known or not.
  if (static_cast<double>(gap) > height) return true;
  if (block.lineSpacing > 0 && static_cast<double>(spacing) > kParagraphSpacing * block.lineSpacing)
    return true;
  // Above the line before it (a column further on, or lines out of order).
  if (spacing <= 0) return true;
  return !inListItem &&
         static_cast<double>(Between(previous.box.left, line.box.left)) > kIndent * height;
}

// True when `line` ends well before the block's right edge, as a paragraph's last line does.
bool EndsShort(const CTextLine& line, const BlockMeasure& block) {
  return static_cast<double>(Between(line.box.right, block.right)) > kShortLine * block.lineHeight;
}

} // namespace

bool IsCjkCharacter(char32_t c) {
  return (c >= 0x2E80 && c <= 0x2FDF) || // radicals
         (c >= 0x3000 && c <= 0x312F) || // punctuation, Hiragana, Katakana, Bopomofo
         (c >= 0x3190 && c <= 0x31FF) || // Kanbun, Bopomofo and Katakana extensions
         (c >= 0x3200 && c <= 0x4DBF) || // enclosed, compatibility, extension A
         (c >= 0x4E00 && c <= 0x9FFF) || // unified ideographs
         (c >= 0xF900 && c <= 0xFAFF) || // compatibility ideographs
         (c >= 0xFE30 && c <= 0xFE4F) || // compatibility forms
         (c >= 0xFF00 && c <= 0xFF9F) || // full-width forms, half-width Katakana
         (c >= 0xFFE0 && c <= 0xFFEF) || // full-width signs
         (c >= 0x20000 && c <= 0x3FFFF); // supplementary ideographs
}

bool StartsListItem(const std::string& text) {
  std::u32string chars;
  for (size_t at = 0; at < text.size() && chars.size() < 6;) {
    const char32_t c = Decode(text, at);
    chars.push_back(c);
    const auto lead = static_cast<unsigned char>(text[at]);
    at += lead < 0x80 ? 1 : (lead & 0xE0) == 0xC0 ? 2 : (lead & 0xF0) == 0xE0 ? 3 : 4;
  }
  if (chars.size() < 3) return false;
  static constexpr std::u32string_view kBullets = U"\u2022\u00B7\u25AA\u25CF\u25E6\u2013\u2014-*";
  if (kBullets.find(chars[0]) != std::u32string_view::npos) return chars[1] == U' ';
  size_t digits = 0;
  while (digits < chars.size() && chars[digits] >= U'0' && chars[digits] <= U'9') ++digits;
  if (digits == 0)
    return chars[0] >= U'a' && chars[0] <= U'z' && chars[1] == U')' && chars[2] == U' ';
  if (digits > 3 || digits + 1 >= chars.size()) return false;
  return (chars[digits] == U'.' || chars[digits] == U')') && chars[digits + 1] == U' ';
}

std::vector<bool> WordSpaces(const std::vector<const CWord*>& words) {
  std::vector<bool> spaces(words.size(), false);
  const CharacterSpacing spacing = SpacingOf(words);
  for (size_t n = 1; n < words.size(); ++n)
    spaces[n] = SpaceBetween(*words[n - 1], *words[n], spacing);
  return spaces;
}

std::string JoinWords(const std::vector<const CWord*>& words) {
  std::string text;
  const std::vector<bool> spaces = WordSpaces(words);
  for (size_t n = 0; n < words.size(); ++n) {
    if (spaces[n]) text += ' ';
    text += words[n]->text;
  }
  return text;
}

std::string LineText(const CTextLine& line) {
  std::vector<const CWord*> words;
  words.reserve(line.words.size());
  for (const CWord& word : line.words) words.push_back(&word);
  return JoinWords(words);
}

void AppendParagraphLine(std::string& text, const std::string& line) {
  if (line.empty()) return;
  if (text.empty()) {
    text = line;
    return;
  }
  size_t hyphenAt = 0;
  const char32_t last = LastCharacter(text, &hyphenAt);
  const char32_t next = FirstCharacter(line);
  const char32_t beforeHyphen = hyphenAt > 0 ? LastCharacter(text.substr(0, hyphenAt)) : 0;
  if (last == kSoftHyphen && IsLetterOrDigit(beforeHyphen) && IsLetterOrDigit(next)) {
    text.erase(hyphenAt);
  } else if (IsHyphen(last) && IsLower(beforeHyphen) && IsLower(next)) {
    text.erase(hyphenAt); // a word divided where the line ended
  } else if (IsHyphen(last) && IsLetterOrDigit(beforeHyphen) && IsLetterOrDigit(next)) {
    // a compound or a name that keeps its hyphen: nothing between
  } else if (!(IsCjkCharacter(last) && IsCjkCharacter(next))) {
    text += ' ';
  }
  text += line;
}

std::vector<CParagraph> TextParagraphs(const CBlock& block) {
  std::vector<const CTextLine*> lines;
  std::vector<const CParagraph*> from; // the recogniser's paragraph of each line
  bool boxed = true;
  for (const CParagraph& paragraph : block.paragraphs) {
    for (const CTextLine& line : paragraph.lines) {
      if (line.words.empty()) continue;
      lines.push_back(&line);
      from.push_back(&paragraph);
      boxed = boxed && HasBox(line.box);
    }
  }
  const BlockMeasure measure = boxed ? Measure(lines) : BlockMeasure{};
  std::vector<CParagraph> paragraphs;
  for (size_t n = 0; n < lines.size(); ++n) {
    bool begins = n == 0;
    if (!begins &&
        (!boxed || measure.lineHeight <= 0 || from[n]->leftToRight != from[n - 1]->leftToRight)) {
      begins = from[n] != from[n - 1];
    } else if (!begins) {
      const bool inListItem = StartsListItem(LineText(paragraphs.back().lines.front()));
      begins = BeginsParagraph(*lines[n - 1], *lines[n], measure, inListItem) ||
               (from[n] != from[n - 1] && EndsShort(*lines[n - 1], measure));
    }
    if (begins) paragraphs.push_back({lines[n]->box, from[n]->leftToRight, {}});
    CParagraph& paragraph = paragraphs.back();
    paragraph.lines.push_back(*lines[n]);
    CRect& box = paragraph.box;
    box.left = std::min(box.left, lines[n]->box.left);
    box.top = std::min(box.top, lines[n]->box.top);
    box.right = std::max(box.right, lines[n]->box.right);
    box.bottom = std::max(box.bottom, lines[n]->box.bottom);
  }
  return paragraphs;
}

std::string PageText(const CPageLayout& page) {
  std::string text;
  for (const CBlock& block : page.blocks) {
    for (const CParagraph& paragraph : TextParagraphs(block)) {
      if (!text.empty()) text += '\n';
      for (const CTextLine& line : paragraph.lines) text += LineText(line) + '\n';
    }
  }
  return text;
}

size_t WordCount(const CPageLayout& page) {
  size_t count = 0;
  for (const CBlock& block : page.blocks)
    for (const CParagraph& paragraph : block.paragraphs)
      for (const CTextLine& line : paragraph.lines) count += line.words.size();
  return count;
}

} // namespace KOVA
