// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <memory>
#include <string>

// What a document is written as: one small parameter class per format, handles with value
// semantics like the rest of the engine (copies share the settings; default-built is empty).
// Values a writer does not support are refused when they are set.
namespace KOVA::DOCUMENT_OUTPUT {

enum class DocumentFormat { Text, Rtf, Docx, Xlsx, Pdf };

struct OutputSettings {
  DocumentFormat format = DocumentFormat::Text;
  int textFormat = 0;                   // text: 1 UTF-8 with LF line ends
  int layoutType = 0;                   // RTF, DOCX: 2 flowing text; XLSX: 1 a row per text line
  int columnMode = 0;                   // RTF, DOCX: 0 one column, 1 the page's columns kept apart
  bool ignoreTextOutsideTables = false; // XLSX
  bool oneWorksheetPerTable = false;    // XLSX
  int pdfType = 0;                      // PDF: 3 the page picture with its text invisible on top
  int pdfVersion = 0;                   // PDF: 0 the writer's default
  bool hasPictureCompression = false;
  int compressionLevel = 0; // PDF picture: 0 the default compression (JPEG)
  int qualityFactor = 0;    // PDF picture: 1 smallest file to 5 best picture
  std::string title;        // PDF: the document's title (UTF-8); empty: the written file's name
  std::string author;       // PDF: the document's author (UTF-8); empty: the user's name
  bool archival = false;    // PDF: PDF/A-2b, for long-term archiving
};

class COutputParameters {
public:
  bool IsEmpty() const noexcept { return !data_; }
  // Throw CKOVAError (EmptyHandle) on an empty handle.
  DocumentFormat GetFormat() const;
  const OutputSettings& GetSettings() const;

protected:
  COutputParameters() = default;
  explicit COutputParameters(DocumentFormat format);
  OutputSettings& Settings();
  std::shared_ptr<OutputSettings> data_;
};

class CTextOutputParameters : public COutputParameters {
public:
  static constexpr int kUtf8 = 1;
  CTextOutputParameters() = default;
  // Throws CKOVAError (InvalidArgument) for a text format other than kUtf8.
  static CTextOutputParameters Create(int textFormat);

private:
  using COutputParameters::COutputParameters;
};

class CWordProcessorOutputParameters : public COutputParameters {
public:
  static constexpr int kFlowingText = 2;
  static constexpr int kSingleColumn = 0;
  static constexpr int kKeepColumns = 1;
  // Throws CKOVAError: EmptyHandle; InvalidArgument for a mode other than 0 or 1.
  void SetColumnMode(int mode);

protected:
  CWordProcessorOutputParameters() = default;
  CWordProcessorOutputParameters(DocumentFormat format, int layoutType);
};

class CRtfOutputParameters : public CWordProcessorOutputParameters {
public:
  CRtfOutputParameters() = default;
  // Throws CKOVAError (InvalidArgument) for a layout type other than kFlowingText.
  static CRtfOutputParameters Create(int layoutType);

private:
  using CWordProcessorOutputParameters::CWordProcessorOutputParameters;
};

class CDocxOutputParameters : public CWordProcessorOutputParameters {
public:
  CDocxOutputParameters() = default;
  // Throws CKOVAError (InvalidArgument) for a layout type other than kFlowingText.
  static CDocxOutputParameters Create(int layoutType);

private:
  using CWordProcessorOutputParameters::CWordProcessorOutputParameters;
};

class CExcelMLOutputParameters : public COutputParameters {
public:
  static constexpr int kRowPerLine = 1;
  static constexpr int kKeepTextOutsideTables = 0; // SetIgnoreAllTextOutsideTables
  static constexpr int kOneWorksheet = 0;          // SetCreateOneWorksheetPerTable
  // Non-zero: only text found in tables is written. Throws CKOVAError (EmptyHandle).
  void SetIgnoreAllTextOutsideTables(int ignore);
  // Non-zero: each table gets a worksheet of its own. Throws CKOVAError (EmptyHandle).
  void SetCreateOneWorksheetPerTable(int separate);

protected:
  CExcelMLOutputParameters() = default;
  explicit CExcelMLOutputParameters(int layoutType);
};

class CXlsxOutputParameters : public CExcelMLOutputParameters {
public:
  CXlsxOutputParameters() = default;
  // Throws CKOVAError (InvalidArgument) for a layout type other than kRowPerLine.
  static CXlsxOutputParameters Create(int layoutType);

private:
  using CExcelMLOutputParameters::CExcelMLOutputParameters;
};

// How the page picture inside a PDF is compressed.
class CLumoParameters {
public:
  static constexpr int kDefaultCompression = 0;
  static constexpr int kDefaultQuality = 3;
  bool IsEmpty() const noexcept { return !data_; }
  // `level` kDefaultCompression; `quality` 1 (smallest file) to 5 (best picture). Throws
  // CKOVAError: EmptyHandle; InvalidArgument outside those values.
  void SetCompressionParameters(int level, int quality);
  // Throw CKOVAError (EmptyHandle) on an empty handle.
  int GetCompressionLevel() const;
  int GetQualityFactor() const;

protected:
  struct Compression {
    int level = kDefaultCompression;
    int quality = kDefaultQuality;
  };
  std::shared_ptr<Compression> data_;
};

class CPdfLumoParameters : public CLumoParameters {
public:
  CPdfLumoParameters() = default;
  static CPdfLumoParameters Create();
};

class CPdfOutputParameters : public COutputParameters {
public:
  static constexpr int kPictureWithText = 3;
  static constexpr int kDefaultVersion = 0;
  CPdfOutputParameters() = default;
  // Throws CKOVAError (InvalidArgument) for a type other than kPictureWithText or a version
  // other than kDefaultVersion.
  static CPdfOutputParameters Create(int pdfType, int pdfVersion);
  // Takes the picture compression over as it stands now. Throws CKOVAError (EmptyHandle) when
  // either handle is empty.
  void SetLumoParameters(const CLumoParameters& lumo);
  // The title the document shows (UTF-8), such as the name of the file a user saves it as when it
  // is written to a temporary file first; empty: the name of the file written, without its
  // extension.
  void SetTitle(std::string title);
  // The author the document names (UTF-8); empty: the user's name as the system knows it.
  void SetAuthor(std::string author);
  // Whether the document is PDF/A-2b, as archives ask: its metadata in XMP and its colours
  // defined as sRGB, besides what every PDF written here has (the font embedded, nothing
  // transparent).
  void SetArchival(bool archival);

private:
  using COutputParameters::COutputParameters;
};

} // namespace KOVA::DOCUMENT_OUTPUT
