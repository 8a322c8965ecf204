// SPDX-License-Identifier: GPL-3.0-or-later
// Documents of many pages written whole: each page read back from the work folder, recognised
// in turn on the worker, and written one document page per page, in order.
#include "ui/PageController.h"

#include "app/InterfaceResources.h"
#include "app/StringIds.h"
#include "base/Trace.h"
#include "ocr/DocumentExport.h"
#include "ocr/LanguageCatalogue.h"
#include "ocr/engine/CKOVA.h"
#include "ocr/engine/CKOVAError.h"
#include "ocr/output/CDocumentOutput.h"
#include "page/PageBytes.h"
#include "scan/CScanner_FreeImage.h"
#include "ui/FailureReasons.h"
#include "ui/PageUi.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <memory>
#include <vector>

namespace tessavo {

bool PageController::WritesWholeDocument() const { return session_ && session_->Count() > 1; }

int PageController::PrintPageCount() const {
  return WritesWholeDocument() ? session_->Count() : 1;
}

std::vector<PageController::PrintSheet> PageController::PrintSheets(int first, int last) const {
  std::vector<PrintSheet> sheets;
  if (!WritesWholeDocument()) {
    sheets.push_back({scanner_ ? scanner_->Page() : page::PagePicture(), {}});
    return sheets;
  }
  // The page shown is kept at every change: the document's copy is the page as it is. Where it
  // is is taken here, where the document lives; reading (a page still being written is read
  // from memory) and decoding wait for the job's thread.
  for (int index = first; index <= last; ++index)
    sheets.push_back({{}, session_->Document().Source(static_cast<std::size_t>(index))});
  return sheets;
}

page::PagePicture PageController::PrintSheet::Picture() const {
  if (!source) return picture;
  const std::optional<std::string> content = source->Read();
  if (!content) return {};
  page::PagePicture decoded = page::DecodePage(*content);
  decoded.ApplyPendingScale();
  return decoded;
}

void PageController::WriteWholeDocument(KOVA::DOCUMENT_OUTPUT::DocumentFormat format,
                                        const QString& temporary, const QString& title,
                                        std::function<void(const QString&)> finish,
                                        WholeDocumentWrite alsoWrite, bool pdfArchival) {
  using KOVA::DOCUMENT_OUTPUT::DocumentFormat;
  if (working_) return;
  // The page shown is kept at every change: the work folder holds the document as it is.
  const RecognitionLanguageList languages = ReadRecognitionLanguages(settings_);
  // Where each page is read when its turn comes, so that one picture at a time is in memory.
  auto sources = std::make_shared<std::vector<document::PageSource>>();
  // The pages recognised in the background, and the keys under which what is recognised now is
  // kept. A PDF shows the pictures, which the kept results have let go of.
  auto kept = std::make_shared<std::vector<std::optional<RecognisedPage>>>();
  auto keys = std::make_shared<std::vector<RecognitionKey>>();
  const document::Document& document = session_->Document();
  for (std::size_t i = 0; i < document.Count(); ++i) {
    keys->push_back(DocumentPageKey(i, languages.Indices()));
    kept->push_back(format == DocumentFormat::Pdf ? std::nullopt : recognitions_.Find(keys->back()));
    sources->push_back(kept->back() ? document::PageSource() : document.Source(i));
    if (!kept->back() && sources->back().Empty()) {
      ui_.ShowFailure(resources_.LoadString(string_id::kRecognizeFailed),
                      resources_.LoadString(string_id::kPageNotReadBack).arg(i + 1));
      return;
    }
  }
  auto indices = std::make_shared<std::vector<std::int32_t>>(languages.Indices().begin(),
                                                              languages.Indices().end());
  struct Outcome {
    QString recognitionFailure; // in English, for the trace
    QString writeFailure;
    std::exception_ptr recognitionError; // told in the interface language
    std::exception_ptr writeError;
    int unreadablePage = 0; // a page that could not be read back, from 1
    bool cancelled = false;
  };
  auto outcome = std::make_shared<Outcome>();
  const std::filesystem::path target(QFile::encodeName(temporary).toStdString());
  const std::string pdfTitle = title.toStdString();
  StartWorking(WorkProgress{1, static_cast<int>(sources->size()), 0, /*writingPicture=*/false});
  work_->Run(
      [this, sources, kept, keys, indices, format, target, pdfTitle, pdfArchival, outcome,
       alsoWrite = std::move(alsoWrite)](JobControl& control) {
        const int count = static_cast<int>(sources->size());
        const auto parameters = ExportParameters(format, pdfTitle, pdfArchival);
        std::optional<KOVA::DOCUMENT_OUTPUT::CDocumentOutput> output;
        std::optional<KOVA::DOCUMENT_OUTPUT::CPdfOutput> pdf;
        std::vector<KOVA::CPage> pages;
        try {
          output = KOVA::DOCUMENT_OUTPUT::CDocumentOutput::Create(KOVA::CKOVA::Create());
          // A PDF takes each page as it is recognised and lets go of its picture.
          if (format == DocumentFormat::Pdf) pdf.emplace(output->BeginPdf(target, parameters));
        } catch (const std::exception& error) {
          outcome->writeFailure = QString::fromUtf8(error.what());
          outcome->writeError = std::current_exception();
          return;
        }
        for (int i = 0; i < count; ++i) {
          auto& result = (*kept)[static_cast<std::size_t>(i)];
          bool waited = false;
          // A page the background is reading is waited for: read here, it would be read twice.
          if (!result && background_ && format != DocumentFormat::Pdf) {
            control.StartPage(i + 1, count);
            waited = true;
            const RecognitionKey& key = (*keys)[static_cast<std::size_t>(i)];
            // The background's own progress of the page, not a page standing at 0 %.
            background_->WaitFor(
                key, [&control] { return control.Cancelled(); },
                [&control](int percent) { control.Progress(percent); });
            if (control.Cancelled()) return;
            result = recognitions_.Find(key);
          }
          if (result) {
            // A page waited for stays where the background's progress left it.
            if (!waited) control.StartPage(i + 1, count);
            pages.push_back(result->page);
            continue;
          }
          const std::optional<std::string> content = (*sources)[static_cast<std::size_t>(i)].Read();
          page::PagePicture picture = content ? page::DecodePage(*content) : page::PagePicture();
          if (picture.Empty()) {
            outcome->unreadablePage = i + 1;
            return;
          }
          picture.ApplyPendingScale();
          const KOVA::PicturePixels pixels = RecognitionPixels(picture);
          try {
            control.StartPage(i + 1, count);
            ++outputRecognitions_;
            engine_.Recognize(*indices, pixels, &control);
          } catch (const KOVA::CKOVAError& error) {
            if (error.GetKind() == KOVA::CKOVAError::Kind::Cancelled)
              outcome->cancelled = true;
            else
              outcome->recognitionFailure = QString::fromUtf8(error.what());
            outcome->recognitionError = std::current_exception();
            return;
          } catch (const std::exception& error) {
            outcome->recognitionFailure = QString::fromUtf8(error.what());
            outcome->recognitionError = std::current_exception();
            return;
          }
          if (control.Cancelled()) return;
          try {
            KOVA::CPage recognised = engine_.Page();
            if (pdf) pdf->AddPage(recognised);
            recognised.ReleasePictures();
            if (!pdf) pages.push_back(recognised);
            // Kept as the background keeps its own: the next output of the page reads it.
            recognitions_.Store((*keys)[static_cast<std::size_t>(i)],
                                RecognisedPage{engine_.Engine(), {}, {}, recognised});
          } catch (const std::exception& error) {
            outcome->writeFailure = QString::fromUtf8(error.what());
          outcome->writeError = std::current_exception();
            return;
          }
        }
        try {
          if (pdf)
            pdf->Close();
          else
            output->Save(target, parameters, pages.data(), pages.size());
          if (!pdf && alsoWrite) alsoWrite(*output, pages);
        } catch (const std::exception& error) {
          outcome->writeFailure = QString::fromUtf8(error.what());
          outcome->writeError = std::current_exception();
        }
      },
      [this, outcome, finish = std::move(finish)](bool cancelled) {
        StopWorking();
        if (cancelled || cancelAsked_ || outcome->cancelled) {
          TraceF("page: the command was cancelled\n");
          RemoveDocumentExports();
          ui_.ShowConfirmation(resources_.LoadString(string_id::kCancelled));
          return;
        }
        if (outcome->unreadablePage > 0) {
          TraceF("page: page %d of the document cannot be read back\n", outcome->unreadablePage);
          RemoveDocumentExports();
          ui_.ShowFailure(resources_.LoadString(string_id::kRecognizeFailed),
                          resources_.LoadString(string_id::kPageNotReadBack).arg(outcome->unreadablePage));
          return;
        }
        if (!outcome->recognitionFailure.isEmpty()) {
          TraceF("page: recognition failed: %s\n", qUtf8Printable(outcome->recognitionFailure));
          RemoveDocumentExports();
          ui_.ShowFailure(resources_.LoadString(string_id::kRecognizeFailed),
                          FailureReason(resources_, outcome->recognitionError));
          return;
        }
        EnterReady();
        finish(outcome->writeFailure.isEmpty() ? QString()
                                               : FailureReason(resources_, outcome->writeError));
      });
}

} // namespace tessavo
