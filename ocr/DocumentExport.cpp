// SPDX-License-Identifier: GPL-3.0-or-later
#include "ocr/DocumentExport.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstddef>
#include <string>
#include <utility>

namespace tessavo {

using namespace KOVA::DOCUMENT_OUTPUT;

COutputParameters ExportParameters(DocumentFormat format, std::string pdfTitle, bool pdfArchival) {
  switch (format) {
  case DocumentFormat::Rtf: {
    CRtfOutputParameters rtf = CRtfOutputParameters::Create(CRtfOutputParameters::kFlowingText);
    rtf.SetColumnMode(CRtfOutputParameters::kKeepColumns);
    return rtf;
  }
  case DocumentFormat::Docx: {
    CDocxOutputParameters docx = CDocxOutputParameters::Create(CDocxOutputParameters::kFlowingText);
    docx.SetColumnMode(CDocxOutputParameters::kKeepColumns);
    return docx;
  }
  case DocumentFormat::Xlsx: {
    CXlsxOutputParameters xlsx = CXlsxOutputParameters::Create(CXlsxOutputParameters::kRowPerLine);
    xlsx.SetIgnoreAllTextOutsideTables(CXlsxOutputParameters::kKeepTextOutsideTables);
    xlsx.SetCreateOneWorksheetPerTable(CXlsxOutputParameters::kOneWorksheet);
    return xlsx;
  }
  case DocumentFormat::Pdf: {
    CPdfOutputParameters pdf = CPdfOutputParameters::Create(CPdfOutputParameters::kPictureWithText,
                                                            CPdfOutputParameters::kDefaultVersion);
    CPdfLumoParameters lumo = CPdfLumoParameters::Create();
    lumo.SetCompressionParameters(CPdfLumoParameters::kDefaultCompression,
                                  CPdfLumoParameters::kDefaultQuality);
    pdf.SetLumoParameters(lumo);
    pdf.SetTitle(std::move(pdfTitle));
    pdf.SetArchival(pdfArchival);
    return pdf;
  }
  case DocumentFormat::Text:
    break;
  }
  return CTextOutputParameters::Create(CTextOutputParameters::kUtf8);
}

DocumentFormat DocumentFormatForPath(std::string_view path) {
  const std::string_view name = path.substr(path.find_last_of('/') + 1);
  const std::size_t dot = name.find_last_of('.');
  if (dot == std::string_view::npos) return DocumentFormat::Text;
  std::string extension(name.substr(dot));
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  static constexpr std::array<std::pair<std::string_view, DocumentFormat>, 4> kExtensions = {{
      {".rtf", DocumentFormat::Rtf},
      {".docx", DocumentFormat::Docx},
      {".xlsx", DocumentFormat::Xlsx},
      {".pdf", DocumentFormat::Pdf},
  }};
  for (const auto& [known, format] : kExtensions)
    if (extension == known) return format;
  return DocumentFormat::Text;
}

} // namespace tessavo
