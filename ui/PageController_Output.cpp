// SPDX-License-Identifier: GPL-3.0-or-later
// The commands that take the page out of the program: documents, pictures, the clipboard and
// the printer.
#include "ui/PageController.h"

#include "app/InterfaceResources.h"
#include "app/StringIds.h"
#include "base/Trace.h"
#include "ocr/DocumentExport.h"
#include "ocr/LanguageCatalogue.h"
#include "ocr/writers/DocumentFile.h"
#include "scan/CScanner_FreeImage.h"
#include "ui/PageUi.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <exception>
#include <new>
#include <stdexcept>
#include <string_view>

namespace tessavo {

// What a save dialog suggests and offers. The suggested name is the prefix, the local time at
// which the command starts, and the suffix.
struct PageController::SaveDialog {
  const char* prefix;
  const char* suffix;
  QStringList filters;
  const char* defaultExtension;
  int archivalFilter = -1; // the filter that asks for PDF/A; -1: none
};

namespace {

// Positions in TemporaryFiles().
enum Temporary { kTempBmp = 0, kTempRtf, kTempTxt, kTempDocx, kTempXlsx, kTempPdf };

const char* const kRecognizeFailed = "Recognize Failed";
const char* const kPasteOcrContentFailed = "Paste OCR Content Failed!";
const char* const kAllocateMemoryFailed = "Paste OCR Content Failed! Allocate Memory Failed";

// A resolution outside these bounds is a picture's mistake, not a size to print at.
constexpr int kMinPrintDpi = 50;
constexpr int kMaxPrintDpi = 4800;
constexpr int kScanDpi = 300;

std::filesystem::path FileName(const QString& path) {
  return std::filesystem::path(QFile::encodeName(path).toStdString());
}

QString Reason(const std::exception& error) {
  return QString::fromUtf8(error.what());
}

// The wait cursor from construction until Restore or the end of the scope.
class WaitCursor {
public:
  explicit WaitCursor(PageUi& ui) : ui_(ui) { ui_.SetWaitCursor(true); }
  ~WaitCursor() { Restore(); }
  WaitCursor(const WaitCursor&) = delete;
  WaitCursor& operator=(const WaitCursor&) = delete;
  void Restore() {
    if (shown_) ui_.SetWaitCursor(false);
    shown_ = false;
  }

private:
  PageUi& ui_;
  bool shown_ = true;
};

int TemporaryFor(DocumentFormat format) {
  switch (format) {
  case DocumentFormat::Rtf:
    return kTempRtf;
  case DocumentFormat::Docx:
    return kTempDocx;
  case DocumentFormat::Xlsx:
    return kTempXlsx;
  case DocumentFormat::Pdf:
    return kTempPdf;
  case DocumentFormat::Text:
    break;
  }
  return kTempTxt;
}

// `title`: what the document is called, for the formats that keep a title.
void Export(const COCREngine& engine, DocumentFormat format, const QString& path,
            const QString& title, bool archival) {
  const std::filesystem::path file = FileName(path);
  switch (format) {
  case DocumentFormat::Text:
    return engine.SaveText(file);
  case DocumentFormat::Rtf:
    return engine.SaveRtf(file);
  case DocumentFormat::Docx:
    return engine.SaveDocx(file);
  case DocumentFormat::Xlsx:
    return engine.SaveXlsx(file);
  case DocumentFormat::Pdf:
    return engine.SavePdf(file, title.toStdString(), archival);
  }
}

// Save Image's choice by the extension of the file name: another type FreeImage writes where the
// name says so, JPEG for any other name.
PictureFormat PictureFormatForPath(const QString& path) {
  const QString extension = QFileInfo(path).suffix().toLower();
  if (extension == QLatin1String("png")) return PictureFormat::Png;
  if (extension == QLatin1String("tif") || extension == QLatin1String("tiff"))
    return PictureFormat::Tiff;
  if (extension == QLatin1String("bmp")) return PictureFormat::Bmp;
  return PictureFormat::Jpeg;
}

// Why nothing could be written at `path`, in the words of the document writers ("cannot write
// PATH: the folder ... does not exist"): they try a file beside it, as they would for a document.
QString WhyNotWritten(const QString& path) {
  try {
    const KOVA::writers::DocumentFile probe(FileName(path));
  } catch (const std::exception& error) {
    return Reason(error);
  }
  return QStringLiteral("cannot write %1: the disk may be full").arg(path);
}

// Copies `source` to `target` as the document writers write: beside the target first, then moved
// over it, so that a failure (a full disk, say) leaves a file already there intact. Throws
// CKOVAError naming the target and the reason.
void CopyReplacing(const QString& source, const QString& target) {
  QFile in(source);
  if (!in.open(QIODevice::ReadOnly))
    throw std::runtime_error("cannot read " + source.toStdString() + ": " +
                             in.errorString().toStdString());
  KOVA::writers::DocumentFile out(FileName(target));
  const QByteArray bytes = in.readAll();
  if (bytes.size() != in.size())
    throw std::runtime_error("cannot read " + source.toStdString() + ": " +
                             in.errorString().toStdString());
  out.Write(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
  out.Commit();
}

// A text export as the clipboard takes it: UTF-8 without a byte-order mark, CR LF read as LF. A
// file that cannot be read gives the empty text.
QString ReadTextExport(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  QByteArray bytes = file.readAll();
  if (bytes.startsWith("\xEF\xBB\xBF")) bytes.remove(0, 3);
  bytes.replace("\r\n", "\n");
  return QString::fromUtf8(bytes);
}

QString Now() {
  return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH-mm-ss"));
}

} // namespace

// --- Recognition ---

bool PageController::RecognizeCurrentPage() {
  WaitCursor wait(ui_);
  QString failure;
  try {
    if (!scanner_ || scanner_->Bits() == nullptr) {
      failure = QStringLiteral("There is no page to recognise.");
    } else {
      // The page goes to recognition as it is in memory, as a saved picture would show it: a
      // picture file written only to be read back would cost a tenth of the recognition.
      scanner_->ApplyPendingScale();
      const KOVA::PicturePixels page{
          scanner_->Bits(),   scanner_->Width(),
          scanner_->Height(), scanner_->BitsPerPixel(),
          scanner_->Pitch(),
          /*bottomUp=*/true,  static_cast<unsigned>(std::max(scanner_->DotsPerInch(), 0))};
      const RecognitionLanguageList languages = ReadRecognitionLanguages(settings_);
      engine_.Recognize(languages.Indices(), page);
    }
  } catch (const std::exception& error) {
    failure = Reason(error);
  }
  if (failure.isEmpty()) {
    EnterReady();
    return true;
  }
  TraceF("page: recognition failed: %s\n", qUtf8Printable(failure));
  // No document of an earlier recognition may pass for this page's.
  for (int temporary : {kTempRtf, kTempTxt, kTempDocx, kTempXlsx, kTempPdf}) {
    const QString& path = temporaryFiles_[temporary];
    if (QFileInfo(path).isFile()) QFile::remove(path);
  }
  // The message waits for the user: the cursor must not say that the program is busy.
  wait.Restore();
  ui_.ShowFailure(QLatin1String(kRecognizeFailed), failure);
  return false;
}

// --- Documents ---

QString PageController::FilterExtension(const QString& filter) {
  const qsizetype pattern = filter.indexOf(QLatin1String("*."));
  if (pattern < 0) return {};
  const qsizetype start = pattern + 2;
  qsizetype end = start;
  while (end < filter.size() && filter[end].isLetterOrNumber()) ++end;
  return filter.mid(start, end - start);
}

QString PageController::AskWhereToSave(const SaveDialog& dialog, int* chosenFilter) {
  const QString suggestion = QLatin1String(dialog.prefix) + Now() + QLatin1String(dialog.suffix);
  const PageUi::SaveChoice chosen =
      ui_.ChooseFileToSave(suggestion, dialog.filters, QLatin1String(dialog.defaultExtension));
  if (chosenFilter != nullptr) *chosenFilter = chosen.filter;
  // Whatever the answer, the page is whole again before anything else happens.
  ui_.RepaintWindow();
  const QString name = QFileInfo(chosen.path).fileName();
  if (name.isEmpty() || name.contains(QLatin1Char('.'))) return chosen.path;
  // A name typed without an extension gets the one of the type chosen in the filter, so that the
  // name says what the file holds and the type follows from it.
  const QString extension = chosen.filter >= 0 && chosen.filter < dialog.filters.size()
                                ? FilterExtension(dialog.filters[chosen.filter])
                                : QLatin1String(dialog.defaultExtension);
  return extension.isEmpty() ? chosen.path : chosen.path + QLatin1Char('.') + extension;
}

void PageController::CopyToChosenFile(const QString& temporary, const QString& chosen) {
  try {
    CopyReplacing(temporary, chosen);
  } catch (const std::exception& error) {
    TraceF("page: copying %s failed: %s\n", qUtf8Printable(temporary), error.what());
    ui_.ShowMessage(QStringLiteral("The document was not saved: %1.").arg(Reason(error)));
  }
}

void PageController::SaveDocument(const SaveDialog& dialog, std::optional<DocumentFormat> format) {
  int filter = -1;
  const QString chosen = AskWhereToSave(dialog, &filter);
  if (chosen.isEmpty()) return;
  if (!RecognizeCurrentPage()) return;
  // The extension of the chosen file name decides the format; folders play no part.
  const DocumentFormat written = format.value_or(DocumentFormatForPath(chosen.toStdString()));
  const QString& temporary = temporaryFiles_[TemporaryFor(written)];
  try {
    // The document is written to a temporary file first: its title is the chosen file's name.
    Export(engine_, written, temporary, QFileInfo(chosen).completeBaseName(),
           written == DocumentFormat::Pdf && filter >= 0 && filter == dialog.archivalFilter);
  } catch (const std::exception& error) {
    ui_.ShowMessage(QStringLiteral("The document was not saved: %1.").arg(Reason(error)));
    return;
  }
  // The path goes as chosen, letter case and all: on a case-sensitive file system another
  // spelling is another file.
  CopyToChosenFile(temporary, chosen);
}

void PageController::OnWord() {
  static const SaveDialog kWord{
      "OCR Content ", ".docx", {QStringLiteral("DOCX file (*.docx)")}, "docx"};
  SaveDocument(kWord, DocumentFormat::Docx);
}

void PageController::OnPdf() {
  // The second type writes the same page as PDF/A, for archives.
  const SaveDialog pdf{
      "OCR Content ",
      ".pdf",
      {QStringLiteral("PDF file (*.pdf)"), resources_.LoadString(string_id::kPdfArchivalFilter)},
      "pdf",
      1};
  SaveDocument(pdf, DocumentFormat::Pdf);
}

void PageController::OnSaveText() {
  static const SaveDialog kText{
      "OCR Content ",
      ".docx",
      {QStringLiteral("DOCX file (*.docx)"), QStringLiteral("PDF file (*.pdf)"),
       QStringLiteral("RTF file (*.rtf)"), QStringLiteral("XLSX file (*.xlsx)"),
       QStringLiteral("TXT file (*.txt)")},
      "docx"};
  SaveDocument(kText, std::nullopt);
}

// --- The picture ---

void PageController::OnSaveImage() {
  static const SaveDialog kImage{
      "Image Content ",
      ".jpg",
      {QStringLiteral("JPG file (*.JPG)"), QStringLiteral("BMP file (*.BMP)"),
       QStringLiteral("PNG file (*.PNG)"), QStringLiteral("TIFF file (*.TIF)")},
      "JPG"};
  const QString chosen = AskWhereToSave(kImage);
  if (chosen.isEmpty() || !scanner_) return;
  if (scanner_->SavePicture(QFile::encodeName(chosen).toStdString(), PictureFormatForPath(chosen)))
    return;
  const QString reason = scanner_->Bits() == nullptr ? QStringLiteral("there is no page to save")
                                                     : WhyNotWritten(chosen);
  ui_.ShowMessage(QStringLiteral("The picture was not saved: %1.").arg(reason));
}

void PageController::OnPrintImage() {
  // The sheet shows the page as the preview does: a stretch the scanner asked for is made first.
  if (scanner_) scanner_->ApplyPendingScale();
  ui_.PrintPage();
}

QRect PageController::PrintPlacement(QSize picture, QSize sheet) {
  if (picture.isEmpty() || sheet.isEmpty()) return {};
  const int w = picture.width(), h = picture.height();
  int dw = std::min(w, sheet.width());
  int dh = std::min(h, sheet.height());
  // In single precision, as the preview fits the picture: 5000 x 2000 on 4800 across comes out
  // 1920 high, where double precision truncates to 1919.
  const float rx = static_cast<float>(w) / static_cast<float>(dw);
  const float ry = static_cast<float>(h) / static_cast<float>(dh);
  // The side that must shrink most decides; the other follows it, truncated.
  if (ry > rx)
    dw = static_cast<int>(static_cast<float>(w) / ry);
  else
    dh = static_cast<int>(static_cast<float>(h) / rx);
  const int x = dw < sheet.width() ? (sheet.width() - dw) / 2 : 0;
  return QRect(x, 0, dw, dh);
}

int PageController::PrintResolution() const {
  const int dpi = scanner_ ? scanner_->DotsPerInch() : 0;
  return dpi >= kMinPrintDpi && dpi <= kMaxPrintDpi ? dpi : kScanDpi;
}

// --- The clipboard ---

void PageController::OnPasteText() {
  // No clipboard to take the text: nothing happens, not even recognition.
  if (!ui_.ClipboardAvailable()) return;
  if (!RecognizeCurrentPage()) return;
  const QString& text = temporaryFiles_[kTempTxt];
  try {
    engine_.SaveText(FileName(text));
  } catch (const std::exception& error) {
    ui_.ShowMessage(
        QStringLiteral("The text was not put on the clipboard: %1.").arg(Reason(error)));
    return;
  }
  ui_.SetClipboard(ReadTextExport(text), std::nullopt);
}

void PageController::OnPasteOcrContent() {
  if (!ui_.ClipboardAvailable()) return;
  if (!RecognizeCurrentPage()) return;
  const QString& rtfPath = temporaryFiles_[kTempRtf];
  const QString& textPath = temporaryFiles_[kTempTxt];
  try {
    engine_.SaveRtf(FileName(rtfPath));
    QFile file(rtfPath);
    if (!file.open(QIODevice::ReadOnly)) {
      ui_.ShowFailure(QLatin1String(kPasteOcrContentFailed), file.errorString());
      return;
    }
    QByteArray rtf;
    try {
      rtf = file.readAll();
    } catch (const std::bad_alloc&) {
      ui_.ShowFailure(QLatin1String(kAllocateMemoryFailed),
                      QStringLiteral("%1 bytes of RTF").arg(file.size()));
      return;
    }
    if (rtf.size() != file.size()) {
      ui_.ShowFailure(QLatin1String(kPasteOcrContentFailed), file.errorString());
      return;
    }
    engine_.SaveText(FileName(textPath));
    const QByteArray html = QByteArray::fromStdString(engine_.Html());
    ui_.SetClipboard(ReadTextExport(textPath), PageUi::RichText{rtf, html});
  } catch (const std::exception& error) {
    ui_.ShowFailure(QLatin1String(kPasteOcrContentFailed), Reason(error));
  }
}

} // namespace tessavo
