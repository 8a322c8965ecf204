// SPDX-License-Identifier: GPL-3.0-or-later
#include "ocr/output/OutputParameters.h"

#include "ocr/engine/CKOVAError.h"

#include <string>
#include <utility>

namespace KOVA::DOCUMENT_OUTPUT {
namespace {

void Require(bool supported, const char* what, int value) {
  if (!supported)
    throw CKOVAError(CKOVAError::Kind::InvalidArgument,
                     std::string(what) + " " + std::to_string(value) + " is not supported");
}

template <class Data> Data& RequireData(const std::shared_ptr<Data>& data, const char* what) {
  if (!data)
    throw CKOVAError(CKOVAError::Kind::EmptyHandle,
                     std::string("the ") + what + " handle is empty; it must be created first");
  return *data;
}

} // namespace

COutputParameters::COutputParameters(DocumentFormat format)
    : data_(std::make_shared<OutputSettings>()) {
  data_->format = format;
}

DocumentFormat COutputParameters::GetFormat() const {
  return GetSettings().format;
}

const OutputSettings& COutputParameters::GetSettings() const {
  return RequireData(data_, "output parameters");
}

OutputSettings& COutputParameters::Settings() {
  return RequireData(data_, "output parameters");
}

CTextOutputParameters CTextOutputParameters::Create(int textFormat) {
  Require(textFormat == kUtf8, "text format", textFormat);
  CTextOutputParameters parameters(DocumentFormat::Text);
  parameters.Settings().textFormat = textFormat;
  return parameters;
}

CWordProcessorOutputParameters::CWordProcessorOutputParameters(DocumentFormat format,
                                                               int layoutType)
    : COutputParameters(format) {
  Require(layoutType == kFlowingText, "layout type", layoutType);
  Settings().layoutType = layoutType;
}

void CWordProcessorOutputParameters::SetColumnMode(int mode) {
  OutputSettings& settings = Settings();
  Require(mode == kSingleColumn || mode == kKeepColumns, "column mode", mode);
  settings.columnMode = mode;
}

CRtfOutputParameters CRtfOutputParameters::Create(int layoutType) {
  return CRtfOutputParameters(DocumentFormat::Rtf, layoutType);
}

CDocxOutputParameters CDocxOutputParameters::Create(int layoutType) {
  return CDocxOutputParameters(DocumentFormat::Docx, layoutType);
}

CExcelMLOutputParameters::CExcelMLOutputParameters(int layoutType)
    : COutputParameters(DocumentFormat::Xlsx) {
  Require(layoutType == kRowPerLine, "layout type", layoutType);
  Settings().layoutType = layoutType;
}

void CExcelMLOutputParameters::SetIgnoreAllTextOutsideTables(int ignore) {
  Settings().ignoreTextOutsideTables = ignore != 0;
}

void CExcelMLOutputParameters::SetCreateOneWorksheetPerTable(int separate) {
  Settings().oneWorksheetPerTable = separate != 0;
}

CXlsxOutputParameters CXlsxOutputParameters::Create(int layoutType) {
  return CXlsxOutputParameters(layoutType);
}

void CLumoParameters::SetCompressionParameters(int level, int quality) {
  Compression& compression = RequireData(data_, "picture compression");
  Require(level == kDefaultCompression, "compression level", level);
  Require(quality >= 1 && quality <= 5, "quality factor", quality);
  compression.level = level;
  compression.quality = quality;
}

int CLumoParameters::GetCompressionLevel() const {
  return RequireData(data_, "picture compression").level;
}

int CLumoParameters::GetQualityFactor() const {
  return RequireData(data_, "picture compression").quality;
}

CPdfLumoParameters CPdfLumoParameters::Create() {
  CPdfLumoParameters lumo;
  lumo.data_ = std::make_shared<Compression>();
  return lumo;
}

CPdfOutputParameters CPdfOutputParameters::Create(int pdfType, int pdfVersion) {
  Require(pdfType == kPictureWithText, "PDF type", pdfType);
  Require(pdfVersion == kDefaultVersion, "PDF version", pdfVersion);
  CPdfOutputParameters parameters(DocumentFormat::Pdf);
  parameters.Settings().pdfType = pdfType;
  parameters.Settings().pdfVersion = pdfVersion;
  return parameters;
}

void CPdfOutputParameters::SetLumoParameters(const CLumoParameters& lumo) {
  OutputSettings& settings = Settings();
  settings.compressionLevel = lumo.GetCompressionLevel();
  settings.qualityFactor = lumo.GetQualityFactor();
  settings.hasPictureCompression = true;
}

void CPdfOutputParameters::SetTitle(std::string title) {
  Settings().title = std::move(title);
}

void CPdfOutputParameters::SetAuthor(std::string author) {
  Settings().author = std::move(author);
}

void CPdfOutputParameters::SetArchival(bool archival) {
  Settings().archival = archival;
}

} // namespace KOVA::DOCUMENT_OUTPUT
