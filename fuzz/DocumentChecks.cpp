// SPDX-License-Identifier: GPL-3.0-or-later
#include "fuzz/DocumentChecks.h"

#include <expat.h>
#include <zip.h>

#include <algorithm>
#include <charconv>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace tessavo::fuzz {
namespace {

constexpr std::string_view kWordNamespace =
    "http://schemas.openxmlformats.org/wordprocessingml/2006/main";
// Expat puts this between namespace and local name. XML 1.0 does not allow the character in a
// document, so the joined name has only one reading.
constexpr char kNamespaceSeparator = '\x01';

// The next code point of strict UTF-8 at `at`, or nothing where the bytes are not UTF-8.
std::optional<char32_t> NextCodePoint(std::string_view text, std::size_t& at) {
  const auto byte = [&](std::size_t n) { return static_cast<unsigned char>(text[n]); };
  // Read unchecked, so `at` must be below the text's size. `at` moves only on success; after a
  // failure it still marks the start of the bad sequence.
  const unsigned char lead = byte(at);
  std::size_t length = 0;
  char32_t value = 0;
  char32_t smallest = 0;
  if (lead < 0x80) {
    ++at;
    return lead;
  }
  // The lead byte's top bits give the length, and `smallest` is the lowest value that needs that
  // many bytes. A stray continuation byte (10xxxxxx) or a lead from 0xF8 up matches no case.
  if ((lead & 0xE0) == 0xC0) {
    length = 2, value = lead & 0x1Fu, smallest = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, value = lead & 0x0Fu, smallest = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, value = lead & 0x07u, smallest = 0x10000;
  } else {
    return std::nullopt;
  }
  if (at + length > text.size()) return std::nullopt;
  for (std::size_t n = 1; n < length; ++n) {
    if ((byte(at + n) & 0xC0) != 0x80) return std::nullopt;
    // Each continuation byte adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC.
    value = (value << 6) | (byte(at + n) & 0x3Fu);
  }
  // Refuses overlong forms (C0 80 gives 0, below 0x80), values past the last code point (F4 90 80
  // 80 gives 0x110000) and UTF-16 surrogates.
  if (value < smallest || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
    return std::nullopt;
  at += length;
  return value;
}

// Whether a control word takes a value, and its range.
struct WordRule {
  // The defaults describe a word without a value: CheckRtf leaves the value at 0 when there are no
  // digits, which fits the range 0 to 0.
  bool valued = false;
  long lowest = 0;
  long highest = 0;
};

// Pages are 1 to 22 inches a side, margins at most an inch, sizes 1 to 1638 points.
const std::map<std::string, WordRule, std::less<>>& RtfWords() {
  constexpr WordRule kPlain{};
  constexpr WordRule kZero{true, 0, 0};
  constexpr WordRule kSide{true, 1440, 31680};
  constexpr WordRule kMargin{true, 0, 1440};
  // A length within the sheet: an indent, a tab stop.
  constexpr WordRule kLength{true, 0, 31680};
  static const std::map<std::string, WordRule, std::less<>> kWords = {
      {"rtf", {true, 1, 1}},
      {"ansi", kPlain},
      {"ansicpg", {true, 1252, 1252}},
      {"deff", kZero},
      {"uc", {true, 1, 1}},
      {"fonttbl", kPlain},
      // The serif face and the sans-serif one.
      {"f", {true, 0, 1}},
      {"froman", kPlain},
      {"fswiss", kPlain},
      {"colortbl", kPlain},
      {"red", {true, 0, 255}},
      {"green", {true, 0, 255}},
      {"blue", {true, 0, 255}},
      {"fcharset", kZero},
      {"generator", kPlain},
      {"paperw", kSide},
      {"paperh", kSide},
      {"margl", kMargin},
      {"margr", kMargin},
      {"margt", kMargin},
      {"margb", kMargin},
      {"sect", kPlain},
      {"sectd", kPlain},
      {"sbkpage", kPlain},
      // A passage in columns goes on on the page of the section before.
      {"sbknone", kPlain},
      {"cols", {true, 2, 64}},
      {"colsx", {true, 0, 31680}},
      // A right-to-left passage's columns from the right.
      {"rtlsect", kPlain},
      {"column", kPlain},
      {"pgwsxn", kSide},
      {"pghsxn", kSide},
      {"marglsxn", kMargin},
      {"margrsxn", kMargin},
      {"margtsxn", kMargin},
      {"margbsxn", kMargin},
      {"pard", kPlain},
      {"plain", kPlain},
      {"par", kPlain},
      // Space before a paragraph at most an inch, after it (above a table) as much; exact line
      // spacing (negative) up to a page.
      {"sb", {true, 0, 1440}},
      {"sa", {true, 0, 1440}},
      {"sl", {true, -31680, -1}},
      {"slmult", kZero},
      {"li", kLength},
      {"ri", kLength},
      {"tqr", kPlain},
      {"tx", kLength},
      {"ql", kPlain},
      {"qc", kPlain},
      {"qr", kPlain},
      {"qj", kPlain},
      {"line", kPlain},
      {"b", kPlain},
      {"i", kPlain},
      {"cf", {true, 1, 65535}},
      {"rtlpar", kPlain},
      {"ltrpar", kPlain},
      {"fs", {true, 2, 3276}},
      {"tab", kPlain},
      {"trowd", kPlain},
      {"trgaph", {true, 108, 108}},
      // A row may start left of the margin by its cells' gap.
      {"trleft", {true, -31680, 31680}},
      {"trrh", {true, 1, 31680}},
      {"clvertalc", kPlain},
      {"clbrdrt", kPlain},
      {"clbrdrl", kPlain},
      {"clbrdrb", kPlain},
      {"clbrdrr", kPlain},
      {"brdrs", kPlain},
      {"brdrw", {true, 10, 10}},
      // Right edges of cells, from the left margin: a table set where the page has it may begin
      // left of the margin; the columns fit the sheet's text width, each at least a twip.
      {"cellx", {true, -31680, 2 * 31680}},
      {"intbl", kPlain},
      {"cell", kPlain},
      {"row", kPlain},
      {"u", {true, -32768, 32767}},
  };
  return kWords;
}

bool IsLetter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// One instance serves all the XML parts of a package, so the count is a total over them.
struct XmlState {
  std::size_t sections = 0;
};

// Sections count as pages unless their type goes on on the page before (a passage in columns).
void XMLCALL StartElement(void* data, const XML_Char* name, const XML_Char** attributes) {
  const std::string_view qualified(name);
  const std::string word = std::string(kWordNamespace) + kNamespaceSeparator;
  auto& state = *static_cast<XmlState*>(data);
  if (qualified == word + "sectPr") ++state.sections;
  if (qualified != word + "type" || attributes == nullptr) return;
  for (const XML_Char** attribute = attributes; *attribute != nullptr; attribute += 2)
    if (std::string_view(attribute[0]) == word + "val" &&
        std::string_view(attribute[1]) == "continuous" && state.sections > 0)
      --state.sections;
}

// Parses `xml` as a whole document; an empty string when it is well-formed.
std::string CheckXml(std::string_view xml, XmlState& state) {
  // The namespace-aware parser also reports a prefix that was never declared as an error. The
  // deleter frees it on every return.
  std::unique_ptr<XML_ParserStruct, void (*)(XML_Parser)> parser(
      XML_ParserCreateNS(nullptr, kNamespaceSeparator), XML_ParserFree);
  if (!parser) return "no memory for the XML parser";
  XML_SetUserData(parser.get(), &state);
  XML_SetStartElementHandler(parser.get(), StartElement);
  // Parts are far below 2 GiB; feed them whole.
  if (XML_Parse(parser.get(), xml.data(), static_cast<int>(xml.size()), XML_TRUE) ==
      XML_STATUS_ERROR)
    return std::string(XML_ErrorString(XML_GetErrorCode(parser.get()))) + " at line " +
           std::to_string(XML_GetCurrentLineNumber(parser.get())) + ", column " +
           std::to_string(XML_GetCurrentColumnNumber(parser.get()));
  return {};
}

struct ZipClose {
  // Discarding closes the archive without writing anything back.
  void operator()(zip_t* archive) const { zip_discard(archive); }
};

// Takes ownership of `opened`. `sections` is filled in only at the very end, once every check has
// passed.
PackageReport CheckArchive(zip_t* opened, std::string_view required) {
  std::unique_ptr<zip_t, ZipClose> archive(opened);
  PackageReport report;
  std::set<std::string, std::less<>> names;
  XmlState state;
  const zip_int64_t entries = zip_get_num_entries(archive.get(), 0);
  for (zip_int64_t n = 0; n < entries; ++n) {
    const auto index = static_cast<zip_uint64_t>(n);
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat_index(archive.get(), index, 0, &stat) != 0 || stat.name == nullptr) {
      report.error = "part " + std::to_string(n) + " has no entry";
      return report;
    }
    const std::string name = stat.name;
    names.insert(name);
    zip_file_t* part = zip_fopen_index(archive.get(), index, 0);
    if (part == nullptr) {
      report.error = name + " cannot be opened: " + zip_strerror(archive.get());
      return report;
    }
    std::string content;
    char chunk[16 * 1024];
    zip_int64_t read = 0;
    // Parts that are not XML are read to their end too, so damaged data shows up as a read error.
    // Afterwards 0 means the end and a negative result a failure.
    while ((read = zip_fread(part, chunk, sizeof chunk)) > 0)
      content.append(chunk, static_cast<std::size_t>(read));
    // Copied before the part is closed, because the message belongs to the part's handle.
    const std::string readError = read < 0 ? zip_file_strerror(part) : "";
    zip_fclose(part);
    if (read < 0) {
      report.error = name + " cannot be read: " + readError;
      return report;
    }
    if ((stat.valid & ZIP_STAT_SIZE) != 0 && stat.size != content.size()) {
      report.error = name + " is shorter than its entry says";
      return report;
    }
    const bool xml = name.ends_with(".xml") || name.ends_with(".rels");
    if (xml) {
      const std::string error = CheckXml(content, state);
      if (!error.empty()) {
        report.error = name + " is not well-formed XML: " + error;
        return report;
      }
    }
  }
  // `required` is a list separated by spaces: for "a.xml b.xml" the names start at 0 and 6, and
  // the loop ends at 12, past the size of 11. Doubled spaces give empty names, which are skipped;
  // an empty list requires nothing.
  for (std::size_t at = 0; at < required.size();) {
    std::size_t end = required.find(' ', at);
    if (end == std::string_view::npos) end = required.size();
    const std::string_view name = required.substr(at, end - at);
    if (!name.empty() && !names.contains(name)) {
      report.error = "the package lacks " + std::string(name);
      return report;
    }
    at = end + 1;
  }
  report.sections = state.sections;
  return report;
}

} // namespace

// Form feeds stand between pages, so three pages need exactly two, and an empty text passes as one
// page.
std::string CheckPlainText(std::string_view text, std::size_t pages) {
  std::size_t formFeeds = 0;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t where = at;
    const std::optional<char32_t> c = NextCodePoint(text, at);
    if (!c) return "the bytes at " + std::to_string(where) + " are not UTF-8";
    if (*c == U'\f') ++formFeeds;
    // Tab, newline and form feed are the only controls let through; a carriage return is refused,
    // as are DEL and the C1 range.
    const bool control =
        (*c < 0x20 && *c != U'\t' && *c != U'\n' && *c != U'\f') || (*c >= 0x7F && *c <= 0x9F);
    if (control || *c == 0xFFFE || *c == 0xFFFF)
      return "the character at " + std::to_string(where) + " is U+" +
             std::to_string(static_cast<unsigned long>(*c)) + " (decimal)";
  }
  if (formFeeds + 1 != pages)
    return std::to_string(formFeeds) + " page ends for " + std::to_string(pages) + " pages";
  return {};
}

std::string CheckHtml(std::string_view html, std::size_t pages) {
  for (std::size_t at = 0; at < html.size();) {
    const std::size_t where = at;
    const std::optional<char32_t> c = NextCodePoint(html, at);
    if (!c) return "the bytes at " + std::to_string(where) + " are not UTF-8";
    const bool control = (*c < 0x20 && *c != U'\t' && *c != U'\n') || (*c >= 0x7F && *c <= 0x9F);
    if (control || *c == 0xFFFE || *c == 0xFFFF)
      return "the character at " + std::to_string(where) + " is U+" +
             std::to_string(static_cast<unsigned long>(*c)) + " (decimal)";
  }
  constexpr std::string_view kStart = "<!DOCTYPE html>\n";
  if (!html.starts_with(kStart)) return "it does not begin with <!DOCTYPE html>";
  static const std::set<std::string_view> kElements = {
      "html", "head", "meta", "body", "p", "table", "colgroup", "col", "tr", "td", "div",
      // Runs of bold, italic, colour or another face, and the page's own line breaks.
      "span", "b", "i", "br"};
  static const std::set<std::string_view> kVoid = {"meta", "col", "br"};
  static const std::set<std::string_view> kReferences = {"&amp;", "&lt;", "&gt;", "&quot;",
                                                         "&#39;"};
  std::vector<std::string_view> open;
  std::size_t breaks = 0;
  for (std::size_t at = kStart.size(); at < html.size();) {
    const char c = html[at];
    if (c == '>') return "a > outside a tag at " + std::to_string(at);
    if (c == '&') {
      const std::size_t end = html.find(';', at);
      if (end == std::string_view::npos || !kReferences.contains(html.substr(at, end + 1 - at)))
        return "an & that starts no reference at " + std::to_string(at);
      at = end + 1;
      continue;
    }
    if (c != '<') {
      if (open.empty() && c != '\n') return "text outside the document at " + std::to_string(at);
      ++at;
      continue;
    }
    // A tag: its name, then attributes whose values are quoted.
    const bool closing = at + 1 < html.size() && html[at + 1] == '/';
    std::size_t end = at + (closing ? 2 : 1);
    const std::size_t nameStart = end;
    while (end < html.size() && html[end] >= 'a' && html[end] <= 'z') ++end;
    const std::string_view name = html.substr(nameStart, end - nameStart);
    if (!kElements.contains(name))
      return "a tag <" + std::string(name) + "> at " + std::to_string(at);
    bool quoted = false;
    for (; end < html.size() && (quoted || html[end] != '>'); ++end) {
      if (html[end] == '"') {
        quoted = !quoted;
      } else if (quoted && (html[end] == '<' || html[end] == '>')) {
        return "a < or > in an attribute value at " + std::to_string(end);
      } else if (!quoted && html[end] == '<') {
        return "a < inside a tag at " + std::to_string(end);
      }
    }
    if (end >= html.size()) return "a tag that does not end, at " + std::to_string(at);
    const std::string_view tag = html.substr(at, end + 1 - at);
    if (closing) {
      if (open.empty() || open.back() != name)
        return "</" + std::string(name) + "> closes what it did not open at " + std::to_string(at);
      open.pop_back();
    } else {
      if (name == "div" && tag.find("page-break-before:always") != std::string_view::npos) ++breaks;
      if (!kVoid.contains(name)) open.push_back(name);
    }
    at = end + 1;
    if (open.empty() && !html.substr(at).empty() && html.substr(at) != "\n")
      return "text after the document at " + std::to_string(at);
  }
  if (!open.empty()) return "<" + std::string(open.back()) + "> is never closed";
  if (breaks + 1 != pages)
    return std::to_string(breaks) + " page breaks for " + std::to_string(pages) + " pages";
  return {};
}

std::string CheckRtf(std::string_view rtf, std::size_t pages) {
  for (std::size_t n = 0; n < rtf.size(); ++n) {
    const char c = rtf[n];
    if (c != '\n' && (c < 0x20 || c > 0x7E))
      return "byte " + std::to_string(static_cast<unsigned char>(c)) + " at " + std::to_string(n);
  }
  if (!rtf.starts_with("{\\rtf1")) return "it does not begin with {\\rtf1";
  int depth = 0;
  std::size_t sections = 0;
  bool groupStart = false;
  std::size_t at = 0;
  while (at < rtf.size()) {
    const char c = rtf[at];
    if (depth == 0 && at > 0) {
      if (rtf.substr(at) != "\n") return "text after the document's group at " + std::to_string(at);
      break;
    }
    if (c == '{') {
      ++depth;
      groupStart = true;
      ++at;
      continue;
    }
    if (c == '}') {
      --depth;
      groupStart = false;
      ++at;
      continue;
    }
    const bool startsGroup = groupStart;
    groupStart = false;
    if (c != '\\') {
      ++at;
      continue;
    }
    if (at + 1 >= rtf.size()) return "a backslash ends the document";
    const char next = rtf[at + 1];
    if (!IsLetter(next)) {
      if (next != '\\' && next != '{' && next != '}' && !(next == '*' && startsGroup))
        return std::string("control symbol \\") + next + " at " + std::to_string(at);
      at += 2;
      continue;
    }
    std::size_t end = at + 1;
    while (end < rtf.size() && IsLetter(rtf[end])) ++end;
    const std::string_view word = rtf.substr(at + 1, end - at - 1);
    const auto rule = RtfWords().find(word);
    if (rule == RtfWords().end())
      return "control word \\" + std::string(word) + " at " + std::to_string(at);
    std::size_t digits = end;
    if (digits < rtf.size() && rtf[digits] == '-') ++digits;
    while (digits < rtf.size() && rtf[digits] >= '0' && rtf[digits] <= '9') ++digits;
    long value = 0;
    if (digits > end) {
      const auto [stop, error] = std::from_chars(rtf.data() + end, rtf.data() + digits, value);
      if (error != std::errc() || stop != rtf.data() + digits)
        return "the value of \\" + std::string(word) + " at " + std::to_string(at);
    }
    const WordRule& wanted = rule->second;
    if (wanted.valued != (digits > end) || value < wanted.lowest || value > wanted.highest)
      return "\\" + std::string(rtf.substr(at + 1, digits - at - 1)) + " at " + std::to_string(at);
    if (word == "sbkpage") ++sections;
    at = digits;
    if (at < rtf.size() && rtf[at] == ' ') ++at;
    if (word == "u") {
      // \uc1: one fallback character, which readers skip.
      if (at >= rtf.size() || rtf[at] == '\\' || rtf[at] == '{' || rtf[at] == '}' ||
          rtf[at] == '\n')
        return "\\u without its fallback character at " + std::to_string(at);
      ++at;
    }
  }
  if (depth != 0) return "the groups do not close";
  // Each page begins a section of its own; passages in columns add sections that go on on it.
  if (sections != pages)
    return std::to_string(sections) + " sections beginning a page for " + std::to_string(pages) +
           " pages";
  return {};
}

PackageReport CheckPackage(std::string_view bytes, std::string_view required) {
  zip_error_t error;
  zip_error_init(&error);
  // The 0 leaves the buffer with the caller: libzip reads `bytes` in place, and the archive is
  // gone before this function returns.
  zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
  zip_t* archive = nullptr;
  if (source != nullptr) {
    archive = zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error);
    // A successful open takes over the source; after a failed one it is still ours to free.
    if (archive == nullptr) zip_source_free(source);
  }
  if (archive == nullptr) {
    PackageReport report;
    // The message is copied into the report before the error object that holds it is released.
    report.error = std::string("not a zip archive: ") + zip_error_strerror(&error);
    zip_error_fini(&error);
    return report;
  }
  zip_error_fini(&error);
  return CheckArchive(archive, required);
}

PackageReport CheckPackageFile(const std::filesystem::path& file, std::string_view required) {
  int error = 0;
  zip_t* archive = zip_open(file.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &error);
  if (archive == nullptr) {
    PackageReport report;
    report.error = "not a zip archive (libzip error " + std::to_string(error) + ")";
    return report;
  }
  return CheckArchive(archive, required);
}

} // namespace tessavo::fuzz
