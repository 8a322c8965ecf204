// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ocr/engine/KovaTypes.h"

#include <cstdint>
#include <string>
#include <vector>

// The recognised page as the document writers read it: blocks hold paragraphs, paragraphs hold
// lines, lines hold words, each with its box in pixels of the picture that was recognised (the
// page turned upright and straightened), top-left origin.
namespace KOVA {

struct CWord {
  std::string text; // UTF-8, never empty
  CRect box;
  float confidence = 0; // 0 to 100
  float pointSize = 0;  // the height of the word's text line in printer's points (1/72 inch)
  // How its ink looks (see TextStyle.h): measured from the picture, 0 where it was not.
  float strokeWidth = 0; // pixels: the usual thickness of its upright strokes
  float contrast = 0;    // upright strokes against the thinnest ones: high for serif type
  float xHeight = 0;     // pixels: the height of the small letters of its line
  // The type the word is set in, told from those measures against the page's usual.
  bool bold = false;
  bool italic = false;
  bool sansSerif = false;
  std::uint32_t colour = 0; // 0xRRGGBB of its ink where that clearly is not black; else 0
};

struct CTextLine {
  CRect box;
  std::vector<CWord> words; // in reading order
};

struct CParagraph {
  CRect box;
  bool leftToRight = true;
  std::vector<CTextLine> lines;
};

struct CBlock {
  enum class Kind { Text, Table, Picture, Other };
  Kind kind = Kind::Text;
  CRect box;
  std::vector<CParagraph> paragraphs; // empty for pictures and rules
};

struct CPageLayout {
  int width = 0;           // pixels of the recognised picture
  int height = 0;          //
  unsigned resolution = 0; // dots per inch the page was recognised at
  int rotation = 0; // degrees the picture was turned clockwise to stand upright: 0, 90, 180, 270
  double skewAngle = 0; // degrees the picture was straightened by; 0 when it was not
  std::vector<CBlock> blocks;
};

// Characters of the scripts written without spaces between words: Han, Hiragana, Katakana,
// Bopomofo, their punctuation and symbols, and the full-width forms (not the half-width Hangul).
bool IsCjkCharacter(char32_t c);

// Words of one line in reading order joined as the page shows them. Words of scripts written
// with spaces are joined by one. Chinese and Japanese are written without: the recogniser
// reports each run of their characters (often each character) as a word of its own, so between
// two such characters a space is written only where the gap is wider than the line's usual gap
// between them by most of a character; between such a character and a word of another script
// (Latin, digits), where it is wider by a quarter of one.
std::string JoinWords(const std::vector<const CWord*>& words);

// Where JoinWords puts a space: before each word (never before the first).
std::vector<bool> WordSpaces(const std::vector<const CWord*>& words);

// The words of a line, joined by JoinWords.
std::string LineText(const CTextLine& line);

// Appends the next line of a paragraph to `text`, as prose flows on: with a space, or without
// one between Chinese or Japanese characters. A word divided at the line's end is joined again:
// "exam-" and "ple" make "example" (a lower-case letter each side of the hyphen, or a soft
// hyphen); "Jean-" and "Paul", "COVID-" and "19" keep their hyphen and join without a space.
void AppendParagraphLine(std::string& text, const std::string& line);

// True when the text begins like an item of a list: a bullet or dash, a number with a full stop
// or bracket ("1.", "12)") or a small letter with a bracket ("b)"), and then a space. (A capital
// with a full stop is more often an initial.)
bool StartsListItem(const std::string& text);

// The paragraphs of a text block as the page shows them. The recogniser's paragraphs are
// mended: a paragraph ends where the next line lies further below than its lines are spaced,
// is indented against the line before, or begins an item of a list; and two of its paragraphs
// are one where none of that holds and the first one's last line runs on to the block's right
// edge (so it did not end there). Lines without boxes keep the recogniser's paragraphs.
std::vector<CParagraph> TextParagraphs(const CBlock& block);

// The page as plain UTF-8 text: one line per text line ending in '\n' (a word divided at a
// line's end stays divided, as on the page), an empty line between the paragraphs of
// TextParagraphs.
std::string PageText(const CPageLayout& page);

// Number of words on the page.
size_t WordCount(const CPageLayout& page);

} // namespace KOVA
