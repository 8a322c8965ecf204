// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ocr/engine/PageLayout.h"

#include <span>
#include <string_view>

namespace KOVA::writers {

class DocumentFile;

// Writes the pages as a workbook of one worksheet into the temporary file of `file`: the rows of
// each page as SheetRows lays them out, an empty row and a page break between pages. Cells that
// hold a plain decimal number are numbers; the others are text, of the characters
// DocumentCharacters leaves. Throws CKOVAError (WriteFailure) through `file`.
void XlsxDocument(std::span<const CPageLayout* const> pages, DocumentFile& file);

// The number a cell's text states and its count of decimals, when it is a plain decimal number
// without leading zeros ("42", "-3.50"); otherwise false.
bool PlainNumber(std::string_view text, double& value, int& decimals);

} // namespace KOVA::writers
