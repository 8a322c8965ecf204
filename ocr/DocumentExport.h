// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ocr/output/OutputParameters.h"

#include <string>
#include <string_view>

// The document formats the program writes recognised pages in, with the settings it writes each
// with, and the choice of format by a file's name.
namespace tessavo {

using KOVA::DOCUMENT_OUTPUT::DocumentFormat;

// The parameter object the program writes `format` with: text format 1; RTF and DOCX layout type
// 2 with column mode 1; XLSX layout type 1, text outside tables kept, one worksheet; PDF type 3,
// version 0, picture compression level 0 with quality factor 3, titled `pdfTitle` (empty: the
// name of the file written), as PDF/A-2b when `pdfArchival`.
KOVA::DOCUMENT_OUTPUT::COutputParameters
ExportParameters(DocumentFormat format, std::string pdfTitle = {}, bool pdfArchival = false);

// The format the Save Text command writes to `path`, by the extension of its file name, letter
// case aside: ".rtf", ".docx", ".xlsx" or ".pdf"; plain text for any other extension or none.
// Folders play no part: "/x.pdf/note.txt" is plain text.
DocumentFormat DocumentFormatForPath(std::string_view path);

} // namespace tessavo
