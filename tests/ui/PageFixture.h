// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The main page's surroundings for tests: a simulated scanner on drive E in virtual time, an
// in-memory settings store, the built resource modules, and a work folder of its own; and the
// page's workflow made in them.

#include "app/InterfaceResources.h"
#include "base/StoredSettings.h"
#include "scan/PollTimer.h"
#include "scanner/NvUSBTable.h"
#include "scanner/VirtualClock.h"
#include "scansim/SimulatedDrives.h"
#include "tests/app/AppTestSupport.h"
#include "ui/PageController.h"
#include "ui/PageUi.h"

#include <QStringList>

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace tessavo::test {

inline QString Q(const std::filesystem::path& path) { return QString::fromStdString(path.string()); }

// A drive system in front of another that writes down every request reaching a drive.
class RecordingDrives final : public scanner::DriveSystem {
public:
  struct Request {
    char letter;
    scanner::CommandBlock block;
  };

  explicit RecordingDrives(scanner::DriveSystem& inner) : inner_(inner) {}

  // The requests so far, in the order they reached their drives.
  std::vector<Request> Requests() const {
    const std::lock_guard lock(mutex_);
    return requests_;
  }

  std::vector<char> DriveLetters() override { return inner_.DriveLetters(); }
  scanner::DriveType GetDriveType(char letter) override { return inner_.GetDriveType(letter); }
  std::unique_ptr<scanner::ScsiVolume> OpenVolume(char letter) override {
    auto volume = inner_.OpenVolume(letter);
    if (!volume) return volume;
    return std::make_unique<Volume>(std::move(volume), letter, *this);
  }
  std::optional<scanner::VolumeOpenFailure> LastOpenFailure(char letter) const override {
    return inner_.LastOpenFailure(letter);
  }
  std::unique_ptr<scanner::ServiceEvent> OpenServiceEvent(char letter) override {
    return inner_.OpenServiceEvent(letter);
  }
  std::string CardFolder(char letter) override { return inner_.CardFolder(letter); }

private:
  class Volume final : public scanner::ScsiVolume {
  public:
    Volume(std::unique_ptr<scanner::ScsiVolume> inner, char letter, RecordingDrives& drives)
        : inner_(std::move(inner)), letter_(letter), drives_(drives) {}
    bool Transmit(const scanner::CommandBlock& block, std::uint8_t direction, void* data,
                  std::uint32_t length, std::chrono::milliseconds timeout) override {
      {
        const std::lock_guard lock(drives_.mutex_);
        drives_.requests_.push_back({letter_, block});
      }
      return inner_->Transmit(block, direction, data, length, timeout);
    }
    std::uint32_t MaxTransferBytes() const override { return inner_->MaxTransferBytes(); }

  private:
    std::unique_ptr<scanner::ScsiVolume> inner_;
    char letter_;
    RecordingDrives& drives_;
  };

  scanner::DriveSystem& inner_;
  mutable std::mutex mutex_;
  std::vector<Request> requests_;
};

struct PageWorld {
  TempDir events;
  TempDir work;
  ProgramFolder program;
  scanner::VirtualClock clock;
  scansim::SimulatedDrives drives{clock, events.Path()};
  RecordingDrives requests{drives}; // every request that reaches one of the drives
  scanner::NvUSBTable nvusbTable{requests, clock};
  MemorySettingsStore settings;
  std::unique_ptr<InterfaceResources> resources;

  // With a scanner on drive E unless `withScanner` is false.
  explicit PageWorld(bool withScanner = true) {
    if (withScanner) drives.AddScanner('E');
    program.WithAllModules();
    resources = std::make_unique<InterfaceResources>(program.Path(), QLocale::c());
    resources->LoadLanguageModule(lang::kEnglish);
  }
  // The page's workflow in this world as the window makes it, before the window is up: its poll
  // is ticked by hand (`poll`), its guide is `guidePath`, and the scanner's requests are answered
  // inline unless `linkRunner` takes them; recognition and writing run inline unless `background`
  // takes them; `recognitionThreads` recognise the document's pages as they come.
  std::unique_ptr<PageController> MakePage(PageUi& ui, QString guidePath = QString(),
                                           LinkRunner* linkRunner = nullptr,
                                           std::unique_ptr<BackgroundWork> background = nullptr,
                                           unsigned recognitionThreads = 0) {
    auto timer = std::make_unique<ManualPollTimer>();
    poll = timer.get();
    return std::make_unique<PageController>(
        PageDependencies{settings, *resources, nvusbTable, WorkFolder(), QString(),
                         std::move(guidePath), std::move(timer), linkRunner, std::move(background),
                         QString(), recognitionThreads},
        ui);
  }
  // The poll timer of the page made last.
  ManualPollTimer* poll = nullptr;

  // The control values the scanner on drive E received so far.
  std::vector<std::uint32_t> SetDataValues() { return drives.Scanner('E')->SetDataValues(); }
  QString WorkFolder() const { return Q(work / "Tessavo"); }
};

// A PageUi that records what the workflow asks of the window.
class RecordingUi final : public PageUi {
public:
  void RepaintPreview() override { ++repaints; }
  void PageImageChanged(bool rowsAdded) override {
    ++repaints;
    pageChanges.push_back(rowsAdded);
  }
  void EnableButton(int id, bool enabled) override { buttons[id] = enabled; }
  void SetBusy(bool on) override { busy = on; }
  void ApplyLayout(bool zoomed) override { layouts.push_back(zoomed); }
  QSize AvailableScreenSize() override { return availableScreen; }
  void SetButtonNote(int id, const QString& note) override { notes[id] = note; }
  void Minimize() override { ++minimized; }
  void EndModal(int result) override { ended.push_back(result); }
  bool RunSettingsDialog() override { return settingsDialog ? settingsDialog() : false; }
  void OpenWithDesktop(const QString& path) override { opened << path; }
  void RestoreAndRaise() override { ++raised; }
  void RepaintWindow() override { ++windowRepaints; }
  QString ChooseFileToOpen(const QString& title, const QString& filter,
                           const QString& folder) override {
    dialogs.push_back({title, filter, folder});
    if (duringDialog) duringDialog();
    return chosenFile;
  }
  void ShowMessage(const QString& text) override { messages << text; }
  bool AskYesNo(const QString& question) override {
    questions << question;
    if (answers.empty()) return false;
    const bool yes = answers.front();
    answers.erase(answers.begin());
    return yes;
  }
  void ShowPages(const QList<QImage>& thumbnails, int current, bool canUndo) override {
    pagesShown = static_cast<int>(thumbnails.size());
    currentPage = current;
    undoOffered = canUndo;
  }
  QStringList questions;     // the yes-or-no questions asked, in order
  std::vector<bool> answers; // the answers given to them; none left: no
  int pagesShown = 0;        // the document's pages, as the strip was told last
  int currentPage = 0;
  bool undoOffered = false;
  void ShowAccessHint(const QString& hint) override { hints << hint; }

  int repaints = 0;
  std::vector<bool> pageChanges; // each change of the page image: rows added by a scan block
  std::map<int, bool> buttons;
  bool busy = true;
  std::vector<bool> layouts;
  QSize availableScreen{1920, 1040}; // a 1920 x 1080 screen with its panel
  std::map<int, QString> notes;
  int minimized = 0;
  std::vector<int> ended;
  std::function<bool()> settingsDialog; // what the user does in the settings dialog
  QStringList opened;
  int raised = 0;
  int windowRepaints = 0;
  struct Dialog {
    QString title, filter, folder;
  };
  std::vector<Dialog> dialogs;
  QString chosenFile; // what the user picks in the open dialog; empty: cancels
  std::function<void()> duringDialog; // what happens while the open dialog is up
  QStringList messages;
  QStringList hints; // each change of the access hint; empty: hidden

  // --- Output commands ---
  SaveChoice ChooseFileToSave(const QString& suggestedName, const QStringList& filters,
                              const QString& defaultExtension) override {
    saveDialogs.push_back({suggestedName, filters, defaultExtension});
    return {savePath, saveFilter};
  }
  void SetWaitCursor(bool wait) override { waitCursor.push_back(wait); }
  bool ClipboardAvailable() override { return clipboardFree; }
  void SetClipboard(const QString& text, const std::optional<RichText>& rich) override {
    clipboardText = text;
    clipboardRtf.reset();
    clipboardHtml.reset();
    if (rich) {
      clipboardRtf = rich->rtf;
      clipboardHtml = rich->html;
    }
  }
  void ShowFailure(const QString& text, const QString& reason) override {
    messages << text;
    reasons << reason;
  }
  void PrintPage() override {
    ++printJobs;
    if (duringPrint) duringPrint();
  }
  void ShowProgress(const std::optional<WorkProgress>& shown) override {
    progress.push_back(shown);
    if (duringProgress && shown) duringProgress(*shown);
  }
  void ShowConfirmation(const QString& text) override { confirmations << text; }
  void ShowScannerState(const QString& text) override { scannerStates << text; }
  void ShowJoinOffer(const QString& text, const QString&) override { joinOffers << text; }
  QStringList joinOffers; // each offer to join shown; empty: withdrawn

  struct SaveDialog {
    QString suggestedName;
    QStringList filters;
    QString defaultExtension;
  };
  std::vector<SaveDialog> saveDialogs;
  QString savePath;             // what the user picks in the save dialog; empty: cancels
  int saveFilter = 0;           // the filter entry chosen there
  std::vector<bool> waitCursor; // the cursor changes in order: true the wait cursor
  bool clipboardFree = true;    // false: there is no clipboard to take the text
  // The clipboard's contents; at first what another program left there.
  std::optional<QString> clipboardText = QStringLiteral("left by another program");
  std::optional<QByteArray> clipboardRtf;
  std::optional<QByteArray> clipboardHtml;
  QStringList reasons; // the reasons given with ShowFailure, in order
  int printJobs = 0;
  std::function<void()> duringPrint; // what is looked at while the Print dialog would be up
  // Each progress shown, in order; none: hidden.
  std::vector<std::optional<WorkProgress>> progress;
  std::function<void(const WorkProgress&)> duringProgress; // what the user does meanwhile
  QStringList confirmations;
  QStringList scannerStates; // each change of the scanner's state shown
  // The recognitions run to their end: each reaches 100 percent once, a result reused never.
  int Recognitions() const {
    return static_cast<int>(std::count_if(progress.begin(), progress.end(), [](const auto& shown) {
      return shown && shown->percent == 100;
    }));
  }
};

// Holds the jobs given until the test runs them, on the test's thread and in order: a worker
// that is late, so that the test can act while a job waits.
class HeldWork final : public BackgroundWork {
public:
  void Run(std::function<void(JobControl&)> work,
           std::function<void(bool cancelled)> done) override {
    jobs_.push_back({std::move(work), std::move(done), false});
  }
  void Cancel() override {
    for (Job& job : jobs_) job.cancelled = true;
  }
  bool Busy() const override { return !jobs_.empty(); }
  void SetProgressHandler(std::function<void(const WorkProgress&)>) override {}
  std::size_t Held() const { return jobs_.size(); }
  // Runs the jobs held, and those their completions give, to the last.
  void RunAll() {
    while (!jobs_.empty()) {
      Job job = std::move(jobs_.front());
      jobs_.erase(jobs_.begin());
      InlineWork inline_;
      inline_.Run(std::move(job.work), [&](bool cancelled) { job.done(cancelled || job.cancelled); });
    }
  }

private:
  struct Job {
    std::function<void(JobControl&)> work;
    std::function<void(bool)> done;
    bool cancelled;
  };
  std::vector<Job> jobs_;
};

} // namespace tessavo::test
