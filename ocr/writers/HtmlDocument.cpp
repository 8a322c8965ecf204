// SPDX-License-Identifier: GPL-3.0-or-later
#include "ocr/writers/HtmlDocument.h"

#include "ocr/writers/DocxDocument.h"

#include "ocr/writers/FlowingText.h"
#include "ocr/writers/Utf8.h"

#include <cstdint>
#include <variant>
#include <vector>

namespace KOVA::writers {
namespace {

// Half points as CSS points: "14pt", "10.5pt".
std::string Points(int halfPoints) {
  std::string points = std::to_string(halfPoints / 2);
  if (halfPoints % 2 != 0) points += ".5";
  return points + "pt";
}

// Twentieths of a point as CSS points.
std::string TwipPoints(int twips) {
  std::string points = std::to_string(twips / 20);
  if (twips % 20 != 0) points += "." + std::to_string(twips % 20 * 5 / 10);
  return points + "pt";
}

const char* TextAlign(Alignment alignment) {
  switch (alignment) {
  case Alignment::Centre:
    return "center";
  case Alignment::Right:
    return "right";
  case Alignment::Justified:
    return "justify";
  case Alignment::Left:
    break;
  }
  return "left";
}

std::string Colour(std::uint32_t colour) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string css = "#";
  for (int shift = 20; shift >= 0; shift -= 4) css += kDigits[(colour >> shift) & 0xFU];
  return css;
}

// A run of text in its type; what follows a tab floats at the right, as a right tab stop sets it.
void AppendRuns(std::string& html, const std::vector<FlowRun>& runs) {
  bool right = false;
  for (const FlowRun& run : runs) {
    if (run.kind == FlowRun::Kind::LineBreak) {
      if (right) html += "</span>";
      right = false;
      html += "<br>";
      continue;
    }
    if (run.kind == FlowRun::Kind::Tab) {
      if (!right) html += "<span style=\"float:right\">";
      right = true;
      continue;
    }
    std::string style;
    if (run.sansSerif) style += "font-family:Arial,sans-serif;";
    if (run.colour != 0) style += "color:" + Colour(run.colour) + ';';
    std::string text = HtmlText(run.text);
    if (run.italic) text = "<i>" + text + "</i>";
    if (run.bold) text = "<b>" + text + "</b>";
    if (!style.empty()) text = "<span style=\"" + style + "\">" + text + "</span>";
    html += text;
  }
  if (right) html += "</span>";
}

void AppendParagraph(std::string& html, const FlowParagraph& paragraph) {
  html += "<p";
  if (paragraph.rightToLeft) html += " dir=\"rtl\"";
  html += " style=\"font-size:" + Points(paragraph.halfPoints) +
          ";margin:" + TwipPoints(paragraph.spaceBefore) + " " +
          TwipPoints(paragraph.rightIndent) + " 0 " + TwipPoints(paragraph.leftIndent);
  if (paragraph.alignment != Alignment::Left)
    html += std::string(";text-align:") + TextAlign(paragraph.alignment);
  if (paragraph.lineSpacing > 0) html += ";line-height:" + TwipPoints(paragraph.lineSpacing);
  html += "\">";
  if (paragraph.runs.empty())
    html += HtmlText(paragraph.text);
  else
    AppendRuns(html, paragraph.runs);
  html += "</p>\n";
}

// Column widths come in twentieths of a point, as the word processor formats state them.
void AppendTable(std::string& html, const FlowTable& table) {
  html += "<table style=\"border-collapse:collapse;margin:" + TwipPoints(table.spaceBefore) +
          " 0 0 0\">\n";
  html += "<colgroup>";
  for (const int width : table.columnWidths)
    html += "<col style=\"width:" + std::to_string(width / 20) + "pt\">";
  html += "</colgroup>\n";
  for (size_t r = 0; r < table.rows.size(); ++r) {
    html += "<tr>";
    for (size_t c = 0; c < table.rows[r].size(); ++c) {
      const Alignment alignment =
          c < table.columnAlignments.size() ? table.columnAlignments[c] : Alignment::Left;
      html += "<td style=\"border:1px solid #000;padding:1pt 4pt;font-size:" +
              Points(table.halfPoints);
      if (alignment != Alignment::Left) html += std::string(";text-align:") + TextAlign(alignment);
      html += "\">";
      if (r < table.cells.size() && c < table.cells[r].size() && !table.cells[r][c].empty())
        AppendRuns(html, table.cells[r][c]);
      else
        html += HtmlText(table.rows[r][c]);
      html += "</td>";
    }
    html += "</tr>\n";
  }
  html += "</table>\n";
}

} // namespace

std::string HtmlText(std::string_view text) {
  // XML's escapes, and the apostrophe too, so that the text is safe in any attribute as well.
  const std::string xml = XmlText(text);
  std::string out;
  out.reserve(xml.size());
  for (const char c : xml) {
    if (c == '\'')
      out += "&#39;";
    else
      out += c;
  }
  return out;
}

std::string HtmlDocument(std::span<const CPageLayout* const> pages) {
  std::string html = "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n"
                     "<meta name=\"generator\" content=\"Tessavo\">\n</head>\n<body>\n";
  for (size_t n = 0; n < pages.size(); ++n) {
    if (n > 0) html += "<div style=\"break-before:page;page-break-before:always\"></div>\n";
    for (const FlowItem& item : PageFlow(*pages[n])) {
      if (const auto* table = std::get_if<FlowTable>(&item))
        AppendTable(html, *table);
      else
        AppendParagraph(html, std::get<FlowParagraph>(item));
    }
  }
  html += "</body>\n</html>\n";
  return html;
}

} // namespace KOVA::writers
