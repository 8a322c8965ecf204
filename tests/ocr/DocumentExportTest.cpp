// SPDX-License-Identifier: GPL-3.0-or-later
#include "ocr/DocumentExport.h"

#include <gtest/gtest.h>

namespace tessavo {
namespace {

TEST(DocumentExport, TheFormatOfAPathIsTheExtensionOfItsFileName) {
  const struct {
    const char* path;
    DocumentFormat format;
  } cases[] = {
      {"/home/ann/Report.RTF", DocumentFormat::Rtf},
      {"/notes/scan.txt.docx", DocumentFormat::Docx}, // the last extension counts
      {"/notes/a.pdf.xlsx", DocumentFormat::Xlsx},
      {"/notes/Sheet.Pdf", DocumentFormat::Pdf},
      {"/home/ann/x.rtf-old/notes.txt", DocumentFormat::Text}, // folders play no part
      {"/tmp/x.pdf/note", DocumentFormat::Text},
      {"/notes/a.docx.rtf.bak", DocumentFormat::Text},
      {"/out/scan.TXT", DocumentFormat::Text},
      {"/out/scan", DocumentFormat::Text},
      {"/out/scan.doc", DocumentFormat::Text},
      {"/out/scan.pdfx", DocumentFormat::Text},
      {"/out/.pdf", DocumentFormat::Pdf},
      {"scan.xlsx", DocumentFormat::Xlsx},
      {"", DocumentFormat::Text},
  };
  for (const auto& c : cases) EXPECT_EQ(DocumentFormatForPath(c.path), c.format) << c.path;
}

TEST(DocumentExport, EachFormatGetsItsParameters) {
  for (const DocumentFormat format :
       {DocumentFormat::Text, DocumentFormat::Rtf, DocumentFormat::Docx, DocumentFormat::Xlsx,
        DocumentFormat::Pdf})
    EXPECT_EQ(ExportParameters(format).GetFormat(), format);
  const auto pdf = ExportParameters(DocumentFormat::Pdf).GetSettings();
  EXPECT_EQ(pdf.pdfType, 3);
  EXPECT_TRUE(pdf.hasPictureCompression);
  EXPECT_EQ(pdf.qualityFactor, 3);
  EXPECT_FALSE(pdf.archival);
  const auto archival = ExportParameters(DocumentFormat::Pdf, "Title", true).GetSettings();
  EXPECT_TRUE(archival.archival);
  EXPECT_EQ(archival.title, "Title");
  EXPECT_EQ(ExportParameters(DocumentFormat::Docx).GetSettings().columnMode, 1);
  EXPECT_EQ(ExportParameters(DocumentFormat::Xlsx).GetSettings().layoutType, 1);
}

} // namespace
} // namespace tessavo
