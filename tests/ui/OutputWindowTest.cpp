// SPDX-License-Identifier: GPL-3.0-or-later
// The window's side of the output commands offscreen: the buttons reaching the commands, the save
// dialog, the clipboard, and print jobs through Qt's Print dialog into PDF files read back with
// poppler.
#include "ui/COCRPageDlg.h"

#include "app/InterfaceResources.h"
#include "controls/CMyButton.h"
#include "tests/support/PageRenderer.h"
#include "tests/support/Processes.h"
#include "tests/ui/PageFixture.h"
#include "ui/PageButtons.h"
#include "ui/RecognitionWorker.h"
#include "ui/WorkPanel.h"

#include <QDeadlineTimer>
#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFileDialog>
#include <QImage>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QPainter>
#include <QElapsedTimer>
#include <QPointer>
#include <QPrintDialog>
#include <QPushButton>
#include <QPrinter>
#include <QPrinterInfo>
#include <QTest>
#include <QTimer>

#include <gmock/gmock.h>

#include <chrono>
#include <condition_variable>
#include <iostream>
#include <mutex>
#include <sstream>

namespace tessavo {
namespace {

namespace fs = std::filesystem;
using test::PageWorld;
using test::Q;
using test::TempDir;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Answers the modal dialogs that open, one answer per dialog as it becomes the active modal
// window; a dialog that stays up after its answer (a file dialog after "No") takes the next one
// when it is active again.
class ModalAnswers {
public:
  using Answer = std::function<void(QWidget*)>;
  explicit ModalAnswers(std::vector<Answer> answers) : answers_(std::move(answers)) {
    QObject::connect(&timer_, &QTimer::timeout, [this] { Poll(); });
    timer_.start(5);
  }
  std::size_t Given() const { return next_; }

private:
  void Poll() {
    QWidget* modal = QApplication::activeModalWidget();
    if (modal == nullptr || modal == answered_ || next_ >= answers_.size()) return;
    answered_ = modal;
    // Given from an event of its own: an answer that opens another dialog (the question before
    // replacing a file) must not keep this timer from answering that one.
    QTimer::singleShot(0, modal, [answer = answers_[next_++], modal] { answer(modal); });
  }

  std::vector<Answer> answers_;
  std::size_t next_ = 0;
  QPointer<QWidget> answered_;
  QTimer timer_;
};

void Accept(QWidget* dialog) {
  qobject_cast<QDialog*>(dialog)->accept();
}

// Types `file` as the file name into Qt's file dialog and accepts it, as a user would.
void TypeFileName(QWidget* dialog, const std::filesystem::path& file) {
  auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
  ASSERT_NE(name, nullptr);
  name->setText(Q(file));
  Accept(dialog);
}

// Chooses "Print to File (PDF)" in Qt's Print dialog with `file` as its name, as a user would.
void ChoosePrintToFile(QWidget* dialog, const QString& file) {
  auto* printers = dialog->findChild<QComboBox*>(QStringLiteral("printers"));
  auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("filename"));
  ASSERT_NE(printers, nullptr);
  ASSERT_NE(name, nullptr);
  printers->setCurrentIndex(printers->count() - 1); // the file is the last entry
  ASSERT_TRUE(name->isEnabled());
  name->setText(file);
}
void Reject(QWidget* dialog) {
  qobject_cast<QDialog*>(dialog)->reject();
}
ModalAnswers::Answer Click(QMessageBox::StandardButton which, QString* text = nullptr,
                           QString* informative = nullptr) {
  return [which, text, informative](QWidget* widget) {
    auto* box = qobject_cast<QMessageBox*>(widget);
    ASSERT_NE(box, nullptr);
    if (text) *text = box->text();
    if (informative) *informative = box->informativeText();
    box->button(which)->click();
  };
}

// Chooses the printer `name` in Qt's Print dialog, as a user would.
void ChoosePrinter(QWidget* dialog, const QString& name) {
  auto* printers = dialog->findChild<QComboBox*>(QStringLiteral("printers"));
  ASSERT_NE(printers, nullptr);
  const int index = printers->findText(name);
  ASSERT_GE(index, 0) << name.toStdString();
  printers->setCurrentIndex(index);
}

// What a program prints to its standard output (and error).
std::string Run(const std::vector<std::string>& argv) {
  const TempDir dir;
  const std::string output = (dir / "output").string();
  const pid_t pid = test::Spawn(argv, {}, output);
  EXPECT_GT(pid, 0) << argv[0];
  EXPECT_EQ(test::WaitExit(pid), 0) << argv[0] << ": " << test::ReadFile(output);
  return test::ReadFile(output);
}

int PdfPages(const fs::path& pdf) {
  std::istringstream info(Run({"/usr/bin/pdfinfo", pdf.string()}));
  for (std::string line; std::getline(info, line);)
    if (line.starts_with("Pages:")) return std::stoi(line.substr(6));
  return -1;
}

// An image placed in a PDF: its pixels and the resolution it is drawn at.
struct PdfImage {
  int width = 0, height = 0, xPpi = 0, yPpi = 0;
};
std::vector<PdfImage> PdfImages(const fs::path& pdf) {
  std::istringstream list(Run({"/usr/bin/pdfimages", "-list", pdf.string()}));
  std::vector<PdfImage> images;
  std::string line;
  std::getline(list, line); // the column names
  std::getline(list, line); // the rule under them
  while (std::getline(list, line)) {
    // page num type width height color comp bpc enc interp object ID x-ppi y-ppi size ratio
    std::istringstream fields(line);
    std::string skip;
    PdfImage image;
    fields >> skip >> skip >> skip >> image.width >> image.height;
    for (int i = 0; i < 7; ++i) fields >> skip;
    fields >> image.xPpi >> image.yPpi;
    if (line.find(" smask ") == std::string::npos) images.push_back(image);
  }
  return images;
}

// The dark part of the first page rendered at 72 dpi, so in PDF points from the sheet's top left.
QRect DarkArea(const fs::path& pdf) {
  const TempDir dir;
  Run({"/usr/bin/pdftoppm", "-r", "72", "-gray", "-singlefile", pdf.string(),
       (dir / "page").string()});
  const QImage page(Q(dir / "page.pgm"));
  EXPECT_FALSE(page.isNull());
  QRect dark;
  for (int y = 0; y < page.height(); ++y)
    for (int x = 0; x < page.width(); ++x)
      if (qGray(page.pixel(x, y)) < 128) dark |= QRect(x, y, 1, 1);
  return dark;
}

// A picture file of `width` x `height` at `dpi`, black, or 8-bit grey when `grey`.
fs::path PictureFile(const TempDir& dir, int width, int height, int dpi, bool grey) {
  QImage picture(width, height, grey ? QImage::Format_Grayscale8 : QImage::Format_RGB888);
  picture.fill(Qt::black);
  picture.setDotsPerMeterX(static_cast<int>(dpi / 0.0254 + 0.5));
  picture.setDotsPerMeterY(picture.dotsPerMeterX());
  const fs::path file = dir / (std::to_string(width) + "x" + std::to_string(height) + ".png");
  EXPECT_TRUE(picture.save(Q(file)));
  return file;
}

struct Window {
  PageWorld world{false};
  TempDir out;
  std::unique_ptr<COCRPageDlg> page;

  // `work`: where the page's commands run; none: inline.
  explicit Window(std::unique_ptr<BackgroundWork> work = nullptr) {
    page = std::make_unique<COCRPageDlg>(
        MainPageContext{world.settings, *world.resources, world.WorkFolder(), QString(), QString()},
        world.nvusbTable, std::make_unique<ManualPollTimer>(), std::function<void()>{},
        std::move(work));
  }
  void Load(const fs::path& picture) {
    page->Controller().LoadPicture(Q(picture));
    // A worker reads the picture: its completion comes through the event loop.
    const QDeadlineTimer limit(30000);
    while (page->Controller().Working() && !limit.hasExpired())
      QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    ASSERT_EQ(page->Controller().Mode(), PageMode::Ready);
  }
  // Print Image onto an A4 PDF file with margins of 10 mm, accepting the Print dialog after
  // `inspect` has seen it. Returns the file.
  fs::path PrintToPdf(const std::function<void(QPrintDialog&)>& inspect = {}) {
    const fs::path pdf = out / "printed.pdf";
    QPrinter& printer = page->Printer();
    printer.setPageSize(QPageSize(QPageSize::A4));
    printer.setPageMargins(QMarginsF(10, 10, 10, 10), QPageLayout::Millimeter);
    ModalAnswers answers({[&](QWidget* dialog) {
      auto* print = qobject_cast<QPrintDialog*>(dialog);
      ASSERT_NE(print, nullptr);
      if (inspect) inspect(*print);
      ChoosePrintToFile(print, Q(pdf));
      print->accept();
    }});
    // Without a picture the button is off; the command itself still prints a blank sheet.
    if (page->Button(control_id::kPrintImage)->isEnabled())
      QTest::mouseClick(page->Button(control_id::kPrintImage), Qt::LeftButton);
    else
      page->Controller().OnPrintImage();
    EXPECT_EQ(answers.Given(), 1u);
    return pdf;
  }
};

// A4 with 10 mm margins in points.
constexpr double kMargin = 10 / 25.4 * 72;
constexpr double kSheetWidth = 210 / 25.4 * 72;

// A document of three pages prints in one job, a sheet a page, in order.
TEST(OutputWindowTest, EveryPageOfADocumentPrintsInOneJob) {
  Window window;
  for (const int width : {300, 400, 500}) {
    window.Load(PictureFile(window.out, width, 200, 300, true));
  }
  const fs::path pdf = window.PrintToPdf([](QPrintDialog& dialog) {
    EXPECT_EQ(dialog.maxPage(), 3);
    EXPECT_TRUE(dialog.testOption(QAbstractPrintDialog::PrintPageRange));
  });
  EXPECT_EQ(PdfPages(pdf), 3);
  const std::vector<PdfImage> images = PdfImages(pdf);
  ASSERT_EQ(images.size(), 3u);
  for (std::size_t i = 0; i < images.size(); ++i) EXPECT_EQ(images[i].width, 300 + 100 * static_cast<int>(i));
}

TEST(OutputWindowTest, APictureThatFitsPrintsAtItsTrueSizeAtTheTopCentredAcross) {
  Window window;
  window.Load(PictureFile(window.out, 600, 300, 300, true));
  const fs::path pdf = window.PrintToPdf([](QPrintDialog& dialog) {
    // One page only, and print to a file on offer.
    EXPECT_EQ(dialog.minPage(), 1);
    EXPECT_EQ(dialog.maxPage(), 1);
    EXPECT_FALSE(dialog.testOption(QAbstractPrintDialog::PrintPageRange));
    EXPECT_TRUE(dialog.testOption(QAbstractPrintDialog::PrintToFile));
    for (const QAbstractButton* button : dialog.findChildren<QAbstractButton*>())
      EXPECT_THAT(button->text().toStdString(), ::testing::Not(HasSubstr("Help")));
  });
  EXPECT_TRUE(window.page->isEnabled());
  EXPECT_EQ(PdfPages(pdf), 1);
  const std::vector<PdfImage> images = PdfImages(pdf);
  ASSERT_EQ(images.size(), 1u);
  EXPECT_EQ(images[0].width, 600);
  EXPECT_EQ(images[0].height, 300);
  EXPECT_EQ(images[0].xPpi, 300); // 2 x 1 inches: its true size
  EXPECT_EQ(images[0].yPpi, 300);
  const QRect dark = DarkArea(pdf);
  EXPECT_NEAR(dark.width(), 144, 2);
  EXPECT_NEAR(dark.height(), 72, 2);
  EXPECT_NEAR(dark.top(), kMargin, 2);
  EXPECT_NEAR(dark.left() + dark.width() / 2.0, kSheetWidth / 2, 2);
}

TEST(OutputWindowTest, APictureWiderThanTheSheetIsReducedWithItsAspectKept) {
  Window window;
  window.Load(PictureFile(window.out, 3000, 300, 300, false)); // 10 x 1 inches
  const fs::path pdf = window.PrintToPdf();
  const std::vector<PdfImage> images = PdfImages(pdf);
  ASSERT_EQ(images.size(), 1u);
  // The printable width is 190 mm, 2244 pixels at 300 dpi: 3000 x 300 become 2244 x 224.
  EXPECT_NEAR(images[0].xPpi, 401, 1);
  const QRect dark = DarkArea(pdf);
  EXPECT_NEAR(dark.left(), kMargin, 2);
  EXPECT_NEAR(dark.width(), kSheetWidth - 2 * kMargin, 2);
  EXPECT_NEAR(dark.height(), 224 / 300.0 * 72, 2);
  EXPECT_NEAR(dark.top(), kMargin, 2);
}

TEST(OutputWindowTest, WithoutAPictureABlankSheetIsPrinted) {
  Window window;
  const fs::path pdf = window.PrintToPdf();
  EXPECT_EQ(PdfPages(pdf), 1);
  EXPECT_TRUE(PdfImages(pdf).empty());
  EXPECT_TRUE(DarkArea(pdf).isEmpty());
}

// A dialog that prints, recording its hooks as the job calls them.
class PrintRecorder final : public CPrintPreviewDialog {
public:
  explicit PrintRecorder(InterfaceResources& resources)
      : CPrintPreviewDialog(resources, nullptr, Qt::Window) {
    setWindowTitle(QStringLiteral("Tessavo"));
  }
  std::vector<std::string> calls;
  int pages = 1;
  QString outputAfterDialog; // set as the output file after the Print dialog

protected:
  bool OnPreparePrinting(PrintInfo& info) override {
    calls.push_back("prepare");
    info.maxPage = pages;
    return DoPreparePrinting(info);
  }
  void OnBeginPrinting(QPrinter& printer, PrintInfo&) override {
    calls.push_back("begin");
    if (!outputAfterDialog.isEmpty()) printer.setOutputFileName(outputAfterDialog);
  }
  void OnPrepareDC(QPainter&, PrintInfo& info) override {
    calls.push_back("dc " + std::to_string(info.currentPage));
  }
  void OnPrint(QPainter& painter, PrintInfo& info) override {
    calls.push_back(std::string("print ") + std::to_string(info.currentPage) +
                    (isEnabled() ? " enabled" : " disabled"));
    painter.fillRect(QRect(0, 0, 100, 100), Qt::black);
  }
  void OnEndPrinting(QPrinter&, PrintInfo&) override {
    calls.push_back(isEnabled() ? "end enabled" : "end disabled");
  }
};

TEST(OutputWindowTest, APrintJobRunsItsHooksWithTheWindowDisabledOnEveryPath) {
  PageWorld world(false);
  const TempDir out;
  const QString pdf = Q(out / "job.pdf");
  struct Case {
    const char* name;
    int pages;
    bool accept;
    QString outputAfterDialog;
    std::vector<std::string> calls;
    QString message;
    int pdfPages;            // 0: no file
    QString printer = {};    // chosen in the Print dialog; empty: a PDF file
    const char* reason = ""; // in the message beside its text
  };
  const Case cases[] = {
      {"one page",
       1,
       true,
       {},
       {"prepare", "begin", "dc 1", "dc 1", "print 1 disabled", "end enabled"},
       {},
       1},
      {"two pages",
       2,
       true,
       {},
       {"prepare", "begin", "dc 1", "dc 1", "print 1 disabled", "dc 2", "dc 2", "print 2 disabled",
        "end enabled"},
       {},
       2},
      {"cancelled", 1, false, {}, {"prepare"}, {}, 0},
      {"cannot start",
       1,
       true,
       Q(out / "no such folder" / "job.pdf"),
       {"prepare", "begin", "end enabled"},
       "Could not start print job.",
       0},
      // A queue of scripts/start-test-printer.sh that accepts no job: CUPS refuses it once the
      // page has been drawn.
      {"refused by the printing system",
       1,
       true,
       {},
       {"prepare", "begin", "dc 1", "dc 1", "print 1 disabled", "end enabled"},
       "The printing system did not take the print job, so nothing was printed.",
       0,
       QStringLiteral("TessavoRefusing"),
       "not accepting jobs"},
      // A stopped queue takes the job and holds it.
      {"held by a stopped queue",
       1,
       true,
       {},
       {"prepare", "begin", "dc 1", "dc 1", "print 1 disabled", "end enabled"},
       "The printer TessavoStopped is stopped: the page waits in its queue and prints once the "
       "printer is started again.",
       0,
       QStringLiteral("TessavoStopped")},
  };
  const QStringList queues = QPrinterInfo::availablePrinterNames();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (!c.printer.isEmpty() && !queues.contains(c.printer)) {
      // Without the test queues there is no printing system to refuse anything.
      if (queues.contains(QStringLiteral("TessavoTest")))
        ADD_FAILURE() << "no queue " << c.printer.toStdString()
                      << ": run scripts/start-test-printer.sh as root";
      else
        std::cout << "[ SKIPPED  ] " << c.name << ": no test print queues\n";
      continue;
    }
    fs::remove(out / "job.pdf");
    PrintRecorder dialog(*world.resources);
    dialog.pages = c.pages;
    dialog.outputAfterDialog = c.outputAfterDialog;
    QString message, reason;
    const ModalAnswers::Answer print = [&](QWidget* widget) {
      if (c.printer.isEmpty())
        ChoosePrintToFile(widget, pdf);
      else
        ChoosePrinter(widget, c.printer);
      Accept(widget);
    };
    ModalAnswers answers({c.accept ? print : Reject, Click(QMessageBox::Ok, &message, &reason)});
    dialog.OnFilePrint();
    EXPECT_EQ(dialog.calls, c.calls);
    EXPECT_EQ(message, c.message);
    EXPECT_THAT(reason.toStdString(), HasSubstr(c.reason));
    // No job stays behind in a test queue.
    if (!c.printer.isEmpty()) tessavo::Run({"/usr/bin/cancel", "-a", c.printer.toStdString()});
    EXPECT_TRUE(dialog.isEnabled());
    if (c.pdfPages > 0)
      EXPECT_EQ(PdfPages(out / "job.pdf"), c.pdfPages);
    else // the Print dialog may have tried the file; nothing is written into it
      EXPECT_TRUE(!fs::exists(out / "job.pdf") || fs::file_size(out / "job.pdf") == 0);
  }
}

// The window's worker, held as it starts sheet `holdAt` of a job until the test lets it go, so
// that the test can look at the window while a job is half drawn.
class HeldAtSheet final : public BackgroundWork {
public:
  explicit HeldAtSheet(int holdAt) : holdAt_(holdAt) {}
  void Run(std::function<void(JobControl&)> work, std::function<void(bool)> done) override {
    worker_.Run(
        [this, work = std::move(work)](JobControl& control) {
          Gate gate(*this, control);
          work(gate);
        },
        std::move(done));
  }
  void Cancel() override { worker_.Cancel(); }
  bool Busy() const override { return worker_.Busy(); }
  void SetProgressHandler(std::function<void(const WorkProgress&)> handler) override {
    worker_.SetProgressHandler(std::move(handler));
  }
  bool Holding() const {
    const std::lock_guard lock(mutex_);
    return holding_;
  }
  void Release() {
    {
      const std::lock_guard lock(mutex_);
      released_ = true;
    }
    changed_.notify_all();
  }

private:
  class Gate final : public JobControl {
  public:
    Gate(HeldAtSheet& owner, JobControl& inner) : owner_(owner), inner_(inner) {}
    void StartPage(int page, int pages) override {
      inner_.StartPage(page, pages);
      if (page != owner_.holdAt_) return;
      std::unique_lock lock(owner_.mutex_);
      owner_.holding_ = true;
      // Bounded, so that a job drawn on the window's thread ends the test instead of hanging it.
      owner_.changed_.wait_for(lock, std::chrono::seconds(5), [this] { return owner_.released_; });
      owner_.holding_ = false;
    }
    void Progress(int percent) override { inner_.Progress(percent); }
    bool Cancelled() const override { return inner_.Cancelled(); }

  private:
    HeldAtSheet& owner_;
    JobControl& inner_;
  };

  const int holdAt_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  bool holding_ = false;
  bool released_ = false;
  RecognitionWorker worker_; // last: it stops before the gate goes
};

// Runs the window's event loop until `done` or 60 s have passed; false on the time limit.
bool RunEventsUntil(const std::function<bool()>& done) {
  QElapsedTimer waited;
  waited.start();
  while (!done()) {
    if (waited.elapsed() > 60000) return false;
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
  }
  return true;
}

// A document of three pages printed on the window's worker: while a sheet is being drawn the
// window goes on taking events and shows the job's progress with Cancel; Cancel withdraws the job
// (no file, nothing in the queue), a job let run tells where it went.
TEST(OutputWindowTest, AJobDrawsOnTheWorkerWhileTheWindowRunsAndCancelLeavesNothing) {
  struct Case {
    const char* name;
    QString printer; // empty: a PDF file
    bool cancel;
    QString confirmation;
    int pdfPages; // of the file printed to; 0: no file
  };
  const Case cases[] = {
      {"to a file, let run", {}, false, "Saved printed.pdf", 3},
      {"to a file, cancelled", {}, true, "Cancelled: nothing was printed.", 0},
      // A stopped queue holds whatever it is given: a job left behind would stay in it.
      {"to a queue, cancelled", QStringLiteral("TessavoStopped"), true,
       "Cancelled: nothing was printed.", 0},
      {"to a queue, let run", QStringLiteral("TessavoTest"), false, "Sent to printer TessavoTest",
       0},
  };
  const QStringList queues = QPrinterInfo::availablePrinterNames();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (!c.printer.isEmpty() && !queues.contains(c.printer)) {
      std::cout << "[ SKIPPED  ] " << c.name << ": no test print queues\n";
      continue;
    }
    auto held = std::make_unique<HeldAtSheet>(2);
    HeldAtSheet& gate = *held;
    Window window(std::move(held));
    for (const int width : {300, 400, 500}) window.Load(PictureFile(window.out, width, 200, 300, true));
    const fs::path pdf = window.out / "printed.pdf";
    QString message;
    ModalAnswers answers({[&](QWidget* dialog) {
                            if (c.printer.isEmpty())
                              ChoosePrintToFile(dialog, Q(pdf));
                            else
                              ChoosePrinter(dialog, c.printer);
                            Accept(dialog);
                          },
                          Click(QMessageBox::Ok, &message)});
    // Ticks of the window's event loop while the worker holds the job half drawn.
    int ticks = 0;
    QTimer tick;
    tick.setInterval(1);
    QObject::connect(&tick, &QTimer::timeout, [&] {
      if (gate.Holding()) ++ticks;
    });
    tick.start();
    QTest::mouseClick(window.page->Button(control_id::kPrintImage), Qt::LeftButton);
    ASSERT_TRUE(RunEventsUntil([&] { return ticks >= 20 || !window.page->Controller().Working(); }));
    EXPECT_GE(ticks, 20);
    WorkPanel& band = *window.page->Work();
    EXPECT_EQ(band.Text(), "Printing page 2 of 3");
    EXPECT_FALSE(band.CancelButton()->isHidden());
    EXPECT_TRUE(window.page->isEnabled());
    EXPECT_FALSE(window.page->Button(control_id::kPrintImage)->isEnabled());
    if (c.cancel) QTest::mouseClick(band.CancelButton(), Qt::LeftButton);
    gate.Release();
    ASSERT_TRUE(RunEventsUntil([&] { return !window.page->Controller().Working(); }));
    EXPECT_EQ(message, "");
    EXPECT_EQ(band.Text(), c.confirmation);
    EXPECT_TRUE(window.page->Button(control_id::kPrintImage)->isEnabled());
    if (c.pdfPages > 0)
      EXPECT_EQ(PdfPages(pdf), c.pdfPages);
    else
      EXPECT_FALSE(fs::exists(pdf));
    if (!c.printer.isEmpty() && c.cancel) {
      EXPECT_EQ(tessavo::Run({"/usr/bin/lpstat", "-o", c.printer.toStdString()}), "");
    }
    if (!c.printer.isEmpty()) tessavo::Run({"/usr/bin/cancel", "-a", c.printer.toStdString()});
  }
}

TEST(OutputWindowTest, TheSaveDialogOffersTheFiltersAndAsksBeforeReplacingAFile) {
  Window window;
  const QStringList filters{"DOCX file (*.docx)", "TXT file (*.txt)"};
  const fs::path existing = window.out / "old.docx";
  test::WriteFile(existing, "old");
  const auto choose = [](const fs::path& file) {
    return [file](QWidget* dialog) { TypeFileName(dialog, file); };
  };

  // Replacing a file is asked first; "No" leaves the dialog up, and the user cancels it.
  QString question;
  ModalAnswers no({[&](QWidget* widget) {
                     auto* dialog = qobject_cast<QFileDialog*>(widget);
                     ASSERT_NE(dialog, nullptr);
                     EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptSave);
                     EXPECT_EQ(dialog->nameFilters(), filters);
                     EXPECT_EQ(dialog->defaultSuffix(), "docx");
                     EXPECT_TRUE(dialog->selectedFiles().value(0).endsWith("/suggested.docx"))
                         << qPrintable(dialog->selectedFiles().join(' '));
                     choose(existing)(widget);
                   },
                   Click(QMessageBox::No, &question), Reject});
  EXPECT_EQ(window.page->ChooseFileToSave("suggested.docx", filters, "docx").path, QString());
  EXPECT_EQ(no.Given(), 3u);
  EXPECT_THAT(question.toStdString(), HasSubstr("already exists"));

  // A name typed without an extension gets the default one, or the one of the type the user
  // chose in the filter list, before replacing that file is asked.
  ModalAnswers fresh({choose(window.out / "fresh")});
  const PageUi::SaveChoice docx = window.page->ChooseFileToSave("suggested.docx", filters, "docx");
  EXPECT_EQ(docx.path, Q(window.out / "fresh.docx"));
  EXPECT_EQ(docx.filter, 0);
  test::WriteFile(window.out / "old.txt", "old");
  QString replacing;
  ModalAnswers text({[&](QWidget* dialog) {
                       auto* types = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
                       ASSERT_NE(types, nullptr);
                       QTest::keyClick(types, Qt::Key_Down); // as the user picks "TXT file"
                       ASSERT_EQ(types->currentIndex(), 1);
                       choose(window.out / "old")(dialog);
                     },
                     Click(QMessageBox::Yes, &replacing)});
  const PageUi::SaveChoice txt = window.page->ChooseFileToSave("suggested.docx", filters, "docx");
  EXPECT_EQ(txt.path, Q(window.out / "old.txt"));
  EXPECT_EQ(txt.filter, 1);
  EXPECT_THAT(replacing.toStdString(), HasSubstr("old.txt"));

  // "Yes" replaces; the dialog opens in the folder last saved in.
  ModalAnswers yes({[&](QWidget* widget) {
                      EXPECT_EQ(qobject_cast<QFileDialog*>(widget)->directory().path(),
                                Q(window.out.Path()));
                      choose(existing)(widget);
                    },
                    Click(QMessageBox::Yes)});
  EXPECT_EQ(window.page->ChooseFileToSave("suggested.docx", filters, "docx").path, Q(existing));
}

TEST(OutputWindowTest, TheOutputButtonsReachTheirCommandsAndTheClipboard) {
  Window window;
  const std::string text = test::RenderLines(window.out / "page.png", {"Offscreen clipboard"});
  window.Load(window.out / "page.png");

  QTest::mouseClick(window.page->Button(control_id::kPasteOcrContent), Qt::LeftButton);
  const QMimeData* data = QGuiApplication::clipboard()->mimeData();
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(data->text().toStdString(), text);
  const QByteArray rtf = data->data("text/rtf");
  EXPECT_TRUE(rtf.startsWith("{\\rtf"));
  EXPECT_EQ(data->data("text/richtext"), rtf);
  EXPECT_EQ(data->data("application/rtf"), rtf);
  ASSERT_TRUE(data->hasHtml());
  EXPECT_THAT(data->html().toStdString(), HasSubstr("Offscreen clipboard</p>"));
  EXPECT_EQ(QApplication::overrideCursor(), nullptr); // the wait cursor is gone again

  QTest::mouseClick(window.page->Button(control_id::kPasteText), Qt::LeftButton);
  data = QGuiApplication::clipboard()->mimeData();
  EXPECT_EQ(data->text().toStdString(), text);
  EXPECT_FALSE(data->hasFormat("text/rtf"));
  EXPECT_FALSE(data->hasHtml());

  // Word through the save dialog.
  const fs::path word = window.out / "page.docx";
  ModalAnswers answers({[&](QWidget* dialog) { TypeFileName(dialog, word); }});
  QTest::mouseClick(window.page->Button(control_id::kWord), Qt::LeftButton);
  EXPECT_TRUE(test::ReadFile(word).starts_with("PK"));
}

} // namespace
} // namespace tessavo
