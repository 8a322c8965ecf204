// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ocr/DocumentExport.h"
#include "ocr/engine/CKOVA.h"
#include "ocr/engine/CPage.h"
#include "ocr/engine/internal/Data.h"
#include "ocr/output/CDocumentOutput.h"
#include "ocr/output/OutputParameters.h"
#include "tests/support/TestSupport.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace tessavo::test {

// A recognised page built by hand, laid out like print at `resolution`: each word is as wide as
// half the line's height per character, words a third of the height apart.
class PageModel {
public:
  explicit PageModel(int width = 2480, int height = 3508, unsigned resolution = 300) {
    layout_.width = width;
    layout_.height = height;
    layout_.resolution = resolution;
  }

  // A block of one paragraph whose lines start at (left, top), one under the other.
  PageModel& Paragraph(const std::vector<std::string>& lines, float pointSize, int left, int top,
                       bool leftToRight = true) {
    KOVA::CBlock block;
    KOVA::CParagraph paragraph;
    paragraph.leftToRight = leftToRight;
    const int height = LineHeight(pointSize);
    int y = top;
    for (const std::string& text : lines) {
      paragraph.lines.push_back(MakeLine(Words(text, left, height), y, height, pointSize));
      y += height * 5 / 4;
    }
    Close(paragraph);
    block.paragraphs.push_back(std::move(paragraph));
    return AddBlock(std::move(block));
  }

  // A block of one line whose words start where given: {x, "word"}.
  PageModel& Line(int top, const std::vector<std::pair<int, std::string>>& words,
                  float pointSize = 12) {
    KOVA::CBlock block;
    KOVA::CParagraph paragraph;
    paragraph.lines.push_back(MakeLine(words, top, LineHeight(pointSize), pointSize));
    Close(paragraph);
    block.paragraphs.push_back(std::move(paragraph));
    return AddBlock(std::move(block));
  }

  const KOVA::CPageLayout& Layout() const { return layout_; }
  // For what the builders above do not make: boxes and sizes as the test sets them.
  KOVA::CPageLayout& Edit() { return layout_; }

  // A page handle holding the layout, as if recognised; it has no picture.
  KOVA::CPage Page(const KOVA::CKOVA& engine) const {
    KOVA::CPage page = KOVA::CPage::Create(engine);
    KOVA::internal::Access::Data(page)->layout = layout_;
    return page;
  }

  static int LineHeight(float pointSize) { return static_cast<int>(pointSize * 300 / 72 * 1.2F); }

private:
  static std::vector<std::pair<int, std::string>> Words(const std::string& text, int left,
                                                        int height) {
    std::vector<std::pair<int, std::string>> words;
    size_t start = 0;
    int x = left;
    while (start < text.size()) {
      size_t end = text.find(' ', start);
      if (end == std::string::npos) end = text.size();
      if (end > start) {
        const std::string word = text.substr(start, end - start);
        words.emplace_back(x, word);
        x += static_cast<int>(word.size()) * height / 2 + height / 3;
      }
      start = end + 1;
    }
    return words;
  }

  static KOVA::CTextLine MakeLine(const std::vector<std::pair<int, std::string>>& words, int top,
                                  int height, float pointSize) {
    KOVA::CTextLine line;
    for (const auto& [x, text] : words) {
      const int width = static_cast<int>(text.size()) * height / 2;
      line.words.push_back({text, {x, top, x + width, top + height}, 90.0F, pointSize});
    }
    line.box = {line.words.front().box.left, top, line.words.back().box.right, top + height};
    return line;
  }

  static void Close(KOVA::CParagraph& paragraph) {
    paragraph.box = paragraph.lines.front().box;
    for (const KOVA::CTextLine& line : paragraph.lines) {
      paragraph.box.left = std::min(paragraph.box.left, line.box.left);
      paragraph.box.right = std::max(paragraph.box.right, line.box.right);
      paragraph.box.bottom = std::max(paragraph.box.bottom, line.box.bottom);
    }
  }

  PageModel& AddBlock(KOVA::CBlock block) {
    block.box = block.paragraphs.front().box;
    layout_.blocks.push_back(std::move(block));
    return *this;
  }

  KOVA::CPageLayout layout_;
};

inline void SavePages(const std::filesystem::path& path,
                      KOVA::DOCUMENT_OUTPUT::DocumentFormat format,
                      const std::vector<KOVA::CPage>& pages) {
  const KOVA::DOCUMENT_OUTPUT::CDocumentOutput output =
      KOVA::DOCUMENT_OUTPUT::CDocumentOutput::Create(KOVA::CKOVA::Create());
  output.Save(path, ExportParameters(format), pages.data(), pages.size());
}

// What an independent reader finds in the document: see read_document.py.
inline QJsonObject ReadDocument(const char* kind, const std::filesystem::path& file) {
  const std::string command = std::string("/usr/bin/python3 '") + TESSAVO_READ_DOCUMENT + "' " +
                              kind + " '" + file.string() + "' 2>&1";
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
  if (!pipe) throw std::runtime_error("cannot run " + command);
  std::string output;
  char chunk[4096];
  size_t read = 0;
  while ((read = std::fread(chunk, 1, sizeof chunk, pipe.get())) > 0) output.append(chunk, read);
  const int status = ::pclose(pipe.release());
  QJsonParseError error{};
  const QJsonDocument json = QJsonDocument::fromJson(QByteArray::fromStdString(output), &error);
  if (status != 0 || !json.isObject())
    throw std::runtime_error("the reader failed on " + file.string() + ": " + output);
  return json.object();
}

inline std::string Str(const QJsonValue& value) {
  return value.toString().toStdString();
}

// The paragraph texts of a DOCX or RTF reading.
inline std::vector<std::string> ParagraphTexts(const QJsonObject& document) {
  std::vector<std::string> texts;
  for (const QJsonValue paragraph : document["paragraphs"].toArray())
    texts.push_back(Str(paragraph.toObject()["text"]));
  return texts;
}

// The tables of a DOCX or RTF reading, each as its rows of cell texts.
inline std::vector<std::vector<std::vector<std::string>>>
DocumentTables(const QJsonObject& document) {
  std::vector<std::vector<std::vector<std::string>>> tables;
  for (const QJsonValue table : document["tables"].toArray()) {
    tables.emplace_back();
    for (const QJsonValue row : table.toArray()) {
      tables.back().emplace_back();
      for (const QJsonValue cell : row.toArray()) tables.back().back().push_back(Str(cell));
    }
  }
  return tables;
}

// The rows of the first worksheet, each cell as text ("" for empty, numbers as %g).
inline std::vector<std::vector<std::string>> SheetCells(const QJsonObject& workbook) {
  std::vector<std::vector<std::string>> rows;
  for (const QJsonValue row : workbook["sheets"].toArray()[0].toObject()["rows"].toArray()) {
    std::vector<std::string> cells;
    for (const QJsonValue cell : row.toArray()) {
      if (cell.isDouble())
        cells.push_back(QString::number(cell.toDouble(), 'g', 15).toStdString());
      else
        cells.push_back(Str(cell));
    }
    rows.push_back(cells);
  }
  return rows;
}

} // namespace tessavo::test
