// SPDX-License-Identifier: GPL-3.0-or-later
// The output commands without the window: the save dialogs they ask, which file each writes in
// which format, what reaches the clipboard, and what the user is told when something fails.
#include "scan/CScanner_FreeImage.h"
#include "scansim/ScanPicture.h"
#include "tests/support/PageRenderer.h"
#include "tests/support/Processes.h"
#include "tests/support/TestSupport.h"
#include "tests/ui/PageFixture.h"
#include "ui/PageController.h"

#include <QImage>
#include <QRegularExpression>

#include <gmock/gmock.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>

#include <sys/fsuid.h>
#include <unistd.h>

namespace tessavo {
namespace {

namespace fs = std::filesystem;
using test::PageWorld;
using test::Q;
using test::RecordingUi;
using test::TempDir;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

struct Page {
  Page() {
    page = world.MakePage(ui);
    page->OnInitDialog();
  }
  // The page shows `lines` of rendered text; returns the text its recognition reads.
  std::string ShowText(const std::vector<std::string>& lines) {
    const fs::path picture = world.work / "page.png";
    const std::string text = test::RenderLines(picture, lines);
    Open(picture);
    EXPECT_EQ(page->Mode(), PageMode::Ready);
    return text;
  }
  // Opening a picture has a band and a busy cursor of its own: the commands' are looked at.
  void Open(const fs::path& picture) {
    const auto progressBefore = ui.progress.size();
    const auto cursorBefore = ui.waitCursor.size();
    page->LoadPicture(Q(picture));
    ui.progress.erase(ui.progress.begin() + static_cast<std::ptrdiff_t>(progressBefore),
                      ui.progress.end());
    ui.waitCursor.erase(ui.waitCursor.begin() + static_cast<std::ptrdiff_t>(cursorBefore),
                        ui.waitCursor.end());
  }
  // The page shows a white picture of `width` x `height` at `dpi`.
  void ShowPicture(int width, int height, int dpi = 300) {
    QImage picture(width, height, QImage::Format_RGB888);
    picture.fill(Qt::white);
    picture.setDotsPerMeterX(static_cast<int>(dpi / 0.0254 + 0.5));
    picture.setDotsPerMeterY(picture.dotsPerMeterX());
    const fs::path file = world.work / "picture.png";
    ASSERT_TRUE(picture.save(Q(file)));
    Open(file);
  }
  // The user picks `name` in the out folder, with filter entry `filter` chosen, in the next save
  // dialog.
  fs::path Choose(const std::string& name, int filter = 0) {
    ui.savePath = Q(out / name);
    ui.saveFilter = filter;
    return out / name;
  }
  fs::path Temporary(const std::string& name) const { return world.work / "Tessavo" / name; }

  PageWorld world{false};
  RecordingUi ui;
  std::unique_ptr<PageController> page;
  TempDir out;
};

// What a file holds, by its first bytes and its parts: bmp, png, jpeg, tiff, pdf, rtf, docx,
// xlsx, or text; "missing" when there is no file.
std::string Kind(const fs::path& file) {
  if (!fs::is_regular_file(file)) return "missing";
  const std::string bytes = test::ReadFile(file);
  const auto starts = [&](std::string_view magic) { return bytes.starts_with(magic); };
  if (starts("BM")) return "bmp";
  if (starts("\x89PNG")) return "png";
  if (starts("\xFF\xD8\xFF")) return "jpeg";
  if (starts(std::string_view("II*\0", 4)) || starts(std::string_view("MM\0*", 4))) return "tiff";
  if (starts("%PDF-")) return "pdf";
  if (starts("{\\rtf")) return "rtf";
  if (starts("PK") && bytes.find("word/document.xml") != std::string::npos) return "docx";
  if (starts("PK") && bytes.find("xl/workbook.xml") != std::string::npos) return "xlsx";
  return "text";
}

// The value of `key` ("Title") in the document information that pdfinfo reads from `pdf`.
// Whether the PDF says it is PDF/A-2b and carries its output intent (the writers' tests check
// the whole of it).
bool IsPdfA(const fs::path& pdf) {
  const std::string bytes = test::ReadFile(pdf);
  return bytes.find("<pdfaid:part>2</pdfaid:part>") != std::string::npos &&
         bytes.find("/OutputIntents") != std::string::npos;
}

std::string PdfInfo(const fs::path& pdf, const std::string& key) {
  const TempDir dir;
  const std::string output = (dir / "info").string();
  const pid_t pid = test::Spawn({"/usr/bin/pdfinfo", "-enc", "UTF-8", pdf.string()}, {}, output);
  EXPECT_GT(pid, 0);
  EXPECT_EQ(test::WaitExit(pid), 0) << test::ReadFile(output);
  std::istringstream info(test::ReadFile(output));
  for (std::string line; std::getline(info, line);) {
    if (!line.starts_with(key + ":")) continue;
    const std::size_t value = line.find_first_not_of(' ', key.size() + 1);
    return value == std::string::npos ? std::string() : line.substr(value);
  }
  return "no " + key;
}

// The engine's models folder for the object's life: an empty one makes every recognition fail.
class NoModels {
public:
  NoModels() {
    if (const char* old = std::getenv("TESSDATA_PREFIX")) old_ = old;
    ::setenv("TESSDATA_PREFIX", dir_.Path().c_str(), 1);
  }
  ~NoModels() {
    if (old_)
      ::setenv("TESSDATA_PREFIX", old_->c_str(), 1);
    else
      ::unsetenv("TESSDATA_PREFIX");
  }
  NoModels(const NoModels&) = delete;
  NoModels& operator=(const NoModels&) = delete;

private:
  TempDir dir_;
  std::optional<std::string> old_;
};

using Command = void (PageController::*)();

// File permissions count for this thread as for an ordinary user while the object lives, also
// when the tests run as root (who may write anything): the file system user becomes nobody, which
// drops root's right to override them. The page's folders are opened to that user first.
class FilesAsOrdinaryUser {
public:
  explicit FilesAsOrdinaryUser(const Page& page) {
    for (const fs::path& folder : {page.world.work.Path(), page.out.Path()})
      fs::permissions(folder, fs::perms(0755));
    fs::permissions(page.world.work / "Tessavo", fs::perms::all);
    if (::geteuid() == 0) {
      ::setfsuid(kNobody);
      ::setfsgid(kNobody);
      switched_ = true;
    }
  }
  ~FilesAsOrdinaryUser() {
    if (!switched_) return;
    ::setfsuid(0);
    ::setfsgid(0);
  }
  FilesAsOrdinaryUser(const FilesAsOrdinaryUser&) = delete;
  FilesAsOrdinaryUser& operator=(const FilesAsOrdinaryUser&) = delete;

private:
  static constexpr unsigned kNobody = 65534;
  bool switched_ = false;
};

using test::Listing;

TEST(OutputCommandsTest, SaveDialogsSuggestTheTimeAndCancellingOnlyRepaints) {
  struct Case {
    const char* name;
    Command command;
    const char* suggestion; // a pattern
    QStringList filters;
    const char* extension;
  };
  const QString time = QStringLiteral("\\d{4}-\\d\\d-\\d\\d \\d\\d-\\d\\d-\\d\\d");
  const Case cases[] = {
      {"Word", &PageController::OnWord, "OCR Content %1\\.docx", {"DOCX file (*.docx)"}, "docx"},
      {"Save Text",
       &PageController::OnSaveText,
       "OCR Content %1\\.docx",
       {"DOCX file (*.docx)", "PDF file (*.pdf)", "RTF file (*.rtf)", "XLSX file (*.xlsx)",
        "TXT file (*.txt)"},
       "docx"},
      {"PDF",
       &PageController::OnPdf,
       "OCR Content %1\\.pdf",
       {"PDF file (*.pdf)", "PDF/A file for archiving (*.pdf)"},
       "pdf"},
      {"Save Image",
       &PageController::OnSaveImage,
       "Image Content %1\\.jpg",
       {"JPG file (*.JPG)", "BMP file (*.BMP)", "PNG file (*.PNG)", "TIFF file (*.TIF)"},
       "JPG"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Page page;
    page.ShowPicture(40, 30);
    const int windowRepaints = page.ui.windowRepaints;
    (page.page.get()->*c.command)();
    ASSERT_EQ(page.ui.saveDialogs.size(), 1u);
    const RecordingUi::SaveDialog& dialog = page.ui.saveDialogs[0];
    const QRegularExpression suggestion(
        QRegularExpression::anchoredPattern(QString::fromLatin1(c.suggestion).arg(time)));
    EXPECT_TRUE(suggestion.match(dialog.suggestedName).hasMatch())
        << qPrintable(dialog.suggestedName);
    EXPECT_EQ(dialog.filters, c.filters);
    EXPECT_EQ(dialog.defaultExtension, QLatin1String(c.extension));
    // Cancelled: the page is repainted whole, and nothing else happens.
    EXPECT_EQ(page.ui.windowRepaints, windowRepaints + 1);
    EXPECT_TRUE(page.ui.waitCursor.empty());
    EXPECT_TRUE(page.ui.messages.isEmpty());
    EXPECT_TRUE(fs::is_empty(page.out.Path()));
  }
}

TEST(OutputCommandsTest, SaveTextChoosesTheFormatByTheFileNameOrElseTheFilterAndKeepsItsCase) {
  Page page;
  const std::string text = page.ShowText({"Saved as chosen"});
  struct Case {
    const char* name;
    int filter;          // the entry chosen: DOCX, PDF, RTF, XLSX, TXT
    const char* written; // the file written, when not the name itself
    const char* kind;
    const char* temporary;
  };
  const Case cases[] = {
      {"Report.RTF", 0, nullptr, "rtf", "temp.rtf"},
      {"scan.txt.docx", 1, nullptr, "docx", "temp.docx"}, // the name wins over the filter
      {"Sheet.Xlsx", 0, nullptr, "xlsx", "temp.xlsx"},
      {"x.rtf-old/notes.txt", 0, nullptr, "text", "temp.txt"}, // folders play no part
      {"notes.old", 3, nullptr, "text", "temp.txt"},           // another extension: plain text
      // A name without an extension: the filter's type, and its extension added.
      {"filtertest", 2, "filtertest.rtf", "rtf", "temp.rtf"},
      {"x.pdf/plain", 4, "x.pdf/plain.txt", "text", "temp.txt"},
      {"page", 1, "page.pdf", "pdf", "temp.pdf"},
      {"document", 0, "document.docx", "docx", "temp.docx"},
  };
  fs::create_directory(page.out / "x.rtf-old");
  fs::create_directory(page.out / "x.pdf");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    page.Choose(c.name, c.filter);
    const fs::path written = page.out / (c.written != nullptr ? c.written : c.name);
    page.page->OnSaveText();
    EXPECT_EQ(Kind(written), c.kind);
    if (c.written != nullptr) {
      EXPECT_FALSE(fs::exists(page.out / c.name));
    }
    // The temporary export stays in the work folder.
    EXPECT_EQ(test::ReadFile(page.Temporary(c.temporary)), test::ReadFile(written));
  }
  EXPECT_EQ(test::ReadFile(page.out / "notes.old"), text);
  EXPECT_EQ(Kind(page.out / "report.rtf"), "missing");
  EXPECT_TRUE(page.ui.messages.isEmpty()) << qPrintable(page.ui.messages.join('\n'));
  EXPECT_EQ(page.page->Mode(), PageMode::Ready);
}

TEST(OutputCommandsTest, WordAndPdfWriteThePathAsChosenUnderTheWaitCursor) {
  Page page;
  page.ShowText({"Word and PDF"});
  const fs::path word = page.Choose("Scan.DOCX");
  page.page->OnWord();
  EXPECT_EQ(Kind(word), "docx");
  EXPECT_EQ(Kind(page.out / "scan.docx"), "missing");

  const fs::path pdf = page.Choose("März Page.PDF");
  page.page->OnPdf();
  EXPECT_EQ(Kind(pdf), "pdf");
  // Named after the chosen file, not the temporary one, by the program that wrote it.
  EXPECT_EQ(PdfInfo(pdf, "Title"), "März Page");
  EXPECT_EQ(PdfInfo(pdf, "Producer"), "Tessavo");
  EXPECT_FALSE(IsPdfA(pdf));
  // The dialog's second type is the same PDF for archives; a name without an extension gets
  // ".pdf" from it.
  page.Choose("Archived", 1);
  page.page->OnPdf();
  EXPECT_EQ(Kind(page.out / "Archived.pdf"), "pdf");
  EXPECT_TRUE(IsPdfA(page.out / "Archived.pdf"));
  EXPECT_EQ(PdfInfo(page.out / "Archived.pdf", "Title"), "Archived");
  // Each command recognised the page again: nothing is kept between commands.
  EXPECT_THAT(page.ui.waitCursor, ElementsAre(true, false, true, false, true, false));
  // Recognition reads the page from memory: no picture file is written for it.
  EXPECT_FALSE(fs::exists(page.Temporary("temp.bmp")));
  EXPECT_TRUE(page.ui.messages.isEmpty()) << qPrintable(page.ui.messages.join('\n'));
}

TEST(OutputCommandsTest, SaveImageWritesThePictureInTheTypeItsNameOrElseTheFilterSays) {
  Page page;
  page.ShowPicture(40, 30);
  struct Case {
    const char* name;
    int filter;          // the entry chosen: JPG, BMP, PNG, TIFF
    const char* written; // the file written, when not the name itself
    const char* kind;
  };
  const Case cases[] = {
      {"photo.BMP", 0, nullptr, "bmp"},
      {"x.bmp/photo.jpg", 1, nullptr, "jpeg"}, // folders play no part
      {"photo.bmp.png", 0, nullptr, "png"},
      {"photo.bmp-old", 1, nullptr, "jpeg"}, // another extension: JPEG
      {"scan.TIF", 0, nullptr, "tiff"},
      {"scan.tiff", 0, nullptr, "tiff"},
      // A name without an extension: the filter's type, and its extension added.
      {"photo", 0, "photo.JPG", "jpeg"},
      {"x.bmp/picture", 0, "x.bmp/picture.JPG", "jpeg"},
      {"bitmap", 1, "bitmap.BMP", "bmp"},
      {"lossless", 2, "lossless.PNG", "png"},
      {"tagged", 3, "tagged.TIF", "tiff"},
  };
  fs::create_directory(page.out / "x.bmp");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    page.Choose(c.name, c.filter);
    const fs::path written = page.out / (c.written != nullptr ? c.written : c.name);
    page.page->OnSaveImage();
    EXPECT_EQ(Kind(written), c.kind);
    if (c.written != nullptr) {
      EXPECT_FALSE(fs::exists(page.out / c.name));
    }
    // Qt reads TIFF only with its extra image format plugins.
    if (Kind(written) != "tiff") {
      EXPECT_EQ(QImage(Q(written)).size(), QSize(40, 30));
    }
  }
  // No recognition: the worker only wrote the picture, which cannot be cancelled half way; and
  // the page goes on as it was.
  EXPECT_EQ(page.ui.Recognitions(), 0);
  ASSERT_FALSE(page.ui.progress.empty());
  EXPECT_TRUE(page.ui.progress.front()->writingPicture);
  EXPECT_EQ(page.ui.confirmations.size(), std::size(cases));
  EXPECT_EQ(page.page->Mode(), PageMode::Ready);
  EXPECT_TRUE(page.ui.messages.isEmpty()) << qPrintable(page.ui.messages.join('\n'));
}

TEST(OutputCommandsTest, PasteCommandsPutTheTextOfTheSameRecognitionOnTheClipboard) {
  Page page;
  const std::string text = page.ShowText({"First line of text", "and the second one"});

  page.page->OnPasteText();
  ASSERT_TRUE(page.ui.clipboardText);
  EXPECT_EQ(page.ui.clipboardText->toStdString(), text);
  EXPECT_FALSE(page.ui.clipboardText->contains('\r'));
  EXPECT_FALSE(page.ui.clipboardRtf);
  EXPECT_FALSE(page.ui.clipboardHtml);

  page.page->OnPasteOcrContent();
  ASSERT_TRUE(page.ui.clipboardRtf);
  // The RTF as written, byte for byte, and the plain text beside it.
  EXPECT_EQ(page.ui.clipboardRtf->toStdString(), test::ReadFile(page.Temporary("temp.rtf")));
  EXPECT_THAT(page.ui.clipboardRtf->toStdString(), StartsWith("{\\rtf"));
  EXPECT_THAT(page.ui.clipboardRtf->toStdString(), HasSubstr("second one"));
  // HTML of the same paragraphs, for programs that paste formatted text but no RTF.
  ASSERT_TRUE(page.ui.clipboardHtml);
  EXPECT_THAT(page.ui.clipboardHtml->toStdString(), StartsWith("<!DOCTYPE html>"));
  EXPECT_THAT(page.ui.clipboardHtml->toStdString(), HasSubstr("<meta charset=\"utf-8\">"));
  EXPECT_THAT(page.ui.clipboardHtml->toStdString(), HasSubstr("second one</p>"));
  ASSERT_TRUE(page.ui.clipboardText);
  EXPECT_EQ(page.ui.clipboardText->toStdString(), text);
  EXPECT_TRUE(page.ui.messages.isEmpty()) << qPrintable(page.ui.messages.join('\n'));

  // A new page is recognised anew: the document's only page once the one before is taken out.
  page.page->OnRemovePage(0);
  const std::string other = page.ShowText({"Another page"});
  page.page->OnPasteText();
  EXPECT_EQ(page.ui.clipboardText->toStdString(), other);
  // Plain text alone: the formatted text of the page before is gone.
  EXPECT_FALSE(page.ui.clipboardRtf);
  EXPECT_FALSE(page.ui.clipboardHtml);
}

TEST(OutputCommandsTest, WithoutAClipboardThePasteCommandsStopBeforeRecognition) {
  Page page;
  page.ShowPicture(40, 30);
  page.ui.clipboardFree = false;
  for (Command command : {&PageController::OnPasteText, &PageController::OnPasteOcrContent}) {
    (page.page.get()->*command)();
    EXPECT_TRUE(page.ui.waitCursor.empty());
    EXPECT_EQ(page.ui.clipboardText, QStringLiteral("left by another program"));
    EXPECT_TRUE(page.ui.messages.isEmpty());
  }
}

TEST(OutputCommandsTest, AFailedRecognitionIsToldOnceAndNothingIsWritten) {
  const Command commands[] = {&PageController::OnWord, &PageController::OnSaveText,
                              &PageController::OnPdf, &PageController::OnPasteText,
                              &PageController::OnPasteOcrContent};
  for (Command command : commands) {
    Page page;
    page.ShowPicture(40, 30);
    const NoModels noModels;
    const fs::path chosen = page.Choose("result.docx");
    // Exports of an earlier recognition must not pass for this page's.
    for (const char* name : {"temp.rtf", "temp.txt", "temp.docx", "temp.xlsx", "temp.pdf"})
      test::WriteFile(page.Temporary(name), "earlier");
    page.page->OnTrim();
    ASSERT_EQ(page.page->Mode(), PageMode::Trimming);

    (page.page.get()->*command)();
    EXPECT_THAT(page.ui.messages, ElementsAre("Recognize Failed"));
    ASSERT_EQ(page.ui.reasons.size(), 1);
    EXPECT_THAT(page.ui.reasons[0].toStdString(), HasSubstr("model"));
    EXPECT_THAT(page.ui.waitCursor, ElementsAre(true, false));
    EXPECT_EQ(page.page->Mode(), PageMode::Trimming);
    EXPECT_EQ(Kind(chosen), "missing");
    for (const char* name : {"temp.rtf", "temp.txt", "temp.docx", "temp.xlsx", "temp.pdf"})
      EXPECT_FALSE(fs::exists(page.Temporary(name))) << name;
    // What the user had copied stays on the clipboard.
    EXPECT_EQ(page.ui.clipboardText, QStringLiteral("left by another program"));
    EXPECT_FALSE(page.ui.clipboardRtf);
  }

  // Without a page there is nothing to recognise.
  Page empty;
  empty.page->OnPasteText();
  EXPECT_THAT(empty.ui.messages, ElementsAre("Recognize Failed"));
  EXPECT_THAT(empty.ui.reasons, ElementsAre("There is no page to recognise."));
}

TEST(OutputCommandsTest, AnExportTheEngineCannotWriteIsToldWithItsReason) {
  struct Case {
    Command command;
    const char* temporary; // made a folder, so the engine cannot write it
    const char* message;
  };
  const Case cases[] = {
      {&PageController::OnWord, "temp.docx", "The document was not saved: cannot write "},
      {&PageController::OnPasteText, "temp.txt", "The text was not put on the clipboard: "},
      {&PageController::OnPasteOcrContent, "temp.rtf", "Paste OCR Content Failed!"},
  };
  Page page;
  page.ShowText({"Nowhere to go"});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.temporary);
    page.ui.messages.clear();
    page.ui.reasons.clear();
    const fs::path chosen = page.Choose("result.docx");
    fs::create_directories(page.Temporary(c.temporary));
    (page.page.get()->*c.command)();
    ASSERT_EQ(page.ui.messages.size(), 1);
    EXPECT_THAT(page.ui.messages[0].toStdString(), StartsWith(c.message));
    const QString told = page.ui.messages[0] + page.ui.reasons.join(' ');
    EXPECT_THAT(told.toStdString(), HasSubstr(c.temporary));
    EXPECT_EQ(Kind(chosen), "missing");
    EXPECT_EQ(page.ui.clipboardText, QStringLiteral("left by another program"));
    EXPECT_FALSE(page.ui.clipboardRtf);
    fs::remove(page.Temporary(c.temporary));
  }
}

TEST(OutputCommandsTest, ACopyThatFailsIsToldWithTheFileAndTheReason) {
  Page page;
  page.ShowText({"Copy or tell"});
  const auto told = [&](Command command) {
    page.ui.messages.clear();
    (page.page.get()->*command)();
    EXPECT_EQ(page.ui.messages.size(), 1);
    return page.ui.messages.value(0).toStdString();
  };

  const fs::path missing = page.Choose("no such folder/scan.docx");
  EXPECT_EQ(told(&PageController::OnWord), "The document was not saved: cannot write " +
                                               missing.string() + ": the folder " +
                                               missing.parent_path().string() + " does not exist.");

  // What is there already stays as it was.
  const fs::path folder = page.Choose("folder.docx");
  test::WriteFile(folder / "inside", "kept");
  EXPECT_EQ(told(&PageController::OnWord),
            "The document was not saved: cannot write " + folder.string() + ": it is a folder.");
  EXPECT_EQ(test::ReadFile(folder / "inside"), "kept");

  const fs::path picture = page.Choose("no such folder/photo.jpg");
  EXPECT_EQ(told(&PageController::OnSaveImage),
            "The picture was not saved: cannot write " + picture.string() + ": the folder " +
                picture.parent_path().string() + " does not exist.");

  // A folder the user may not write in: the document already there stays as it was.
  const fs::path locked = page.Choose("locked/report.docx");
  test::WriteFile(locked, "the user's own document");
  fs::permissions(locked.parent_path(), fs::perms(0555));
  {
    const FilesAsOrdinaryUser user(page);
    EXPECT_EQ(told(&PageController::OnWord), "The document was not saved: cannot write " +
                                                 locked.string() +
                                                 ": no permission to write in "
                                                 "the folder " +
                                                 locked.parent_path().string() + ".");
  }
  EXPECT_EQ(test::ReadFile(locked), "the user's own document");
  EXPECT_THAT(Listing(locked.parent_path()), ElementsAre("report.docx"));

  // A name as long as file names may be: the copy made beside it first has a shorter one.
  const fs::path longest = page.Choose(std::string(250, 'n') + ".docx");
  page.ui.messages.clear();
  page.page->OnWord();
  EXPECT_TRUE(page.ui.messages.isEmpty()) << qPrintable(page.ui.messages.join('\n'));
  EXPECT_EQ(Kind(longest), "docx");
}

TEST(OutputCommandsTest, PrintPlacementFitsWithoutEnlargingAtTheTopCentredAcross) {
  struct Case {
    QSize picture, sheet;
    QRect placed;
  };
  const Case cases[] = {
      {{2480, 3508}, {4960, 7016}, {1240, 0, 2480, 3508}}, // fits: one pixel per device pixel
      {{5000, 2000}, {4800, 6600}, {0, 0, 4800, 1920}},    // too wide: reduced across
      {{1000, 4000}, {2000, 2000}, {750, 0, 500, 2000}},   // too long: reduced down, centred
      {{3000, 3000}, {3000, 3000}, {0, 0, 3000, 3000}},    // exactly the sheet
      {{0, 10}, {100, 100}, {}},
      {{10, 10}, {0, 0}, {}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(PageController::PrintPlacement(c.picture, c.sheet), c.placed) << c.picture.width();
}

TEST(OutputCommandsTest, PrintImagePrintsAtThePicturesOwnResolution) {
  Page page;
  EXPECT_EQ(page.page->PrintResolution(), 300); // no picture
  page.ShowPicture(40, 30, 200);
  EXPECT_EQ(page.page->PrintResolution(), 200);
  // Edits keep it.
  page.page->OnRotateRight();
  page.page->OnMirror();
  EXPECT_EQ(page.page->PrintResolution(), 200);
  page.ShowPicture(40, 30, 10); // not a resolution to print at
  EXPECT_EQ(page.page->PrintResolution(), 300);
  page.page->OnPrintImage();
  EXPECT_EQ(page.ui.printJobs, 1);
}

TEST(OutputCommandsTest, PrintImagePrintsAScanAtTheSizeThePreviewShows) {
  struct Case {
    const char* name;
    const char* firmware;
    QSize printed; // the page's size while the Print dialog is up
  };
  const Case cases[] = {
      {"older firmware scan printed at its stretched size", "2014/05/19", {64, 200}},
      {"newer firmware scan printed at its own size", "2015/01/01 V1.03", {64, 100}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PageWorld world(false);
    scansim::SimulatedScannerOptions options;
    options.firmware = c.firmware;
    scansim::SimulatedScanner& device = world.drives.AddScanner('E', options);
    RecordingUi ui;
    const auto made = world.MakePage(ui);
    PageController& page = *made;
    ManualPollTimer& poll = *world.poll;
    page.OnInitDialog();
    device.StartScan(scansim::ScanPicture::FromColour(
        "page", 64, 100, std::vector<std::uint8_t>(std::size_t{64} * 100 * 3, 200)));
    page.OnScanTimer();
    for (int i = 0; i < 100 && device.Scanning(); ++i) poll.Fire();
    page.OnScanTimer();
    ASSERT_EQ(page.Mode(), PageMode::Ready);

    std::vector<QSize> printed;
    ui.duringPrint = [&] {
      printed.emplace_back(page.Scanner()->Width(), page.Scanner()->Height());
    };
    // Printed again, the page is stretched only once.
    page.OnPrintImage();
    page.OnPrintImage();
    EXPECT_THAT(printed, ElementsAre(c.printed, c.printed));
  }
}

} // namespace
} // namespace tessavo
