// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// Tesseract's PDF renderer writes every recognised word as a text run of its own, ending in a
// space unless it ends the line. Chinese and Japanese are recognised a character or two to a
// word, so a reader selecting or copying the text gets a space between every character. These
// functions rewrite the invisible text layer so that neighbouring Chinese or Japanese words of a
// line make one run, without the spaces, stretched over the same stretch of the line; and they
// add the words that the page's layout holds beyond Tesseract's results (cells of a table read
// again), so that the PDF can be searched for them too.
namespace KOVA::writers {

struct DocumentInfo;
struct MixedRaster;

// The page content stream `content` (as the renderer writes it: "BT" ... "ET" per line, each word
// as "[dx dy Td] [/font size Tf] scale Tz [ <UTF-16BE hex> ] TJ") with each word that ends in a
// Chinese or Japanese character and is followed on the same baseline, less than half a character
// away, by one that begins with one, joined to it. Returns the content unchanged when there is
// nothing to join or a line is not written as expected.
std::string JoinCjkWords(std::string_view content);

// A word to add to a page's invisible text, in points from the page's lower left corner.
struct TextRun {
  std::string text; // UTF-8
  double left = 0;
  double baseline = 0;
  double width = 0;
  double size = 0; // font size, points
};

// The page content stream `content` with `runs` added as invisible text the way the renderer
// writes a word of its own (stretched over its width, followed by a space).
std::string AddTextRuns(std::string_view content, std::span<const TextRun> runs);

// The page content stream `content` with each word the renderer wrote as a lone hyphen or dash
// that stands on a word of `mended` (its box: left and width, `baseline` its bottom and `size`
// its line's height, in points) written as a middle dot instead: the recogniser's results, which
// the renderer writes, keep the dash its models know where the page's layout has the dot.
// Returns the content unchanged when no word is mended.
std::string MendWords(std::string_view content, std::span<const TextRun> mended);

// Rewrites the PDF at `path`, as the renderer wrote it, with JoinCjkWords applied to every page's
// content stream and the runs of `pageRuns[n]` added to page n's, the producer of its document
// information `producer` (letters, digits and spaces) when not empty, and a new cross-reference
// table. Returns false and leaves the file as it was when the file is not laid out as the
// renderer writes it (nothing is joined, added or renamed then). Throws std::runtime_error when
// the file cannot be read or written.
bool RewriteTextLayer(const std::filesystem::path& path,
                      std::span<const std::vector<TextRun>> pageRuns,
                      std::string_view producer = {});

// What FinishPdf does to the renderer's file besides joining Chinese and Japanese words.
struct PdfFinish {
  std::span<const std::vector<TextRun>> pageRuns; // added to page n's text
  std::span<const std::vector<TextRun>> pageMends; // page n's words for MendWords
  // Page n's picture in layers in place of the renderer's picture of it; none (or null): the
  // renderer's picture stays.
  std::span<const std::shared_ptr<const MixedRaster>> pictures;
  // The document information written anew (title, author, dates, producer); null: only the
  // producer renamed to `producer`, when not empty.
  const DocumentInfo* info = nullptr;
  std::string_view producer;
  // PDF/A-2b: the XMP metadata of `info` (which must then be given) and an sRGB output intent.
  bool archive = false;
};

// Rewrites the renderer's PDF at `path` as `finish` says, with a new cross-reference table and
// a file identifier; every stream's data ends in a line break before "endstream". Returns false
// and leaves the file as it was when it is not laid out as the renderer writes it. Throws
// std::runtime_error when the file cannot be read or written.
bool FinishPdf(const std::filesystem::path& path, const PdfFinish& finish);

} // namespace KOVA::writers
