// SPDX-License-Identifier: GPL-3.0-or-later
#include "ocr/writers/PdfTextLayer.h"

#include "ocr/engine/PageLayout.h"
#include "ocr/writers/MixedRaster.h"
#include "ocr/writers/PdfArchive.h"
#include "ocr/writers/Utf8.h"

#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace KOVA::writers {
namespace {

// The renderer's invisible font has glyphs half an em wide: a run of n code units at size s and
// horizontal scale z (percent) is n * s * z / 200 points long.
constexpr double kGlyphWidth = 0.5;
// Neighbouring words closer than this part of the font size belong to one run of text.
constexpr double kJoinGap = 0.5;
constexpr std::string_view kSpace = "0020";
// A page's text layer is a few hundred kilobytes at most; anything larger is not the renderer's.
constexpr size_t kMaxContent = size_t{64} << 20;

struct Op {
  std::vector<std::string> operands;
  std::string name;
};

bool IsOperatorToken(std::string_view token) {
  const char c = token.front();
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '\'' || c == '"';
}

std::vector<Op> ParseOps(std::string_view content) {
  std::vector<Op> ops;
  Op op;
  size_t at = 0;
  while (at < content.size()) {
    while (at < content.size() && std::isspace(static_cast<unsigned char>(content[at]))) ++at;
    const size_t start = at;
    while (at < content.size() && !std::isspace(static_cast<unsigned char>(content[at]))) ++at;
    if (start == at) break;
    std::string token(content.substr(start, at - start));
    if (IsOperatorToken(token)) {
      op.name = std::move(token);
      ops.push_back(std::move(op));
      op = {};
    } else {
      op.operands.push_back(std::move(token));
    }
  }
  if (!op.operands.empty()) ops.push_back(std::move(op)); // operands without an operator
  return ops;
}

std::optional<double> Number(const std::string& text) {
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::string FormatNumber(double value) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.3f", value);
  std::string text(buffer);
  while (text.back() == '0') text.pop_back();
  if (text.back() == '.') text.pop_back();
  return text == "-0" ? "0" : text;
}

// UTF-16BE code units of a hex string of whole units.
std::vector<char16_t> Units(std::string_view hex) {
  std::vector<char16_t> units;
  for (size_t at = 0; at + 4 <= hex.size(); at += 4) {
    unsigned value = 0;
    std::from_chars(hex.data() + at, hex.data() + at + 4, value, 16);
    units.push_back(static_cast<char16_t>(value));
  }
  return units;
}

char32_t FirstCharacter(const std::vector<char16_t>& units) {
  if (units.empty()) return 0;
  if (units[0] >= 0xD800 && units[0] <= 0xDBFF && units.size() > 1)
    return 0x10000 + ((static_cast<char32_t>(units[0]) - 0xD800) << 10) + (units[1] - 0xDC00);
  return units[0];
}

char32_t LastCharacter(const std::vector<char16_t>& units, size_t end) {
  if (end == 0) return 0;
  const char16_t last = units[end - 1];
  if (last >= 0xDC00 && last <= 0xDFFF && end > 1)
    return 0x10000 + ((static_cast<char32_t>(units[end - 2]) - 0xD800) << 10) + (last - 0xDC00);
  return last;
}

// One word of a line: the operators before its scale (position, font), its scale and its text.
struct Word {
  std::vector<Op> prefix;
  double scale = 100;
  std::string hex; // upper- or lower-case hex digits, four per UTF-16 unit
  double size = 0; // font size in force
  // The move from the previous word's start when the prefix is that move alone.
  std::optional<double> step;
};

// The words of the operators between BT and ET, or nothing when the line is not written as the
// renderer writes it.
std::optional<std::vector<Word>> LineWords(const std::vector<Op>& ops) {
  std::vector<Word> words;
  Word word;
  std::optional<double> size;
  bool scaled = false;
  for (const Op& op : ops) {
    if (op.name == "TJ") {
      if (!scaled || !size || op.operands.size() != 3 || op.operands[0] != "[" ||
          op.operands[2] != "]")
        return std::nullopt;
      const std::string& text = op.operands[1];
      if (text.size() < 2 || text.front() != '<' || text.back() != '>' || (text.size() - 2) % 4)
        return std::nullopt;
      word.hex = text.substr(1, text.size() - 2);
      word.size = *size;
      const bool onlyMove = word.prefix.size() == 1 && word.prefix[0].name == "Td";
      if (onlyMove) {
        const std::optional<double> dx = Number(word.prefix[0].operands[0]);
        const std::optional<double> dy = Number(word.prefix[0].operands[1]);
        if (dx && dy && *dy == 0) word.step = *dx;
      }
      words.push_back(std::move(word));
      word = {};
      scaled = false;
      continue;
    }
    if (op.name == "Tz") {
      const std::optional<double> scale =
          op.operands.size() == 1 ? Number(op.operands[0]) : std::nullopt;
      if (!scale || *scale <= 0) return std::nullopt;
      word.scale = *scale;
      scaled = true;
      continue;
    }
    if (op.name == "Tf") {
      size = op.operands.size() == 2 ? Number(op.operands[1]) : std::nullopt;
      if (!size || *size <= 0) return std::nullopt;
    } else if (op.name == "Td") {
      if (op.operands.size() != 2) return std::nullopt;
    } else if (op.name != "Tm" && op.name != "Tr") {
      return std::nullopt;
    }
    word.prefix.push_back(op);
  }
  if (!word.prefix.empty() || scaled) return std::nullopt;
  return words;
}

double Width(const Word& word) {
  return static_cast<double>(word.hex.size() / 4) * word.size * kGlyphWidth * word.scale / 100;
}

// Whether `next` continues `run`, whose last word was `lastWidth` long, as one run of text.
bool Joins(const Word& run, double lastWidth, const Word& next) {
  if (!next.step || next.size != run.size) return false;
  const std::vector<char16_t> units = Units(run.hex);
  const std::vector<char16_t> nextUnits = Units(next.hex);
  if (units.size() < 2 || nextUnits.empty() || units.back() != 0x20) return false;
  if (!IsCjkCharacter(LastCharacter(units, units.size() - 1)) ||
      !IsCjkCharacter(FirstCharacter(nextUnits)))
    return false;
  return *next.step - lastWidth < kJoinGap * run.size;
}

// The line's words with neighbours joined; false, and the words as they were, when nothing was
// joined or a joined run cannot be followed by its next word's move.
bool JoinLine(std::vector<Word>& words) {
  std::vector<Word> joined;
  double lastWidth = 0; // of the last word taken, joined or not
  double carried = 0;   // the moves to the words joined away since the run's first word
  bool changed = false;
  for (const Word& word : words) {
    if (!joined.empty() && Joins(joined.back(), lastWidth, word)) {
      Word& run = joined.back();
      const double units = static_cast<double>(run.hex.size() / 4 - 1 + word.hex.size() / 4);
      // From the run's start to the end of this word.
      const double width = carried + *word.step + Width(word);
      run.hex.resize(run.hex.size() - kSpace.size());
      run.hex += word.hex;
      run.scale = width / (units * run.size * kGlyphWidth) * 100;
      carried += *word.step;
      lastWidth = Width(word);
      changed = true;
      continue;
    }
    Word next = word;
    if (carried != 0) {
      // The move to this word was measured from the last joined word's start, which is gone.
      bool moved = false;
      for (Op& op : next.prefix) {
        if (op.name == "Tm") break;
        if (op.name != "Td") continue;
        const std::optional<double> dx = Number(op.operands[0]);
        if (!dx) return false;
        op.operands[0] = FormatNumber(*dx + carried);
        moved = true;
        break;
      }
      const bool placed = moved || std::any_of(next.prefix.begin(), next.prefix.end(),
                                               [](const Op& op) { return op.name == "Tm"; });
      if (!placed) return false;
      if (next.step) next.step = *next.step + carried;
      carried = 0;
    }
    lastWidth = Width(next);
    joined.push_back(std::move(next));
  }
  if (changed) words = std::move(joined);
  return changed;
}

void Write(std::string& out, const Op& op) {
  for (const std::string& operand : op.operands) out += operand + ' ';
  out += op.name;
}

} // namespace

std::string JoinCjkWords(std::string_view content) {
  const std::vector<Op> ops = ParseOps(content);
  if (!ops.empty() && ops.back().name.empty()) return std::string(content);
  std::string out;
  bool changed = false;
  for (size_t at = 0; at < ops.size();) {
    if (ops[at].name != "BT") {
      Write(out, ops[at++]);
      out += '\n';
      continue;
    }
    size_t end = at + 1;
    while (end < ops.size() && ops[end].name != "ET") ++end;
    if (end == ops.size()) return std::string(content);
    const std::vector<Op> line(ops.begin() + static_cast<ptrdiff_t>(at) + 1,
                               ops.begin() + static_cast<ptrdiff_t>(end));
    out += "BT\n";
    std::optional<std::vector<Word>> words = LineWords(line);
    if (words && JoinLine(*words)) {
      changed = true;
      for (const Word& word : *words) {
        for (const Op& op : word.prefix) {
          Write(out, op);
          out += ' ';
        }
        out += FormatNumber(word.scale) + " Tz [ <" + word.hex + "> ] TJ ";
      }
    } else {
      for (const Op& op : line) {
        Write(out, op);
        out += ' ';
      }
    }
    out += "\nET\n";
    at = end + 1;
  }
  return changed ? out : std::string(content);
}

std::string MendWords(std::string_view content, std::span<const TextRun> mended) {
  if (mended.empty()) return std::string(content);
  std::vector<Op> ops = ParseOps(content);
  if (!ops.empty() && ops.back().name.empty()) return std::string(content);
  // The text line matrix: Tm sets it, Td moves it in its own space; a word starts at its origin.
  double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;
  bool changed = false;
  for (Op& op : ops) {
    if (op.name == "BT") {
      a = d = 1;
      b = c = e = f = 0;
    } else if (op.name == "Tm" && op.operands.size() == 6) {
      double* const values[] = {&a, &b, &c, &d, &e, &f};
      for (size_t n = 0; n < 6; ++n)
        if (const std::optional<double> value = Number(op.operands[n])) *values[n] = *value;
    } else if (op.name == "Td" && op.operands.size() == 2) {
      const std::optional<double> tx = Number(op.operands[0]);
      const std::optional<double> ty = Number(op.operands[1]);
      if (!tx || !ty) continue;
      const double x = *tx * a + *ty * c + e;
      const double y = *tx * b + *ty * d + f;
      e = x;
      f = y;
    } else if (op.name == "TJ" && op.operands.size() == 3) {
      std::string& text = op.operands[1];
      if (text.size() < 2 || text.front() != '<' || text.back() != '>') continue;
      const std::vector<char16_t> units = Units(std::string_view(text).substr(1, text.size() - 2));
      const bool spaced = units.size() == 2 && units[1] == 0x20;
      if (units.size() != (spaced ? 2U : 1U)) continue;
      const char16_t unit = units[0];
      if (unit != u'-' && unit != 0x2010 && unit != 0x2013 && unit != 0x2014) continue;
      for (const TextRun& run : mended) {
        // The renderer sets a word at its left edge on its line's baseline, which lies below a
        // middle dot by up to a line's height.
        const double slack = std::max(1.0, run.size / 4);
        if (e < run.left - slack || e > run.left + run.width + slack) continue;
        if (f < run.baseline - run.size - slack || f > run.baseline + slack) continue;
        text = std::string("<00B7") + (spaced ? "0020" : "") + ">";
        changed = true;
        break;
      }
    }
  }
  if (!changed) return std::string(content);
  std::string out;
  for (const Op& op : ops) {
    Write(out, op);
    out += '\n';
  }
  return out;
}

std::string AddTextRuns(std::string_view content, std::span<const TextRun> runs) {
  std::string out(content);
  for (const TextRun& run : runs) {
    std::string hex;
    size_t units = 0;
    for (const char32_t character : DocumentCharacters(run.text)) {
      char buffer[16];
      if (character > 0xFFFF) {
        const char32_t value = character - 0x10000;
        std::snprintf(buffer, sizeof buffer, "%04X%04X",
                      static_cast<unsigned>(0xD800 + (value >> 10)),
                      static_cast<unsigned>(0xDC00 + (value & 0x3FF)));
        units += 2;
      } else {
        std::snprintf(buffer, sizeof buffer, "%04X", static_cast<unsigned>(character));
        ++units;
      }
      hex += buffer;
    }
    if (units == 0 || !(run.size > 0) || !(run.width > 0)) continue;
    hex += kSpace;
    ++units;
    const double size = std::max(1.0, std::round(run.size));
    const double scale = 100.0 * run.width / (static_cast<double>(units) * size * kGlyphWidth);
    if (!out.empty() && out.back() != '\n') out += '\n';
    out += "BT\n3 Tr 1 0 0 1 " + FormatNumber(run.left) + ' ' + FormatNumber(run.baseline) +
           " Tm /f-0-0 " + FormatNumber(size) + " Tf " + FormatNumber(scale) + " Tz [ <" + hex +
           "> ] TJ \nET\n";
  }
  return out;
}

namespace {

std::optional<std::string> Inflate(std::string_view data) {
  z_stream stream{};
  if (inflateInit(&stream) != Z_OK) return std::nullopt;
  std::string out;
  char buffer[65536];
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  stream.avail_in = static_cast<uInt>(data.size());
  int status = Z_OK;
  while (status == Z_OK) {
    stream.next_out = reinterpret_cast<Bytef*>(buffer);
    stream.avail_out = sizeof buffer;
    status = inflate(&stream, Z_NO_FLUSH);
    out.append(buffer, sizeof buffer - stream.avail_out);
    if (out.size() > kMaxContent) status = Z_MEM_ERROR;
  }
  inflateEnd(&stream);
  if (status != Z_STREAM_END) return std::nullopt;
  return out;
}

std::string Deflate(const std::string& data) {
  uLongf size = compressBound(static_cast<uLong>(data.size()));
  std::string out(size, '\0');
  if (compress2(reinterpret_cast<Bytef*>(out.data()), &size,
                reinterpret_cast<const Bytef*>(data.data()), static_cast<uLong>(data.size()),
                Z_BEST_COMPRESSION) != Z_OK)
    throw std::runtime_error("the PDF's text could not be compressed");
  out.resize(size);
  return out;
}

// "N 0 obj\n" at `at`: N, and `at` moved past it.
std::optional<int> ObjectHeader(std::string_view pdf, size_t& at) {
  int number = 0;
  const auto [end, error] = std::from_chars(pdf.data() + at, pdf.data() + pdf.size(), number);
  if (error != std::errc() || number <= 0) return std::nullopt;
  const size_t after = static_cast<size_t>(end - pdf.data());
  if (pdf.substr(after, 7) != " 0 obj\n") return std::nullopt;
  at = after + 7;
  return number;
}

struct PdfObject {
  int number = 0;
  std::string body; // between "N 0 obj\n" and "endobj\n"
};

// Whether the object's body is a stream compressed as the renderer compresses page contents.
bool IsFlateStream(const std::string& body) {
  const size_t streamAt = body.find(">>\nstream\n");
  if (streamAt == std::string::npos) return false;
  const std::string_view dict(body.data(), streamAt);
  return dict.find("/Filter /FlateDecode") != std::string_view::npos &&
         dict.find("/Subtype") == std::string_view::npos;
}

// The object's body with its page content rewritten by `rewrite`; nothing when it is not a page
// content stream of the renderer's (the page's picture drawn, then its text) or nothing changed.
// `page` counts the page content streams seen.
template <class Rewrite>
std::optional<std::string> RewrittenStream(const std::string& body, size_t& page,
                                           const Rewrite& rewrite) {
  const size_t streamAt = body.find(">>\nstream\n");
  if (streamAt == std::string::npos) return std::nullopt;
  const std::string_view dict(body.data(), streamAt);
  if (dict.find("/Filter /FlateDecode") == std::string_view::npos ||
      dict.find("/Subtype") != std::string_view::npos)
    return std::nullopt;
  const size_t lengthAt = dict.find("/Length ");
  if (lengthAt == std::string_view::npos) return std::nullopt;
  size_t length = 0;
  const char* digits = dict.data() + lengthAt + 8;
  const auto [end, error] = std::from_chars(digits, dict.data() + dict.size(), length);
  if (error != std::errc()) return std::nullopt;
  const size_t dataAt = streamAt + 10;
  if (dataAt + length > body.size()) return std::nullopt;
  const std::optional<std::string> content = Inflate(std::string_view(body).substr(dataAt, length));
  if (!content || !content->starts_with("q ") || content->find(" Do Q\n") == std::string::npos)
    return std::nullopt;
  const std::string rewritten = rewrite(*content, page++);
  if (rewritten == *content) return std::nullopt;
  const std::string data = Deflate(rewritten);
  const size_t digitsEnd = static_cast<size_t>(end - body.data());
  return body.substr(0, lengthAt + 8) + std::to_string(data.size()) +
         body.substr(digitsEnd, dataAt - digitsEnd) + data + body.substr(dataAt + length);
}

// The document information dictionary `body` with its producer replaced by `producer`; nothing
// when `body` is no such dictionary (a stream, or without a producer of the renderer's form).
std::optional<std::string> WithProducer(const std::string& body, std::string_view producer) {
  static constexpr std::string_view kKey = "/Producer (";
  if (!body.starts_with("<<") || body.find("stream\n") != std::string::npos) return std::nullopt;
  const size_t key = body.find(kKey);
  if (key == std::string::npos) return std::nullopt;
  const size_t start = key + kKey.size();
  const size_t end = body.find(')', start);
  if (end == std::string::npos || body.find_first_of("(\\", start) < end) return std::nullopt;
  return body.substr(0, start) + std::string(producer) + body.substr(end);
}

} // namespace

bool RewriteTextLayer(const std::filesystem::path& path,
                      std::span<const std::vector<TextRun>> pageRuns, std::string_view producer) {
  PdfFinish finish;
  finish.pageRuns = pageRuns;
  finish.producer = producer;
  return FinishPdf(path, finish);
}

namespace {

// The number N of the first "/Key N 0 R" in `body`.
std::optional<int> Reference(std::string_view body, std::string_view key) {
  const size_t at = body.find(key);
  if (at == std::string_view::npos) return std::nullopt;
  size_t from = at + key.size();
  while (from < body.size() && body[from] == ' ') ++from;
  int number = 0;
  const auto [end, error] = std::from_chars(body.data() + from, body.data() + body.size(), number);
  if (error != std::errc() || number <= 0 ||
      body.substr(static_cast<size_t>(end - body.data()), 4) != " 0 R")
    return std::nullopt;
  return number;
}

std::string StreamObject(const std::string& dictionary, const std::string& data) {
  return "<<\n  " + dictionary + "\n  /Length " + std::to_string(data.size()) + "\n>>\nstream\n" +
         data + "\nendstream\n";
}

// A file identifier made of the file's own bytes, as two FNV-1a hashes.
std::string FileIdentifier(std::string_view bytes) {
  std::string hex;
  for (const std::uint64_t seed : {0xcbf29ce484222325ULL, 0x84222325cbf29ce4ULL}) {
    std::uint64_t hash = seed;
    for (const char byte : bytes) {
      hash ^= static_cast<unsigned char>(byte);
      hash *= 0x100000001b3ULL;
    }
    char buffer[24];
    std::snprintf(buffer, sizeof buffer, "%016llx", static_cast<unsigned long long>(hash));
    hex += buffer;
  }
  return hex;
}

// The page drawn by `content` (the renderer's: "q W 0 0 H 0 0 cm /Im1 Do Q" first) with its
// picture drawn as `raster`; nothing when the content does not begin so.
std::optional<std::string> Redrawn(const std::string& content, const MixedRaster& raster) {
  const size_t drawn = content.find(" Do Q\n");
  if (drawn == std::string::npos) return std::nullopt;
  const std::vector<Op> ops = ParseOps(std::string_view(content).substr(0, drawn));
  if (ops.size() < 2 || ops[0].name != "q" || ops[1].name != "cm" || ops[1].operands.size() != 6)
    return std::nullopt;
  const std::optional<double> width = Number(ops[1].operands[0]);
  const std::optional<double> height = Number(ops[1].operands[3]);
  if (!width || !height) return std::nullopt;
  return MixedRasterDrawing(raster, *width, *height) + content.substr(drawn + 6);
}

constexpr std::string_view kOutputCondition = "sRGB IEC61966-2.1";

} // namespace

bool FinishPdf(const std::filesystem::path& path, const PdfFinish& finish) {
  if (finish.archive && finish.info == nullptr)
    throw std::logic_error("an archival PDF needs its document information");
  std::string pdf;
  {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream buffer;
    buffer << in.rdbuf();
    if (!in) throw std::runtime_error("the PDF could not be read back");
    pdf = std::move(buffer).str();
  }
  // The header, the objects one after the other, the cross-reference table and the trailer.
  size_t at = pdf.find("\n1 0 obj\n");
  if (at == std::string::npos) return false;
  ++at;
  const std::string header = pdf.substr(0, at);
  std::vector<PdfObject> objects;
  while (pdf.compare(at, 5, "xref\n") != 0) {
    const std::optional<int> number = ObjectHeader(pdf, at);
    if (!number) return false;
    size_t end = pdf.find("endobj\n", at);
    const size_t streamAt = pdf.find(">>\nstream\n", at);
    std::string body;
    if (streamAt != std::string::npos && streamAt < end) {
      // Skip the stream's data by its length: it may hold any bytes.
      const size_t lengthAt = pdf.find("/Length ", at);
      size_t length = 0;
      if (lengthAt == std::string::npos || lengthAt > streamAt) return false;
      const auto [digitsEnd, error] =
          std::from_chars(pdf.data() + lengthAt + 8, pdf.data() + streamAt, length);
      if (error != std::errc()) return false;
      // The renderer ends some streams' data with a line break of its own, others not; every
      // one gets it, as archival PDF asks.
      const size_t dataEnd = streamAt + 10 + length;
      if (dataEnd > pdf.size()) return false;
      if (pdf.compare(dataEnd, 18, "\nendstream\nendobj\n") == 0)
        end = dataEnd + 11;
      else if (pdf.compare(dataEnd, 17, "endstream\nendobj\n") == 0)
        end = dataEnd + 10;
      else
        return false;
      body = pdf.substr(at, dataEnd - at) + "\nendstream\n";
    } else {
      if (end == std::string::npos) return false;
      body = pdf.substr(at, end - at);
    }
    objects.push_back({*number, std::move(body)});
    at = end + 7;
    if (at >= pdf.size()) return false;
  }
  const size_t trailerAt = pdf.find("trailer\n", at);
  const size_t startAt = pdf.find("startxref\n", at);
  if (trailerAt == std::string::npos || startAt == std::string::npos || startAt < trailerAt)
    return false;
  const std::string_view trailer = std::string_view(pdf).substr(trailerAt, startAt - trailerAt);
  const std::optional<int> root = Reference(trailer, "/Root");
  const std::optional<int> infoObject = Reference(trailer, "/Info");
  if (!root || !infoObject) return false;
  int nextNumber = 1;
  for (const PdfObject& object : objects) nextNumber = std::max(nextNumber, object.number + 1);
  const auto find = [&objects](int number) -> PdfObject* {
    for (PdfObject& object : objects)
      if (object.number == number) return &object;
    return nullptr;
  };

  // The pages in order, each with its picture's object, which a layered picture replaces.
  std::vector<const MixedRaster*> pictures;
  {
    size_t page = 0;
    std::vector<PdfObject> added;
    for (PdfObject& object : objects) {
      if (!object.body.starts_with("<<\n  /Type /Page\n")) continue;
      const MixedRaster* raster =
          page < finish.pictures.size() ? finish.pictures[page].get() : nullptr;
      ++page;
      pictures.push_back(raster);
      if (raster == nullptr) continue;
      const std::optional<int> image = Reference(object.body, "/Im1");
      PdfObject* imageObject = image ? find(*image) : nullptr;
      const size_t names = object.body.find("/XObject << /Im1 ");
      if (imageObject == nullptr || names == std::string::npos) return false;
      if (!raster->inked) {
        imageObject->body = StreamObject(raster->background.dictionary, raster->background.data);
        continue;
      }
      const int mask = nextNumber++;
      std::string xobjects = "/XObject << /Im1 " + std::to_string(*image) + " 0 R /Im2 " +
                             std::to_string(mask) + " 0 R";
      imageObject->body = StreamObject(raster->background.dictionary, raster->background.data);
      added.push_back({mask, StreamObject(raster->mask.dictionary, raster->mask.data)});
      if (raster->foreground) {
        const int foreground = nextNumber++;
        added.push_back({foreground, StreamObject(raster->foreground->dictionary + " /Mask " +
                                                      std::to_string(mask) + " 0 R",
                                                  raster->foreground->data)});
        xobjects += " /Im3 " + std::to_string(foreground) + " 0 R";
      }
      const size_t namesEnd = object.body.find(">>", names);
      if (namesEnd == std::string::npos) return false;
      object.body.replace(names, namesEnd - names, xobjects + ' ');
    }
    if (finish.pictures.size() > page &&
        std::any_of(finish.pictures.begin() + static_cast<ptrdiff_t>(page), finish.pictures.end(),
                    [](const auto& picture) { return picture != nullptr; }))
      return false;
    for (PdfObject& object : added) objects.push_back(std::move(object));
  }

  const std::span<const std::vector<TextRun>> pageRuns = finish.pageRuns;
  bool redrawFailed = false;
  const auto rewrite = [&](const std::string& content, size_t page) {
    std::string text = content;
    if (page < pictures.size() && pictures[page] != nullptr) {
      if (std::optional<std::string> redrawn = Redrawn(content, *pictures[page]))
        text = std::move(*redrawn);
      else
        redrawFailed = true;
    }
    if (page < finish.pageMends.size()) text = MendWords(text, finish.pageMends[page]);
    text = JoinCjkWords(text);
    if (page < pageRuns.size()) text = AddTextRuns(text, pageRuns[page]);
    return text;
  };
  size_t pages = 0;
  std::vector<std::pair<PdfObject*, std::string>> rewritten;
  for (PdfObject& object : objects) {
    if (!IsFlateStream(object.body)) continue;
    if (std::optional<std::string> body = RewrittenStream(object.body, pages, rewrite))
      rewritten.emplace_back(&object, std::move(*body));
  }
  if (redrawFailed) return false;
  // Words for pages the file does not have: it is not what the renderer wrote for them.
  if (pageRuns.size() > pages) {
    const bool anyWords =
        std::any_of(pageRuns.begin() + static_cast<ptrdiff_t>(pages), pageRuns.end(),
                    [](const auto& runs) { return !runs.empty(); });
    if (anyWords) return false;
  }
  PdfObject* info = find(*infoObject);
  if (info == nullptr) return false;
  if (finish.info != nullptr) {
    rewritten.emplace_back(info, InfoDictionary(*finish.info));
  } else if (!finish.producer.empty()) {
    // The renderer always names itself; a file without its document information is not its.
    std::optional<std::string> body = WithProducer(info->body, finish.producer);
    if (!body) return false;
    rewritten.emplace_back(info, std::move(*body));
  }
  std::vector<PdfObject> archival;
  if (finish.archive) {
    PdfObject* catalog = find(*root);
    const size_t end = catalog != nullptr ? catalog->body.rfind(">>") : std::string::npos;
    if (end == std::string::npos || !catalog->body.starts_with("<<")) return false;
    const int metadata = nextNumber++;
    const int profile = nextNumber++;
    std::string body = catalog->body;
    body.insert(end, "  /Metadata " + std::to_string(metadata) +
                         " 0 R\n  /OutputIntents [ << /Type /OutputIntent /S /GTS_PDFA1"
                         " /OutputConditionIdentifier (" +
                         std::string(kOutputCondition) + ") /Info (" +
                         std::string(kOutputCondition) + ") /DestOutputProfile " +
                         std::to_string(profile) + " 0 R >> ]\n");
    rewritten.emplace_back(catalog, std::move(body));
    // The metadata stays uncompressed, for readers that look for it without a PDF parser.
    archival.push_back(
        {metadata, StreamObject("/Type /Metadata /Subtype /XML", ArchiveMetadata(*finish.info))});
    archival.push_back(
        {profile, StreamObject("/N 3 /Filter /FlateDecode", Deflate(SrgbProfile()))});
  }
  // `rewritten` points into `objects`: it is applied before objects are added.
  for (auto& [object, body] : rewritten) object->body = std::move(body);
  for (PdfObject& object : archival) objects.push_back(std::move(object));
  std::sort(objects.begin(), objects.end(),
            [](const PdfObject& a, const PdfObject& b) { return a.number < b.number; });

  std::vector<size_t> offsets(objects.size() + 1, std::string::npos);
  std::string out = header;
  for (const PdfObject& object : objects) {
    if (static_cast<size_t>(object.number) >= offsets.size() ||
        offsets[static_cast<size_t>(object.number)] != std::string::npos)
      return false;
    offsets[static_cast<size_t>(object.number)] = out.size();
    out += std::to_string(object.number) + " 0 obj\n" + object.body + "endobj\n";
  }
  const size_t xrefAt = out.size();
  const std::string identifier = FileIdentifier(out);
  out += "xref\n0 " + std::to_string(offsets.size()) + "\n0000000000 65535 f \n";
  for (size_t n = 1; n < offsets.size(); ++n) {
    if (offsets[n] == std::string::npos) return false;
    const std::string offset = std::to_string(offsets[n]);
    out += std::string(offset.size() < 10 ? 10 - offset.size() : 0, '0') + offset + " 00000 n \n";
  }
  out += "trailer\n<<\n  /Size " + std::to_string(offsets.size()) + "\n  /Root " +
         std::to_string(*root) + " 0 R\n  /Info " + std::to_string(*infoObject) +
         " 0 R\n  /ID [ <" + identifier + "> <" + identifier + "> ]\n>>\nstartxref\n" +
         std::to_string(xrefAt) + "\n%%EOF\n";

  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(out.data(), static_cast<std::streamsize>(out.size()));
  file.close();
  if (!file) throw std::runtime_error("the PDF's text could not be written");
  return true;
}

} // namespace KOVA::writers
