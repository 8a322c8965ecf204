// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Renders pages of known text into picture files, for the recognition tests and benchmarks.
// Uses Qt's painter on an offscreen platform; the product itself never draws text this way.

#include <filesystem>
#include <string>
#include <vector>

namespace tessavo::test {

struct PageSpec {
  std::vector<std::string> lines; // UTF-8; an empty string leaves an empty line
  double pointSize = 14;
  int dotsPerInch = 300;     // rendering scale: a point is dotsPerInch / 72 pixels
  int storedResolution = -1; // written into the file; -1: dotsPerInch, 0: none
  int width = 0;             // pixels; 0: the text's width plus margins
  int height = 0;            // pixels; 0: the text's height plus margins
  double turnDegrees = 0;    // the finished page turned clockwise
  bool grey = false;         // 8-bit grey instead of 24-bit colour
  std::string fontFile = "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf";
  // Lines in a type or an ink of their own, by index; the others in fontFile, black.
  struct LineLook {
    size_t line = 0;
    std::string fontFile; // empty: the page's
    unsigned colour = 0;  // 0xRRGGBB
  };
  std::vector<LineLook> looks = {};
};

// Writes the page to `file` as BMP, PNG or TIFF, chosen by the extension. Throws on failure.
void RenderPage(const PageSpec& spec, const std::filesystem::path& file);

// Renders `lines` on a page of PageSpec's defaults; returns them as a recognised page's text
// reads: each line ending in '\n'.
std::string RenderLines(const std::filesystem::path& file, const std::vector<std::string>& lines);

// Lines joined as a recognised page's text reads: each line ending in '\n'.
std::string JoinLines(const std::vector<std::string>& lines);

// Texts for the pages: a few English pangram lines, and the same lines joined as a page's text.
std::vector<std::string> EnglishLines();

// Levenshtein distance over Unicode code points divided by the length of `expected`.
double CharacterErrorRate(const std::string& expected, const std::string& recognised);

// Collapses runs of white space into single spaces and trims the ends.
std::string NormaliseSpaces(const std::string& text);

} // namespace tessavo::test
