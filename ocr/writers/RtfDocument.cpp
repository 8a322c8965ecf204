// SPDX-License-Identifier: GPL-3.0-or-later
#include "ocr/writers/RtfDocument.h"

#include "ocr/writers/FlowingText.h"
#include "ocr/writers/Utf8.h"

#include <algorithm>
#include <cstdint>
#include <variant>
#include <vector>

namespace KOVA::writers {
namespace {

// \uN takes a signed 16-bit number; readers skip the one fallback character after it.
void AppendUnicode(std::string& out, char32_t unit) {
  const int value = unit > 0x7FFF ? static_cast<int>(unit) - 0x10000 : static_cast<int>(unit);
  out += "\\u" + std::to_string(value) + '?';
}

// A section's format: it begins a page, or goes on on the page of the one before (a passage in
// columns and the text after it), with the columns of `place`.
std::string SectionFormat(const PageGeometry& sheet, bool continuous = false,
                          const FlowPlace& place = {}) {
  std::string columns;
  if (place.columns > 1)
    columns = "\\cols" + std::to_string(place.columns) + "\\colsx" + std::to_string(place.gutter) +
              // The columns of a right-to-left passage stand from the right.
              (place.rightToLeft ? "\\rtlsect" : "");
  return std::string("\\sectd") + (continuous ? "\\sbknone" : "\\sbkpage") + columns + "\\pgwsxn" + std::to_string(sheet.width) + "\\pghsxn" +
         std::to_string(sheet.height) + "\\marglsxn" + std::to_string(sheet.marginLeft) +
         "\\margrsxn" + std::to_string(sheet.marginRight) + "\\margtsxn" +
         std::to_string(sheet.marginTop) + "\\margbsxn" + std::to_string(sheet.marginBottom) + '\n';
}

const FlowPlace& PlaceOf(const FlowItem& item) {
  return std::visit([](const auto& it) -> const FlowPlace& { return it.place; }, item);
}

// The colours of the document's words: each one's place in the colour table (from 1; 0 is the
// automatic colour).
class Colours {
public:
  void Add(const std::vector<FlowRun>& runs) {
    for (const FlowRun& run : runs)
      if (run.colour != 0 && std::find(colours_.begin(), colours_.end(), run.colour) == colours_.end())
        colours_.push_back(run.colour);
  }

  size_t Index(std::uint32_t colour) const {
    if (colour == 0) return 0;
    return static_cast<size_t>(std::find(colours_.begin(), colours_.end(), colour) -
                               colours_.begin()) + 1;
  }

  std::string Table() const {
    std::string table = "{\\colortbl;";
    for (const std::uint32_t colour : colours_)
      table += "\\red" + std::to_string((colour >> 16) & 0xFFU) + "\\green" +
               std::to_string((colour >> 8) & 0xFFU) + "\\blue" + std::to_string(colour & 0xFFU) +
               ';';
    return table + "}\n";
  }

private:
  std::vector<std::uint32_t> colours_;
};

const char* AlignmentWord(Alignment alignment) {
  switch (alignment) {
  case Alignment::Centre:
    return "\\qc";
  case Alignment::Right:
    return "\\qr";
  case Alignment::Justified:
    return "\\qj";
  case Alignment::Left:
    break;
  }
  return "\\ql";
}

// Each run in a group of its own, so that its type ends with it.
void AppendRuns(std::string& rtf, const std::vector<FlowRun>& runs, const Colours& colours) {
  for (const FlowRun& run : runs) {
    switch (run.kind) {
    case FlowRun::Kind::LineBreak:
      rtf += "\\line ";
      continue;
    case FlowRun::Kind::Tab:
      rtf += "\\tab ";
      continue;
    case FlowRun::Kind::Text:
      break;
    }
    const bool plain = !run.sansSerif && !run.bold && !run.italic && run.colour == 0;
    if (plain) {
      rtf += RtfText(run.text);
      continue;
    }
    rtf += '{';
    if (run.sansSerif) rtf += "\\f1";
    if (run.bold) rtf += "\\b";
    if (run.italic) rtf += "\\i";
    if (run.colour != 0) rtf += "\\cf" + std::to_string(colours.Index(run.colour));
    rtf += ' ' + RtfText(run.text) + '}';
  }
}

// Text sizes open each paragraph and cell: \plain resets them. `spaceAfter` is the space above a
// table that follows (tables have none of their own).
void AppendParagraph(std::string& rtf, const FlowParagraph& paragraph, const Colours& colours,
                     int spaceAfter) {
  rtf += "\\pard\\plain";
  rtf += paragraph.rightToLeft ? "\\rtlpar" : "\\ltrpar";
  rtf += "\\sb" + std::to_string(paragraph.spaceBefore) + "\\sa" + std::to_string(spaceAfter);
  // A negative line spacing is an exact one.
  if (paragraph.lineSpacing > 0) rtf += "\\sl-" + std::to_string(paragraph.lineSpacing) + "\\slmult0";
  if (paragraph.leftIndent > 0) rtf += "\\li" + std::to_string(paragraph.leftIndent);
  if (paragraph.rightIndent > 0) rtf += "\\ri" + std::to_string(paragraph.rightIndent);
  if (paragraph.rightTab > 0) rtf += "\\tqr\\tx" + std::to_string(paragraph.rightTab);
  rtf += AlignmentWord(paragraph.alignment);
  rtf += "\\fs" + std::to_string(paragraph.halfPoints) + ' ';
  if (paragraph.runs.empty())
    rtf += RtfText(paragraph.text);
  else
    AppendRuns(rtf, paragraph.runs, colours);
  rtf += "\\par\n";
}

// Each row states its height, where it begins and its cells' right edges (from the left margin) and a light single
// border; the cells' paragraphs follow, each ended by \cell, and \row ends the row.
void AppendTable(std::string& rtf, const FlowTable& table, const Colours& colours) {
  // Readers set the first cell's edge half a gap (\trgaph) left of \trleft, as Word does.
  const int left = table.indent + 108;
  std::string rowFormat = "\\trowd\\trgaph108\\trleft" + std::to_string(left);
  if (table.rowHeight > 0) rowFormat += "\\trrh" + std::to_string(table.rowHeight);
  long right = left;
  for (const int width : table.columnWidths) {
    right += width;
    rowFormat += "\\clvertalc\\clbrdrt\\brdrs\\brdrw10\\clbrdrl\\brdrs\\brdrw10"
                 "\\clbrdrb\\brdrs\\brdrw10\\clbrdrr\\brdrs\\brdrw10\\cellx" +
                 std::to_string(right);
  }
  rowFormat += '\n';
  for (size_t r = 0; r < table.rows.size(); ++r) {
    rtf += rowFormat;
    for (size_t c = 0; c < table.rows[r].size(); ++c) {
      const Alignment alignment =
          c < table.columnAlignments.size() ? table.columnAlignments[c] : Alignment::Left;
      rtf += std::string("\\pard\\plain\\intbl") + AlignmentWord(alignment) + "\\fs" +
             std::to_string(table.halfPoints) + ' ';
      if (r < table.cells.size() && c < table.cells[r].size() && !table.cells[r][c].empty())
        AppendRuns(rtf, table.cells[r][c], colours);
      else
        rtf += RtfText(table.rows[r][c]);
      rtf += "\\cell\n";
    }
    rtf += "\\row\n";
  }
  rtf += "\\pard\n";
}

} // namespace

std::string RtfText(std::string_view text) {
  std::string out;
  for (const char32_t c : DocumentCharacters(text)) {
    if (c == U'\\' || c == U'{' || c == U'}') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c == U'\t') {
      out += "\\tab ";
    } else if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x10000) {
      AppendUnicode(out, c);
    } else {
      const char32_t offset = c - 0x10000;
      AppendUnicode(out, 0xD800 + (offset >> 10));
      AppendUnicode(out, 0xDC00 + (offset & 0x3FF));
    }
  }
  return out;
}

std::string RtfDocument(std::span<const CPageLayout* const> pages) {
  std::vector<std::vector<FlowItem>> flows;
  Colours colours;
  for (const CPageLayout* page : pages) {
    flows.push_back(PageFlow(*page));
    for (const FlowItem& item : flows.back()) {
      if (const auto* table = std::get_if<FlowTable>(&item)) {
        for (const auto& row : table->cells)
          for (const auto& cell : row) colours.Add(cell);
      } else {
        colours.Add(std::get<FlowParagraph>(item).runs);
      }
    }
  }
  const PageGeometry first = pages.empty() ? PageGeometry{} : SheetOf(*pages.front());
  std::string rtf = "{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc1\n"
                    "{\\fonttbl{\\f0\\froman\\fcharset0 Times New Roman;}"
                    "{\\f1\\fswiss\\fcharset0 Arial;}}\n" +
                    colours.Table() + "{\\*\\generator Tessavo;}\n";
  // The document's paper is that of its first page; each section states its own.
  rtf += "\\paperw" + std::to_string(first.width) + "\\paperh" + std::to_string(first.height) +
         "\\margl" + std::to_string(first.marginLeft) + "\\margr" +
         std::to_string(first.marginRight) + "\\margt" + std::to_string(first.marginTop) +
         "\\margb" + std::to_string(first.marginBottom) + '\n';
  for (size_t n = 0; n < pages.size(); ++n) {
    if (n > 0) rtf += "\\sect\n";
    const PageGeometry sheet = SheetOf(*pages[n]);
    const std::vector<FlowItem>& items = flows[n];
    rtf += SectionFormat(sheet, false, items.empty() ? FlowPlace{} : PlaceOf(items.front()));
    if (items.empty()) rtf += "\\pard\\plain\\par\n";
    for (size_t i = 0; i < items.size(); ++i) {
      // A passage in columns is a section of its own that goes on on the same page, as does the
      // text after it; its columns after the first begin with a column break.
      const FlowPlace& place = PlaceOf(items[i]);
      if (i > 0) {
        const FlowPlace& before = PlaceOf(items[i - 1]);
        if (!place.SamePassage(before))
          rtf += "\\sect" + SectionFormat(sheet, true, place);
        else if (place.passage != 0 && place.column != before.column)
          rtf += "\\column\n";
      }
      if (const auto* table = std::get_if<FlowTable>(&items[i])) {
        AppendTable(rtf, *table, colours);
        continue;
      }
      const auto* next = i + 1 < items.size() ? std::get_if<FlowTable>(&items[i + 1]) : nullptr;
      AppendParagraph(rtf, std::get<FlowParagraph>(items[i]), colours,
                      next != nullptr ? next->spaceBefore : 0);
    }
  }
  rtf += "}\n";
  return rtf;
}

} // namespace KOVA::writers
