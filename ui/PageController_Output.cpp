// SPDX-License-Identifier: GPL-3.0-or-later
// The commands that take the page out of the program: documents, pictures, the clipboard and
// the printer.
#include "ui/PageController.h"

#include "app/InterfaceResources.h"
#include "app/StringIds.h"
#include "base/Trace.h"
#include "ocr/DocumentExport.h"
#include "ocr/LanguageCatalogue.h"
#include "ocr/engine/CKOVAError.h"
#include "ocr/engine/CPage.h"
#include "ocr/writers/DocumentFile.h"
#include "page/MultiPageTiff.h"
#include "page/PageBytes.h"
#include "page/PictureFiles.h"
#include "scan/CScanner_FreeImage.h"
#include "ui/FailureReasons.h"
#include "ui/PageButtons.h"
#include "ui/PageUi.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <exception>
#include <new>
#include <stdexcept>
#include <string_view>
#include <vector>

namespace tessavo {

// What a save dialog suggests and offers. The suggested name is the prefix (a string id), a
// space, the local time at which the command starts, and the suffix. Each filter entry is a
// type's name and its extension, shown as "DOCX file (*.docx)" in the interface language.
struct PageController::SaveDialog {
  struct Filter {
    const char* type;
    const char* extension;
    int text = 0; // a string of its own for the dialog's list; 0: the type and its extension
  };
  int prefix;
  const char* suffix;
  std::vector<Filter> filters;
  const char* defaultExtension;
  int archivalFilter = -1; // the filter that asks for PDF/A; -1: none
};

namespace {

// Positions in TemporaryFiles().
enum Temporary { kTempBmp = 0, kTempRtf, kTempTxt, kTempDocx, kTempXlsx, kTempPdf };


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
QString WhyNotWritten(InterfaceResources& resources, const QString& path) {
  try {
    const KOVA::writers::DocumentFile probe(FileName(path));
  } catch (const std::exception& error) {
    return FailureReason(resources, error);
  }
  return resources.LoadString(string_id::kCannotWrite)
      .arg(path, resources.LoadString(string_id::kReasonDiskMayBeFull));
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

namespace {

// The window shows one page; a document of pages gives each its own identity.
constexpr std::uint64_t kShownPage = 1;

// The page as the scan controller holds it, for the worker to read while the window goes on: a
// copy of the picture shares its pixels, which stay as they are whatever the page becomes
// meanwhile (a scan, an edit).
struct PageCopy {
  page::PagePicture picture;
  KOVA::PicturePixels pixels;
};

} // namespace

void PageController::StartWorking(const WorkProgress& shown) {
  WithdrawJoinOffer();
  working_ = true;
  // A picture being written cannot be stopped half way: there is nothing to cancel.
  cancelAsked_ = shown.writingPicture || shown.openingPicture;
  for (const PageButton& button : kPageButtons)
    if (HeldWhileWorking(button.id)) ui_.EnableButton(button.id, false);
  ui_.SetWaitCursor(true);
  ui_.ShowProgress(shown);
}

void PageController::StopWorking() {
  working_ = false;
  ui_.ShowProgress(std::nullopt);
  ui_.SetWaitCursor(false);
  // A button the page's modes never turn off (Setting) is on.
  for (const PageButton& button : kPageButtons) {
    if (!HeldWhileWorking(button.id)) continue;
    const auto wanted = wantedButtons_.find(button.id);
    ui_.EnableButton(button.id, wanted == wantedButtons_.end() || wanted->second);
  }
}

void PageController::OnCancelWork() {
  if (!working_ || cancelAsked_) return;
  cancelAsked_ = true;
  work_->Cancel();
}

void PageController::RemoveDocumentExports() {
  for (int temporary : {kTempRtf, kTempTxt, kTempDocx, kTempXlsx, kTempPdf}) {
    const QString& path = temporaryFiles_[temporary];
    if (QFileInfo(path).isFile()) QFile::remove(path);
  }
}

void PageController::RecognizeThen(std::function<void()> write,
                                   std::function<void(const QString&)> finish, bool needsPictures) {
  if (working_) return;
  if (!scanner_ || scanner_->Bits() == nullptr) {
    TraceF("page: recognition failed: there is no page\n");
    RemoveDocumentExports();
    ui_.ShowFailure(resources_.LoadString(string_id::kRecognizeFailed),
                    resources_.LoadString(string_id::kNoPageToRecognise));
    return;
  }
  // The page goes to recognition as it is in memory, as a saved picture would show it: a
  // picture file written only to be read back would cost a tenth of the recognition.
  scanner_->ApplyPendingScale();
  const RecognitionLanguageList languages = ReadRecognitionLanguages(settings_);
  const RecognitionKey key{kShownPage, pageRevision_,
                           {languages.Indices().begin(), languages.Indices().end()}};
  std::shared_ptr<PageCopy> page;
  std::optional<RecognisedPage> kept = recognitions_.Find(key);
  // A result kept as a layout alone (its recogniser let go) cannot show the picture in a PDF.
  if (kept && needsPictures && kept->pageRecognition.IsEmpty()) kept.reset();
  // The background recognised the page shown as the document keeps it, which is the page as it
  // is while no scan or trimming runs.
  std::optional<RecognitionKey> inBackground;
  if (!kept && !needsPictures && session_ && session_->Count() == 1 &&
      (mode_ == PageMode::Ready || mode_ == PageMode::Idle)) {
    const RecognitionKey documentKey = DocumentPageKey(0, languages.Indices());
    kept = recognitions_.Find(documentKey);
    if (!kept && background_ && background_->Pending(documentKey)) inBackground = documentKey;
  }
  if (!kept) {
    page = std::make_shared<PageCopy>();
    page->picture = scanner_->Page();
    page->pixels = RecognitionPixels(page->picture);
  }

  struct Outcome {
    std::optional<RecognisedPage> result;
    QString recognitionFailure; // in English, for the trace
    QString writeFailure;
    std::exception_ptr recognitionError; // told in the interface language
    std::exception_ptr writeError;
    bool cancelled = false;
  };
  auto outcome = std::make_shared<Outcome>();
  StartWorking(WorkProgress{1, 1, 0});
  // The engine is the worker's alone until the job's completion: the commands that would use it
  // are off meanwhile.
  work_->Run(
      [this, page, kept, inBackground, key, write = std::move(write),
       outcome](JobControl& control) mutable {
        // Being read in the background, the page is waited for rather than read twice.
        if (inBackground) {
          control.StartPage(1, 1);
          background_->WaitFor(
              *inBackground, [&control] { return control.Cancelled(); },
              [&control](int percent) { control.Progress(percent); });
          if (control.Cancelled()) return;
          kept = recognitions_.Find(*inBackground);
        }
        try {
          if (kept) {
            engine_.Adopt(*kept);
          } else {
            control.StartPage(1, 1);
            ++outputRecognitions_;
            engine_.Recognize(key.languages, page->pixels, &control);
          }
          outcome->result = engine_.Result();
        } catch (const KOVA::CKOVAError& error) {
          if (error.GetKind() == KOVA::CKOVAError::Kind::Cancelled)
            outcome->cancelled = true;
          else
            outcome->recognitionFailure = Reason(error);
          outcome->recognitionError = std::current_exception();
          return;
        } catch (const std::exception& error) {
          outcome->recognitionFailure = Reason(error);
          outcome->recognitionError = std::current_exception();
          return;
        }
        if (control.Cancelled()) return;
        try {
          write();
        } catch (const std::exception& error) {
          outcome->writeFailure = Reason(error);
          outcome->writeError = std::current_exception();
        }
      },
      [this, key, outcome, finish = std::move(finish)](bool cancelled) {
        StopWorking();
        if (cancelled || cancelAsked_ || outcome->cancelled) {
          // Nothing of a cancelled command stays: a document half made is no document.
          TraceF("page: the command was cancelled\n");
          RemoveDocumentExports();
          if (outcome->result && key.revision == pageRevision_)
            recognitions_.Store(key, *outcome->result);
          ui_.ShowConfirmation(resources_.LoadString(string_id::kCancelled));
          return;
        }
        if (!outcome->recognitionFailure.isEmpty()) {
          TraceF("page: recognition failed: %s\n", qUtf8Printable(outcome->recognitionFailure));
          // No document of an earlier recognition may pass for this page's.
          RemoveDocumentExports();
          ui_.ShowFailure(resources_.LoadString(string_id::kRecognizeFailed),
                          FailureReason(resources_, outcome->recognitionError));
          return;
        }
        if (key.revision != pageRevision_) {
          // What was read is the page as it was: it must not pass for the page now shown.
          TraceF("page: the page changed during recognition; its result is dropped\n");
          RemoveDocumentExports();
          ui_.ShowConfirmation(resources_.LoadString(string_id::kPageChangedMeanwhile));
          return;
        }
        recognitions_.Store(key, *outcome->result);
        EnterReady();
        finish(outcome->writeFailure.isEmpty() ? QString()
                                               : FailureReason(resources_, outcome->writeError));
      });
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
  const QString suggestion =
      resources_.LoadString(dialog.prefix) + QLatin1Char(' ') + Now() + QLatin1String(dialog.suffix);
  QStringList filters;
  for (const SaveDialog::Filter& filter : dialog.filters)
    filters << (filter.text != 0 ? resources_.LoadString(filter.text)
                                 : resources_.LoadString(string_id::kFileFilter)
                                       .arg(QLatin1String(filter.type), QLatin1String(filter.extension)));
  const PageUi::SaveChoice chosen =
      ui_.ChooseFileToSave(suggestion, filters, QLatin1String(dialog.defaultExtension));
  if (chosenFilter != nullptr) *chosenFilter = chosen.filter;
  // Whatever the answer, the page is whole again before anything else happens.
  ui_.RepaintWindow();
  const QString name = QFileInfo(chosen.path).fileName();
  if (name.isEmpty() || name.contains(QLatin1Char('.'))) return chosen.path;
  // A name typed without an extension gets the one of the type chosen in the filter, so that the
  // name says what the file holds and the type follows from it.
  const QString extension = chosen.filter >= 0 && chosen.filter < filters.size()
                                ? FilterExtension(filters[chosen.filter])
                                : QLatin1String(dialog.defaultExtension);
  return extension.isEmpty() ? chosen.path : chosen.path + QLatin1Char('.') + extension;
}

bool PageController::CopyToChosenFile(const QString& temporary, const QString& chosen) {
  try {
    CopyReplacing(temporary, chosen);
  } catch (const std::exception& error) {
    TraceF("page: copying %s failed: %s\n", qUtf8Printable(temporary), error.what());
    ui_.ShowMessage(
        resources_.LoadString(string_id::kDocumentNotSaved).arg(FailureReason(resources_, error)));
    return false;
  }
  return true;
}

void PageController::SaveDocument(const SaveDialog& dialog, std::optional<DocumentFormat> format) {
  if (working_) return;
  int filter = -1;
  const QString chosen = AskWhereToSave(dialog, &filter);
  if (chosen.isEmpty()) return;
  // The extension of the chosen file name decides the format; folders play no part.
  const DocumentFormat type = format.value_or(DocumentFormatForPath(chosen.toStdString()));
  const QString temporary = temporaryFiles_[TemporaryFor(type)];
  // The document is written to a temporary file first: its title is the chosen file's name.
  const QString title = QFileInfo(chosen).completeBaseName();
  const bool archival =
      type == DocumentFormat::Pdf && filter >= 0 && filter == dialog.archivalFilter;
  // The pages written, as they are now: one changed while it is written stays unsaved.
  const std::vector<document::PageKey> written = PagesWritten(WritesWholeDocument());
  auto done = [this, temporary, chosen, written](const QString& failure) {
    if (!failure.isEmpty()) {
      ui_.ShowMessage(resources_.LoadString(string_id::kDocumentNotSaved).arg(failure));
      return;
    }
    // The path goes as chosen, letter case and all: on a case-sensitive file system another
    // spelling is another file.
    if (CopyToChosenFile(temporary, chosen)) {
      session_->Saved(written);
      ui_.ShowConfirmation(
          resources_.LoadString(string_id::kSaved).arg(QFileInfo(chosen).fileName()));
    }
  };
  if (WritesWholeDocument()) {
    WriteWholeDocument(type, temporary, title, std::move(done), {}, archival);
    return;
  }
  RecognizeThen(
      [this, type, temporary, title, archival] {
        Export(engine_, type, temporary, title, archival);
      },
      std::move(done), type == DocumentFormat::Pdf);
}

void PageController::OnWord() {
  static const SaveDialog kWord{string_id::kOcrContentName, ".docx", {{"DOCX", "docx"}}, "docx"};
  SaveDocument(kWord, DocumentFormat::Docx);
}

void PageController::OnPdf() {
  // The second type writes the same page as PDF/A, for archives.
  static const SaveDialog kPdf{string_id::kOcrContentName,
                               ".pdf",
                               {{"PDF", "pdf"}, {"PDF", "pdf", string_id::kPdfArchivalFilter}},
                               "pdf",
                               1};
  SaveDocument(kPdf, DocumentFormat::Pdf);
}

void PageController::OnSaveText() {
  static const SaveDialog kText{
      string_id::kOcrContentName,
      ".docx",
      {{"DOCX", "docx"}, {"PDF", "pdf"}, {"RTF", "rtf"}, {"XLSX", "xlsx"}, {"TXT", "txt"}},
      "docx"};
  SaveDocument(kText, std::nullopt);
}

// --- The picture ---

void PageController::OnSaveImage() {
  if (working_) return;
  static const SaveDialog kImage{string_id::kImageContentName,
                                 ".jpg",
                                 {{"JPG", "JPG"}, {"BMP", "BMP"}, {"PNG", "PNG"}, {"TIFF", "TIF"}},
                                 "JPG"};
  const QString chosen = AskWhereToSave(kImage);
  if (chosen.isEmpty() || !scanner_) return;
  // A TIFF holds pages: a document of many goes into one file, a page a page, in order.
  if (WritesWholeDocument() && PictureFormatForPath(chosen) == PictureFormat::Tiff) {
    SaveDocumentAsTiff(chosen);
    return;
  }
  if (scanner_->Bits() == nullptr) {
    ui_.ShowMessage(resources_.LoadString(string_id::kPictureNotSaved)
                        .arg(resources_.LoadString(string_id::kNoPageToSave)));
    return;
  }
  // Encoding a page takes long enough to be felt: the worker writes a copy of the picture (its
  // pixels shared, unchanged whatever the page becomes meanwhile).
  scanner_->ApplyPendingScale();
  const page::PagePicture picture = scanner_->Page();
  const std::string path = QFile::encodeName(chosen).toStdString();
  const PictureFormat format = PictureFormatForPath(chosen);
  auto written = std::make_shared<bool>(false);
  const std::vector<document::PageKey> pages = PagesWritten(/*wholeDocument=*/false);
  StartWorking(WorkProgress{1, 1, 0, /*writingPicture=*/true});
  work_->Run([picture, path, format, written](JobControl&) {
    *written = page::SavePicture(picture, path, format);
  },
             [this, chosen, written, pages](bool) {
               StopWorking();
               if (*written) {
                 session_->Saved(pages);
                 ui_.ShowConfirmation(resources_.LoadString(string_id::kSaved)
                                          .arg(QFileInfo(chosen).fileName()));
                 return;
               }
               ui_.ShowMessage(
                   resources_.LoadString(string_id::kPictureNotSaved).arg(WhyNotWritten(resources_, chosen)));
             });
}

void PageController::SaveDocumentAsTiff(const QString& chosen) {
  // Where each page can be read from is taken here, where the document lives; the worker reads,
  // decodes and writes them page after page, one picture in memory at a time.
  const document::Document& document = session_->Document();
  const std::vector<document::PageKey> pages = PagesWritten(/*wholeDocument=*/true);
  auto sources = std::make_shared<std::vector<document::PageSource>>();
  for (std::size_t i = 0; i < document.Count(); ++i)
    sources->push_back(document.Source(i));
  const std::string path = QFile::encodeName(chosen).toStdString();
  auto written = std::make_shared<bool>(false);
  StartWorking(WorkProgress{1, 1, 0, /*writingPicture=*/true});
  work_->Run(
      [sources, path, written](JobControl&) {
        page::MultiPageTiff tiff;
        bool fine = tiff.Open(path);
        for (const document::PageSource& source : *sources) {
          if (!fine) break;
          const std::optional<std::string> content = source.Read();
          page::PagePicture picture = content ? page::DecodePage(*content) : page::PagePicture();
          picture.ApplyPendingScale();
          fine = tiff.Append(picture);
        }
        *written = fine && tiff.Close();
      },
      [this, chosen, written, pages](bool) {
        StopWorking();
        if (*written) {
          session_->Saved(pages);
          ui_.ShowConfirmation(
              resources_.LoadString(string_id::kSaved).arg(QFileInfo(chosen).fileName()));
          return;
        }
        ui_.ShowMessage(resources_.LoadString(string_id::kPictureNotSaved)
                            .arg(WhyNotWritten(resources_, chosen)));
      });
}

void PageController::OnPrintImage() {
  if (working_) return;
  // The sheet shows the page as the preview does: a stretch the scanner asked for is made first.
  if (scanner_) scanner_->ApplyPendingScale();
  ui_.PrintPage();
}

void PageController::RunPrintJob(int pages, std::function<void(JobControl&)> draw,
                                 std::function<void(bool cancelled)> finished) {
  if (working_) {
    // Another command began while the Print dialog was up: the job does not start.
    TraceF("page: the print job waits for no other command; it is not started\n");
    finished(true);
    return;
  }
  printing_ = true;
  StartWorking(WorkProgress{1, std::max(pages, 1), 0, false, /*printing=*/true});
  work_->Run(std::move(draw), [this, finished = std::move(finished)](bool cancelled) {
    const bool asked = cancelled || cancelAsked_;
    printing_ = false;
    StopWorking();
    finished(asked);
  });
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

namespace {

// A page's text with nothing in it but spaces and line ends: recognition read no word.
bool Blank(const QString& text) { return text.trimmed().isEmpty(); }

} // namespace

void PageController::OnPasteText() {
  if (working_) return;
  // No clipboard to take the text: nothing happens, not even recognition.
  if (!ui_.ClipboardAvailable()) return;
  const QString text = temporaryFiles_[kTempTxt];
  auto done = [this, text](const QString& failure) {
    if (!failure.isEmpty()) {
      ui_.ShowMessage(resources_.LoadString(string_id::kTextNotCopied).arg(failure));
      return;
    }
    const QString content = ReadTextExport(text);
    ui_.SetClipboard(content, std::nullopt);
    ui_.ShowConfirmation(resources_.LoadString(Blank(content) ? string_id::kNothingRecognised
                                                              : string_id::kTextCopied));
  };
  // A document of many pages goes on the clipboard whole.
  if (WritesWholeDocument()) {
    WriteWholeDocument(DocumentFormat::Text, text, QString(), std::move(done));
    return;
  }
  RecognizeThen([this, text] { engine_.SaveText(FileName(text)); }, std::move(done));
}

void PageController::OnPasteOcrContent() {
  if (working_) return;
  if (!ui_.ClipboardAvailable()) return;
  const QString rtfPath = temporaryFiles_[kTempRtf];
  const QString textPath = temporaryFiles_[kTempTxt];
  // What the worker made for the clipboard, or why it could not.
  struct Copied {
    QByteArray rtf;
    QByteArray html;
    QString failure;
    QString reason;
  };
  auto copied = std::make_shared<Copied>();
  auto done = [this, textPath, copied](const QString& failure) {
    if (!failure.isEmpty()) {
      ui_.ShowFailure(resources_.LoadString(string_id::kPasteOcrContentFailed), failure);
      return;
    }
    if (!copied->failure.isEmpty()) {
      ui_.ShowFailure(copied->failure, copied->reason);
      return;
    }
    const QString content = ReadTextExport(textPath);
    ui_.SetClipboard(content, PageUi::RichText{copied->rtf, copied->html});
    ui_.ShowConfirmation(resources_.LoadString(Blank(content) ? string_id::kNothingRecognised
                                                              : string_id::kRichTextCopied));
  };
  if (WritesWholeDocument()) {
    // The whole document: its RTF, its text and its HTML, from one recognition of each page.
    WriteWholeDocument(
        DocumentFormat::Rtf, rtfPath, QString(), std::move(done),
        [this, rtfPath, textPath, copied](const KOVA::DOCUMENT_OUTPUT::CDocumentOutput& output,
                                          const std::vector<KOVA::CPage>& pages) {
          QFile file(rtfPath);
          if (!file.open(QIODevice::ReadOnly)) {
            copied->failure = resources_.LoadString(string_id::kPasteOcrContentFailed);
            copied->reason = file.errorString();
            return;
          }
          copied->rtf = file.readAll();
          output.Save(FileName(textPath), ExportParameters(DocumentFormat::Text), pages.data(),
                      pages.size());
          copied->html = QByteArray::fromStdString(output.Html(pages.data(), pages.size()));
        });
    return;
  }
  RecognizeThen(
      [this, rtfPath, textPath, copied] {
        engine_.SaveRtf(FileName(rtfPath));
        QFile file(rtfPath);
        if (!file.open(QIODevice::ReadOnly)) {
          copied->failure = resources_.LoadString(string_id::kPasteOcrContentFailed);
          copied->reason = file.errorString();
          return;
        }
        try {
          copied->rtf = file.readAll();
        } catch (const std::bad_alloc&) {
          copied->failure = resources_.LoadString(string_id::kAllocateMemoryFailed);
          copied->reason = QStringLiteral("%1 bytes of RTF").arg(file.size());
          return;
        }
        if (copied->rtf.size() != file.size()) {
          copied->failure = resources_.LoadString(string_id::kPasteOcrContentFailed);
          copied->reason = file.errorString();
          return;
        }
        engine_.SaveText(FileName(textPath));
        copied->html = QByteArray::fromStdString(engine_.Html());
      },
      std::move(done));
}

} // namespace tessavo
