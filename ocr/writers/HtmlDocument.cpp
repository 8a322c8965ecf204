// SPDX-License-Identifier: GPL-3.0-or-later
#include "ocr/writers/HtmlDocument.h"

#include "ocr/writers/DocxDocument.h"

#include "ocr/writers/FlowingText.h"
#include "ocr/writers/Utf8.h"

#include <variant>

namespace KOVA::writers {
namespace {

// Half points as CSS points: "14pt", "10.5pt".
std::string Points(int halfPoints) {
  std::string points = std::to_string(halfPoints / 2);
  if (halfPoints % 2 != 0) points += ".5";
  return points + "pt";
}

void AppendParagraph(std::string& html, const FlowParagraph& paragraph) {
  html += "<p";
  if (paragraph.rightToLeft) html += " dir=\"rtl\"";
  html += " style=\"font-size:" + Points(paragraph.halfPoints) + ";margin:0 0 6pt 0\">";
  html += HtmlText(paragraph.text);
  html += "</p>\n";
}

// Column widths come in twentieths of a point, as the word processor formats state them.
void AppendTable(std::string& html, const FlowTable& table) {
  html += "<table style=\"border-collapse:collapse;margin:0 0 6pt 0\">\n";
  html += "<colgroup>";
  for (const int width : table.columnWidths)
    html += "<col style=\"width:" + std::to_string(width / 20) + "pt\">";
  html += "</colgroup>\n";
  const std::string cellStart =
      "<td style=\"border:1px solid #000;padding:1pt 4pt;font-size:" + Points(table.halfPoints) +
      "\">";
  for (const std::vector<std::string>& row : table.rows) {
    html += "<tr>";
    for (const std::string& cell : row) html += cellStart + HtmlText(cell) + "</td>";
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
