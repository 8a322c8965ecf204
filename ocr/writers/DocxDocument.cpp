// SPDX-License-Identifier: GPL-3.0-or-later
#include "ocr/writers/DocxDocument.h"

#include "ocr/engine/CKOVAError.h"
#include "ocr/writers/FlowingText.h"
#include "ocr/writers/Utf8.h"

#include <zip.h>

#include <cstdint>
#include <memory>
#include <variant>
#include <vector>

namespace KOVA::writers {
namespace {

constexpr const char* kXmlHeader =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
constexpr const char* kMainNamespace =
    "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"";

// A part's type is looked up by its path here, or else by its extension. A part added to
// DocxDocument therefore needs an Override unless the plain XML default suits it.
constexpr const char* kContentTypes =
    "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
    "<Default Extension=\"rels\" "
    "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
    "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
    "<Override PartName=\"/word/document.xml\" ContentType=\"application/"
    "vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/>"
    "<Override PartName=\"/word/styles.xml\" ContentType=\"application/"
    "vnd.openxmlformats-officedocument.wordprocessingml.styles+xml\"/>"
    "<Override PartName=\"/docProps/app.xml\" ContentType=\"application/"
    "vnd.openxmlformats-officedocument.extended-properties+xml\"/>"
    "</Types>";

constexpr const char* kPackageRelationships =
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
    "relationships/officeDocument\" Target=\"word/document.xml\"/>"
    "<Relationship Id=\"rId2\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
    "relationships/extended-properties\" Target=\"docProps/app.xml\"/>"
    "</Relationships>";

// Targets resolve against the folder of the part they belong to, so "styles.xml" means
// word/styles.xml. The ids need to be unique only within one relationships part.
constexpr const char* kDocumentRelationships =
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
    "relationships/styles\" Target=\"styles.xml\"/>"
    "</Relationships>";

constexpr const char* kApplication =
    "<Properties "
    "xmlns=\"http://schemas.openxmlformats.org/officeDocument/2006/extended-properties\">"
    "<Application>Tessavo</Application></Properties>";

// Defaults for whatever a run or paragraph leaves unset. Sizes are in half points and spacing in
// twentieths of a point, so 24 is 12 points and 120 leaves 6 points after a paragraph.
std::string Styles() {
  return std::string(kXmlHeader) + "<w:styles " + kMainNamespace +
         "><w:docDefaults><w:rPrDefault><w:rPr>"
         "<w:rFonts w:ascii=\"Times New Roman\" w:hAnsi=\"Times New Roman\" "
         "w:cs=\"Times New Roman\"/><w:sz w:val=\"24\"/><w:szCs w:val=\"24\"/>"
         "</w:rPr></w:rPrDefault><w:pPrDefault><w:pPr><w:spacing w:after=\"120\"/></w:pPr>"
         "</w:pPrDefault></w:docDefaults>"
         "<w:style w:type=\"paragraph\" w:default=\"1\" w:styleId=\"Normal\">"
         "<w:name w:val=\"Normal\"/><w:qFormat/></w:style></w:styles>";
}

// A section's properties; `continuous` for one that goes on on the page of the one before (a
// passage in columns and the text after it), with the columns of `place`.
std::string SectionProperties(const PageGeometry& sheet, const FlowPlace& place = {},
                              bool continuous = false) {
  const auto attribute = [](const char* name, int value) {
    return std::string(" w:") + name + "=\"" + std::to_string(value) + '"';
  };
  std::string columns;
  if (place.columns > 1)
    columns = "<w:cols" + attribute("num", place.columns) + attribute("space", place.gutter) +
              " w:equalWidth=\"1\"/>";
  // The columns of a right-to-left passage stand from the right: its first is the rightmost.
  if (place.columns > 1 && place.rightToLeft) columns += "<w:bidi/>";
  return std::string("<w:sectPr>") + (continuous ? "<w:type w:val=\"continuous\"/>" : "") +
         "<w:pgSz" + attribute("w", sheet.width) + attribute("h", sheet.height) +
         (sheet.width > sheet.height ? " w:orient=\"landscape\"" : "") + "/><w:pgMar" +
         attribute("top", sheet.marginTop) + attribute("right", sheet.marginRight) +
         attribute("bottom", sheet.marginBottom) + attribute("left", sheet.marginLeft) +
         " w:header=\"0\" w:footer=\"0\" w:gutter=\"0\"/>" + columns + "</w:sectPr>";
}

const char* Justification(Alignment alignment) {
  switch (alignment) {
  case Alignment::Centre:
    return "center";
  case Alignment::Right:
    return "right";
  case Alignment::Justified:
    return "both";
  case Alignment::Left:
    break;
  }
  return "left";
}

std::string Hex(std::uint32_t colour) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string hex;
  for (int shift = 20; shift >= 0; shift -= 4) hex += kDigits[(colour >> shift) & 0xFU];
  return hex;
}

// One run of text, a line break or a tab, in its type.
std::string Run(const FlowRun& run, int halfPoints, bool rightToLeft) {
  const std::string size = std::to_string(halfPoints);
  std::string xml = "<w:r><w:rPr>";
  if (run.sansSerif)
    xml += "<w:rFonts w:ascii=\"Arial\" w:hAnsi=\"Arial\" w:cs=\"Arial\"/>";
  if (run.bold) xml += "<w:b/><w:bCs/>";
  if (run.italic) xml += "<w:i/><w:iCs/>";
  if (run.colour != 0) xml += "<w:color w:val=\"" + Hex(run.colour) + "\"/>";
  xml += "<w:sz w:val=\"" + size + "\"/><w:szCs w:val=\"" + size + "\"/>" +
         (rightToLeft ? "<w:rtl/>" : "") + "</w:rPr>";
  switch (run.kind) {
  case FlowRun::Kind::LineBreak:
    xml += "<w:br/>";
    break;
  case FlowRun::Kind::Tab:
    xml += "<w:tab/>";
    break;
  case FlowRun::Kind::Text:
    xml += "<w:t xml:space=\"preserve\">" + XmlText(run.text) + "</w:t>";
    break;
  }
  return xml + "</w:r>";
}

std::string Runs(const std::vector<FlowRun>& runs, int halfPoints, bool rightToLeft) {
  std::string xml;
  for (const FlowRun& run : runs) xml += Run(run, halfPoints, rightToLeft);
  return xml;
}

std::string Attribute(const char* name, int value) {
  return std::string(" w:") + name + "=\"" + std::to_string(value) + '"';
}

// A table with a light single border, its columns as wide as on the page and its rows at least
// as high. Every cell holds a paragraph, as Word demands, empty for an empty cell, aligned as its
// column is on the page.
std::string Table(const FlowTable& table) {
  std::string xml = "<w:tbl><w:tblPr><w:tblW w:w=\"0\" w:type=\"auto\"/><w:tblBorders>";
  for (const char* side : {"top", "left", "bottom", "right", "insideH", "insideV"})
    xml += std::string("<w:") + side + " w:val=\"single\" w:sz=\"4\" w:space=\"0\" " +
           "w:color=\"auto\"/>";
  // Word sets a table's indent to the first cell's text, a cell margin right of its edge.
  xml += "</w:tblBorders><w:tblLayout w:type=\"fixed\"/><w:tblInd" +
         Attribute("w", table.indent + 108) + " w:type=\"dxa\"/></w:tblPr><w:tblGrid>";
  for (const int width : table.columnWidths)
    xml += "<w:gridCol w:w=\"" + std::to_string(width) + "\"/>";
  xml += "</w:tblGrid>";
  for (size_t r = 0; r < table.rows.size(); ++r) {
    const std::vector<std::string>& row = table.rows[r];
    xml += "<w:tr>";
    if (table.rowHeight > 0)
      xml += "<w:trPr><w:trHeight" + Attribute("val", table.rowHeight) +
             " w:hRule=\"atLeast\"/></w:trPr>";
    for (size_t c = 0; c < row.size(); ++c) {
      const Alignment alignment =
          c < table.columnAlignments.size() ? table.columnAlignments[c] : Alignment::Left;
      xml += "<w:tc><w:tcPr><w:tcW w:w=\"" + std::to_string(table.columnWidths[c]) +
             "\" w:type=\"dxa\"/><w:vAlign w:val=\"center\"/></w:tcPr><w:p><w:pPr>"
             "<w:spacing w:after=\"0\"/><w:jc w:val=\"" +
             Justification(alignment) + "\"/></w:pPr>";
      if (r < table.cells.size() && c < table.cells[r].size() && !table.cells[r][c].empty())
        xml += Runs(table.cells[r][c], table.halfPoints, false);
      else if (!row[c].empty())
        xml += Run(FlowRun{FlowRun::Kind::Text, row[c]}, table.halfPoints, false);
      xml += "</w:p></w:tc>";
    }
    xml += "</w:tr>";
  }
  return xml + "</w:tbl>";
}

// One paragraph; `section` closes a page that is not the last one. `spaceAfter` is the space
// above a table that follows (tables have none of their own).
std::string Paragraph(const FlowParagraph* paragraph, const std::string& section,
                      int spaceAfter = 0, bool newColumn = false) {
  std::string xml = "<w:p><w:pPr>";
  if (paragraph != nullptr) {
    if (paragraph->rightTab > 0)
      xml += "<w:tabs><w:tab w:val=\"right\"" + Attribute("pos", paragraph->rightTab) +
             "/></w:tabs>";
    if (paragraph->rightToLeft) xml += "<w:bidi/>";
    xml += "<w:spacing" + Attribute("before", paragraph->spaceBefore) +
           Attribute("after", spaceAfter);
    if (paragraph->lineSpacing > 0)
      xml += Attribute("line", paragraph->lineSpacing) + " w:lineRule=\"exact\"";
    xml += "/>";
    if (paragraph->leftIndent > 0 || paragraph->rightIndent > 0)
      xml += "<w:ind" + Attribute("left", paragraph->leftIndent) +
             Attribute("right", paragraph->rightIndent) + "/>";
    if (paragraph->alignment != Alignment::Left)
      xml += std::string("<w:jc w:val=\"") + Justification(paragraph->alignment) + "\"/>";
  }
  xml += section + "</w:pPr>";
  if (newColumn) xml += "<w:r><w:br w:type=\"column\"/></w:r>";
  if (paragraph != nullptr) {
    if (!paragraph->runs.empty())
      xml += Runs(paragraph->runs, paragraph->halfPoints, paragraph->rightToLeft);
    else if (!paragraph->text.empty())
      xml += Run(FlowRun{FlowRun::Kind::Text, paragraph->text}, paragraph->halfPoints,
                 paragraph->rightToLeft);
  }
  return xml + "</w:p>";
}

const FlowPlace& PlaceOf(const FlowItem& item) {
  return std::visit([](const auto& it) -> const FlowPlace& { return it.place; }, item);
}

// A page's text across the width and its passages in columns are sections of their own, the
// first of the page beginning on a new page and the rest going on where the one before ends; a
// section's properties stand in its last paragraph, those of the document's last in the body.
std::string Document(std::span<const CPageLayout* const> pages) {
  std::string xml = std::string(kXmlHeader) + "<w:document " + kMainNamespace + "><w:body>";
  std::string bodySection = SectionProperties(PageGeometry{});
  for (size_t n = 0; n < pages.size(); ++n) {
    const std::vector<FlowItem> items = PageFlow(*pages[n]);
    const PageGeometry sheet = SheetOf(*pages[n]);
    const bool lastPage = n + 1 == pages.size();
    bool firstSection = true;
    for (size_t i = 0; i < items.size(); ++i) {
      const FlowPlace& place = PlaceOf(items[i]);
      const bool last = i + 1 == items.size();
      const bool sectionEnds = last || !place.SamePassage(PlaceOf(items[i + 1]));
      const bool newColumn = i > 0 && place.passage != 0 &&
                             place.SamePassage(PlaceOf(items[i - 1])) &&
                             place.column != PlaceOf(items[i - 1]).column;
      std::string section;
      if (sectionEnds) {
        const std::string properties = SectionProperties(sheet, place, !firstSection);
        if (last && lastPage)
          bodySection = properties;
        else
          section = properties;
        firstSection = false;
      }
      if (const auto* table = std::get_if<FlowTable>(&items[i])) {
        // A column break stands in a paragraph of its own before a table.
        if (newColumn) xml += Paragraph(nullptr, {}, 0, true);
        xml += Table(*table);
        // A section's end is a paragraph that carries its properties; and a paragraph follows
        // a table at the end of the document, as Word writes it.
        if (sectionEnds && (!section.empty() || last)) xml += Paragraph(nullptr, section);
      } else {
        const auto* next = last ? nullptr : std::get_if<FlowTable>(&items[i + 1]);
        xml += Paragraph(&std::get<FlowParagraph>(items[i]), section,
                         next != nullptr ? next->spaceBefore : 0, newColumn);
      }
    }
    if (items.empty()) {
      if (lastPage)
        xml += Paragraph(nullptr, {});
      else
        xml += Paragraph(nullptr, SectionProperties(sheet));
    }
    if (lastPage && items.empty()) bodySection = SectionProperties(sheet);
  }
  if (pages.empty()) xml += Paragraph(nullptr, {});
  return xml + bodySection + "</w:body></w:document>";
}

// Ties zip_error_fini to scope, so the error's message is released on the throwing paths too.
// Copying is barred because two copies would release the same message.
struct ZipError {
  ZipError() { zip_error_init(&error); }
  ~ZipError() { zip_error_fini(&error); }
  ZipError(const ZipError&) = delete;
  ZipError& operator=(const ZipError&) = delete;
  zip_error_t error;
};

[[noreturn]] void ThrowZip(const char* what, const char* detail) {
  throw CKOVAError(CKOVAError::Kind::EngineFailure,
                   std::string("the document could not be packed: ") + what + " (" +
                       (detail != nullptr ? detail : "unknown error") + ")");
}

struct SourceFree {
  void operator()(zip_source_t* source) const { zip_source_free(source); }
};
using Source = std::unique_ptr<zip_source_t, SourceFree>;

// Zips the parts, in order, in memory.
std::string Zip(const std::vector<std::pair<const char*, std::string>>& parts) {
  ZipError error;
  Source buffer(zip_source_buffer_create(nullptr, 0, 0, &error.error));
  if (!buffer) ThrowZip("no buffer", zip_error_strerror(&error.error));
  // On failure libzip does not take the source over, so `buffer` still frees it.
  zip_t* archive = zip_open_from_source(buffer.get(), ZIP_TRUNCATE, &error.error);
  if (archive == nullptr) ThrowZip("cannot start the package", zip_error_strerror(&error.error));
  // The archive owns the buffer from here; keep it for reading the result.
  zip_source_keep(buffer.get());
  for (const auto& [name, content] : parts) {
    // The final 0 leaves the bytes with the caller, and libzip reads them only in zip_close.
    // `parts` must stay alive and unchanged until then.
    zip_source_t* part = zip_source_buffer(archive, content.data(), content.size(), 0);
    if (part == nullptr || zip_file_add(archive, name, part, ZIP_FL_ENC_UTF_8) < 0) {
      // Copied because the message belongs to the archive, which is discarded before the throw.
      // The part is freed by hand since a failed zip_file_add does not take it over.
      const std::string detail = zip_strerror(archive);
      if (part != nullptr) zip_source_free(part);
      zip_discard(archive);
      ThrowZip(name, detail.c_str());
    }
  }
  // The package is actually compressed and written here. A failed close leaves the archive open,
  // hence the discard.
  if (zip_close(archive) != 0) {
    const std::string detail = zip_strerror(archive);
    zip_discard(archive);
    ThrowZip("cannot finish the package", detail.c_str());
  }

  if (zip_source_open(buffer.get()) != 0)
    ThrowZip("cannot read the package", zip_error_strerror(zip_source_error(buffer.get())));
  std::string bytes;
  char chunk[64 * 1024];
  for (;;) {
    const zip_int64_t read = zip_source_read(buffer.get(), chunk, sizeof chunk);
    if (read < 0) {
      zip_source_close(buffer.get());
      ThrowZip("cannot read the package", zip_error_strerror(zip_source_error(buffer.get())));
    }
    if (read == 0) break;
    bytes.append(chunk, static_cast<size_t>(read));
  }
  zip_source_close(buffer.get());
  return bytes;
}

} // namespace

std::string XmlText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  // Each character is escaped once in a single pass, so an ampersand produced by an escape is not
  // escaped again: a<b&c becomes a&lt;b&amp;c. Apostrophes pass through, so attribute values must
  // be held in double quotes.
  for (const char32_t c : DocumentCharacters(text)) {
    switch (c) {
    case U'&':
      out += "&amp;";
      break;
    case U'<':
      out += "&lt;";
      break;
    case U'>':
      out += "&gt;";
      break;
    case U'"':
      out += "&quot;";
      break;
    default:
      AppendUtf8(out, c);
    }
  }
  return out;
}

std::string DocxDocument(std::span<const CPageLayout* const> pages) {
  return Zip({
      {"[Content_Types].xml", std::string(kXmlHeader) + kContentTypes},
      {"_rels/.rels", std::string(kXmlHeader) + kPackageRelationships},
      {"word/document.xml", Document(pages)},
      {"word/_rels/document.xml.rels", std::string(kXmlHeader) + kDocumentRelationships},
      {"word/styles.xml", Styles()},
      {"docProps/app.xml", std::string(kXmlHeader) + kApplication},
  });
}

} // namespace KOVA::writers
