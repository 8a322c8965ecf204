// SPDX-License-Identifier: GPL-3.0-or-later
#include "ocr/writers/XlsxDocument.h"

#include "ocr/writers/DocumentFile.h"
#include "ocr/writers/SheetLayout.h"
#include "ocr/writers/Utf8.h"

#include <xlsxwriter.h>

#include <algorithm>
#include <charconv>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace KOVA::writers {
namespace {

// More digits than a spreadsheet keeps exactly are text, like account numbers.
constexpr size_t kMaxNumberDigits = 15;
constexpr double kMinColumnWidth = 8.43; // the spreadsheet's default, in characters
constexpr double kMaxColumnWidth = 80;
// A worksheet holds at most 1023 manual page breaks.
constexpr size_t kMaxPageBreaks = 1023;

// Closes the workbook when an exception leaves XlsxDocument early, so the library's memory is
// still freed. The close result is dropped here; the normal path releases the pointer first and
// checks it.
struct WorkbookClose {
  void operator()(lxw_workbook* workbook) const {
    if (workbook != nullptr) workbook_close(workbook);
  }
};

bool IsHexDigit(char32_t c) {
  return (c >= U'0' && c <= U'9') || (c >= U'a' && c <= U'f') || (c >= U'A' && c <= U'F');
}

// Spreadsheet text writes a character XML cannot hold as "_xHHHH_", and readers turn every such
// sequence back into that character; an underscore that begins one in the text itself is
// written so too ("_x005F_"), or "_x0041_" would come back as "A".
std::string CellText(std::string_view text) {
  const std::u32string characters = DocumentCharacters(text);
  std::string out;
  out.reserve(text.size());
  for (size_t n = 0; n < characters.size(); ++n) {
    // Seven characters must be present for a match. Only the opening underscore is replaced, so
    // the closing one is tested in its turn and may open the next sequence: "_x0041_x0042_"
    // becomes "_x005F_x0041_x005F_x0042_".
    const bool escape =
        characters[n] == U'_' && n + 6 < characters.size() && characters[n + 1] == U'x' &&
        std::all_of(characters.begin() + static_cast<std::ptrdiff_t>(n + 2),
                    characters.begin() + static_cast<std::ptrdiff_t>(n + 6), IsHexDigit) &&
        characters[n + 6] == U'_';
    if (escape)
      out += "_x005F_";
    else
      AppendUtf8(out, characters[n]);
  }
  return out;
}

void Check(lxw_error error, const DocumentFile& file) {
  if (error != LXW_NO_ERROR) file.FailIncomplete(lxw_strerror(error));
}

// Writes cells and remembers what the columns need. It owns neither the workbook nor the
// worksheet, so it must not be used after the workbook is closed, and FitColumns must follow the
// last Write to see every width.
class Sheet {
public:
  Sheet(lxw_workbook* workbook, lxw_worksheet* worksheet, const DocumentFile& file)
      : workbook_(workbook), worksheet_(worksheet), file_(file) {}

  void Write(lxw_row_t row, const SheetCell& cell) {
    const auto column = static_cast<lxw_col_t>(cell.column);
    double value = 0;
    int decimals = 0;
    if (PlainNumber(cell.text, value, decimals)) {
      Check(worksheet_write_number(worksheet_, row, column, value, NumberFormat(decimals)), file_);
    } else {
      Check(worksheet_write_string(worksheet_, row, column, CellText(cell.text).c_str(), nullptr),
            file_);
    }
    // A new map entry starts at 0. Code points are counted, not bytes: "Müller" has 7 bytes but 6
    // characters, and asks for a width of 7.
    double& width = widths_[column];
    width = std::max(width, static_cast<double>(DecodeUtf8(cell.text).size()) + 1);
  }

  // Short columns keep the default and long ones are capped: 3 characters ask for 4 and get 8.43,
  // 200 ask for 201 and get 80.
  void FitColumns() {
    for (const auto& [column, characters] : widths_)
      Check(worksheet_set_column(worksheet_, column, column,
                                 std::clamp(characters, kMinColumnWidth, kMaxColumnWidth), nullptr),
            file_);
  }

private:
  // Decimals are shown as recognised: "3.50" stays "3.50", not 3.5.
  lxw_format* NumberFormat(int decimals) {
    if (decimals == 0) return nullptr;
    // A reference into the map, so the format made below is kept and shared by later numbers with
    // the same count of decimals. Two decimals give "0.00".
    lxw_format*& format = formats_[decimals];
    if (format == nullptr) {
      format = workbook_add_format(workbook_);
      if (format == nullptr) file_.FailIncomplete("no memory for a number format");
      format_set_num_format(format,
                            ("0." + std::string(static_cast<size_t>(decimals), '0')).c_str());
    }
    return format;
  }

  lxw_workbook* workbook_;
  lxw_worksheet* worksheet_;
  const DocumentFile& file_;
  std::map<int, lxw_format*> formats_;
  std::map<lxw_col_t, double> widths_;
};

} // namespace

bool PlainNumber(std::string_view text, double& value, int& decimals) {
  std::string_view digits = text;
  if (!digits.empty() && digits.front() == '-') digits.remove_prefix(1);
  // Without a point this is npos, and the whole part then takes all the digits. A point needs
  // digits on both sides, so "5." and ".5" remain text.
  const size_t point = digits.find('.');
  const std::string_view whole = digits.substr(0, point);
  const std::string_view fraction =
      point == std::string_view::npos ? std::string_view() : digits.substr(point + 1);
  const auto allDigits = [](std::string_view part) {
    return !part.empty() &&
           std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  if (!allDigits(whole) || (point != std::string_view::npos && !allDigits(fraction))) return false;
  if (whole.size() > 1 && whole.front() == '0') return false; // "007" is a code, not seven
  if (whole.size() + fraction.size() > kMaxNumberDigits) return false;
  // Parses the original text, sign included, and does not depend on the locale. The checks above
  // have already shut out forms from_chars would take, such as "1e5" or "inf".
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return false;
  decimals = static_cast<int>(fraction.size());
  return true;
}

void XlsxDocument(std::span<const CPageLayout* const> pages, DocumentFile& file) {
  lxw_workbook_options options{};
  options.constant_memory = LXW_FALSE;
  std::unique_ptr<lxw_workbook, WorkbookClose> workbook(
      workbook_new_opt(file.TempPath().c_str(), &options));
  if (!workbook) file.FailIncomplete("no memory for the workbook");
  lxw_worksheet* worksheet = workbook_add_worksheet(workbook.get(), "Sheet1");
  if (worksheet == nullptr) file.FailIncomplete("no memory for the worksheet");
  Sheet sheet(workbook.get(), worksheet, file);

  lxw_row_t row = 0;
  std::vector<lxw_row_t> pageBreaks;
  for (size_t n = 0; n < pages.size(); ++n) {
    if (n > 0) {
      ++row; // an empty row between pages, and a printed page each
      // The break falls above the row with this zero-based index. If page one fills rows 0 to 2,
      // row 3 stays empty and the break is at 4, where page two begins. Pages past the limit still
      // get their empty row.
      if (pageBreaks.size() < kMaxPageBreaks) pageBreaks.push_back(row);
    }
    for (const SheetRow& sheetRow : SheetRows(*pages[n])) {
      if (row >= LXW_ROW_MAX) file.FailIncomplete("the pages hold more lines than a worksheet");
      for (const SheetCell& cell : sheetRow.cells) sheet.Write(row, cell);
      ++row;
    }
  }
  sheet.FitColumns();
  if (!pageBreaks.empty()) {
    pageBreaks.push_back(0); // the list ends with a zero
    Check(worksheet_set_h_pagebreaks(worksheet, pageBreaks.data()), file);
  }
  // Ownership is given up before closing, so a failure reported by the check below cannot close
  // the workbook a second time.
  const lxw_error closed = workbook_close(workbook.release());
  Check(closed, file);
}

} // namespace KOVA::writers
