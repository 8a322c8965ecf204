#pragma once

#include <filesystem>
#include <string>
#include <string_view>

// Tesseract's PDF renderer writes every recognised word as a text run of its own, ending in a
// space unless it ends the line. Chinese and Japanese are recognised a character or two to a
// word, so a reader selecting or copying the text gets a space between every character. These
// functions rewrite the invisible text layer so that neighbouring Chinese or Japanese words of a
// line make one run, without the spaces, stretched over the same stretch of the line.
namespace KOVA::writers {

// The page content stream `content` (as the renderer writes it: "BT" ... "ET" per line, each word
// as "[dx dy Td] [/font size Tf] scale Tz [ <UTF-16BE hex> ] TJ") with each word that ends in a
// Chinese or Japanese character and is followed on the same baseline, less than half a character
// away, by one that begins with one, joined to it. Returns the content unchanged when there is
// nothing to join or a line is not written as expected.
std::string JoinCjkWords(std::string_view content);

// Rewrites the PDF at `path`, as the renderer wrote it, with JoinCjkWords applied to every page's
// content stream, and a new cross-reference table. Returns false and leaves the file as it was
// when the file is not laid out as the renderer writes it (nothing is joined then). Throws
// std::runtime_error when the file cannot be read or written.
bool JoinCjkWordsInPdf(const std::filesystem::path& path);

} // namespace KOVA::writers
