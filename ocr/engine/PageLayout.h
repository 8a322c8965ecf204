#pragma once

#include "ocr/engine/KovaTypes.h"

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

// The words of a line joined by single spaces.
std::string LineText(const CTextLine& line);

// The page as plain UTF-8 text: one line per text line ending in '\n', an empty line between
// paragraphs.
std::string PageText(const CPageLayout& page);

// Number of words on the page.
size_t WordCount(const CPageLayout& page);

} // namespace KOVA
