// SPDX-License-Identifier: GPL-3.0-or-later
// Start-up of the desktop program: the command line, the quick-start guide, and the order in
// which the application object brings up the page.
#include "app/CMireloApp.h"
#include "app/CommandLine.h"
#include "app/InterfaceResources.h"
#include "app/QuickStartGuide.h"
#include "app/SingleInstance.h"
#include "base/StoredSettings.h"
#include "tests/app/AppTestSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLockFile>
#include <QTimer>

#include <gmock/gmock.h>

#include <functional>
#include <sstream>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

namespace tessavo {
namespace {

using test::ProgramFolder;
using test::TempDir;

// Turns the file system paths of the temporary folders into the strings the application code takes
// and returns, so both sides of a comparison have the same form.
QString Q(const std::filesystem::path& path) { return QString::fromStdString(path.string()); }

// Options and file name are independent: "-h page.jpg" sets `help` and still yields the picture.
// The first argument that is not an option supplies the name and later ones are ignored.
TEST(CommandLineTest, OptionsAndTheFileName) {
  struct Case {
    QStringList arguments;
    QString fileName;
    bool help;
    bool version;
  };
  // The folder need not exist. "../a/./b.png" is resolved against it to "/home/me/a/b.png", with
  // the dot segments removed.
  const QString cwd = QStringLiteral("/home/me/scans");
  const Case cases[] = {
      {{}, {}, false, false},
      {{"-x"}, {}, false, false},                                    // options only: no file
      {{"-x", "/y"}, "/y", false, false},                            // an absolute path is a file
      {{"/home/me/page.jpg"}, "/home/me/page.jpg", false, false},
      {{"page.jpg"}, "/home/me/scans/page.jpg", false, false},       // made absolute
      {{"../a/./b.png", "second.png"}, "/home/me/a/b.png", false, false}, // the first one wins
      {{"--", "-dash.png"}, "/home/me/scans/-dash.png", false, false},    // "--" ends options
      {{"--help"}, {}, true, false},
      {{"-h", "page.jpg"}, "/home/me/scans/page.jpg", true, false},
      {{"--version"}, {}, false, true},
      {{""}, {}, false, false},                                      // an empty argument names nothing
  };
  for (const Case& c : cases) {
    const CommandLine line = ParseCommandLine(c.arguments, cwd);
    EXPECT_EQ(line.fileName, c.fileName) << c.arguments.join(' ').toStdString();
    EXPECT_EQ(line.help, c.help) << c.arguments.join(' ').toStdString();
    EXPECT_EQ(line.version, c.version) << c.arguments.join(' ').toStdString();
  }
}

// Folders are searched in the order given, and the language order counts only within one folder.
// The files are added step by step so that each new one must displace the previous answer.
TEST(QuickStartGuideTest, FixedOrderFirstFolderFirst) {
  TempDir program;
  TempDir data;
  EXPECT_EQ(FindQuickStartGuide({Q(program.Path()), Q(data.Path())}), QString());

  test::WriteFile(data / "quick_start_guide_en.pdf", "%PDF");
  EXPECT_EQ(FindQuickStartGuide({Q(program.Path()), Q(data.Path())}),
            Q(data / "quick_start_guide_en.pdf"));

  // The Italian guide in the first folder beats the English one in the second, so the folder
  // outranks the language.
  test::WriteFile(program / "quick_start_guide_it.pdf", "%PDF");
  EXPECT_EQ(FindQuickStartGuide({Q(program.Path()), Q(data.Path())}),
            Q(program / "quick_start_guide_it.pdf"));

  // Within one folder German comes before Italian, and English, added next, before German.
  test::WriteFile(program / "quick_start_guide_de.pdf", "%PDF");
  EXPECT_EQ(FindQuickStartGuide({Q(program.Path())}), Q(program / "quick_start_guide_de.pdf"));
  test::WriteFile(program / "quick_start_guide_en.pdf", "%PDF");
  EXPECT_EQ(FindQuickStartGuide({Q(program.Path())}), Q(program / "quick_start_guide_en.pdf"));

  // A folder of that name is no guide.
  TempDir other;
  std::filesystem::create_directories(other / "quick_start_guide_en.pdf");
  EXPECT_EQ(FindQuickStartGuide({Q(other.Path())}), QString());

  // The second folder is found from the program's own: "bin" is replaced by "share/tessavo" beside
  // it.
  EXPECT_EQ(QuickStartGuideFolders(QStringLiteral("/opt/tessavo/bin")),
            (QStringList{"/opt/tessavo/bin", "/opt/tessavo/share/tessavo"}));
}

TEST(QuickStartGuideTest, TheInterfaceLanguagesOwnGuideComesFirst) {
  TempDir program;
  for (const char* language : {"en", "de", "br", "fr"})
    test::WriteFile(program / ("quick_start_guide_" + std::string(language) + ".pdf"), "%PDF");
  const QString english = Q(program / "quick_start_guide_en.pdf");
  ASSERT_EQ(FindQuickStartGuide({Q(program.Path())}), english);
  const struct {
    int code;
    const char* guide;
  } cases[] = {
      {lang::kGerman, "quick_start_guide_de.pdf"},
      {lang::kBrazilian, "quick_start_guide_br.pdf"},
      {lang::kFrench, "quick_start_guide_fr.pdf"},
      {lang::kEnglish, "quick_start_guide_en.pdf"},
      {lang::kItalian, "quick_start_guide_en.pdf"},  // not installed: the fixed order
      {lang::kJapanese, "quick_start_guide_en.pdf"}, // no guide of its own
      {lang::kNone, "quick_start_guide_en.pdf"},
      {12345, "quick_start_guide_en.pdf"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(QuickStartGuideFor(english, c.code), Q(program / c.guide)) << c.code;
  EXPECT_EQ(QuickStartGuideFor(QString(), lang::kGerman), QString());
}

// A page that records what it saw when start-up built it.
struct PageLog {
  int built = 0;
  int runs = 0;
  int destroyed = 0;
  QString modulePathAtBuild;
  QString modulePathAtDestruction;
  MainPageContext* context = nullptr;
  QString workFolder;
  QString fileName;
  QString guidePath;
  int activations = 0;
  std::function<void()> duringRun; // the page's modal run
  std::function<void()> onActivate;
};

class RecordingPage final : public MainPage {
public:
  RecordingPage(const MainPageContext& context, PageLog& log) : context_(context), log_(log) {
    ++log_.built;
    log_.modulePathAtBuild = context.resources.LanguageModulePath();
    log_.workFolder = context.workFolder;
    log_.fileName = context.fileName;
    log_.guidePath = context.guidePath;
  }
  ~RecordingPage() override {
    ++log_.destroyed;
    log_.modulePathAtDestruction = context_.resources.LanguageModulePath();
  }
  void RunModal() override {
    ++log_.runs;
    if (log_.duringRun) log_.duringRun();
  }
  void Activate() override {
    ++log_.activations;
    if (log_.onActivate) log_.onActivate();
  }
  void EndModal() override {}

private:
  MainPageContext context_;
  PageLog& log_;
};

struct StartUp {
  ProgramFolder program;
  TempDir runtime;
  TempDir data;
  TempDir cwd;
  MemorySettingsStore settings;
  std::unique_ptr<InterfaceResources> resources;
  std::ostringstream out;
  PageLog log;

  // The module files and the setup language are put in place before `InterfaceResources` is built
  // on that folder, which is why it is held by pointer and made here.
  StartUp() {
    program.WithAllModules().WithSetupLanguageId("1031");
    resources = std::make_unique<InterfaceResources>(program.Path(), QLocale::c());
  }

  int Run(const QStringList& arguments, QString dataFolder) {
    return Run(arguments, std::move(dataFolder), log, std::chrono::milliseconds(200));
  }
  // A start of its own, which `log` records, waiting up to `bound` for a running instance.
  int Run(const QStringList& arguments, QString dataFolder, PageLog& pageLog,
          std::chrono::milliseconds bound) {
    CMireloApp app({settings, *resources, Q(runtime.Path()), std::move(dataFolder), Q(cwd.Path()),
                    QStringLiteral("/guide.pdf"),
                    [&pageLog](const MainPageContext& context) {
                      return std::make_unique<RecordingPage>(context, pageLog);
                    },
                    out, bound});
    return app.InitInstance(arguments);
  }
};

// Runs the event loop until `done` holds, looking every few milliseconds; false when it still
// does not after 20 s.
bool RunEventsUntil(const std::function<bool()>& done) {
  QEventLoop loop;
  QTimer look;
  QElapsedTimer clock;
  clock.start();
  QObject::connect(&look, &QTimer::timeout, &loop, [&] {
    if (done() || clock.elapsed() > 20000) loop.quit();
  });
  look.start(5);
  if (!done()) loop.exec();
  return done();
}

// Whether some instance holds the marker in `folder`. The look takes it for a moment when it is
// free, so it must run on the thread of the instances it looks at.
bool MarkerHeld(const std::filesystem::path& folder) {
  QLockFile probe(Q(folder / "Tessavo.lock"));
  probe.setStaleLockTime(0);
  if (!probe.tryLock(0)) return probe.error() == QLockFile::LockFailedError;
  probe.unlock();
  return false;
}

// Language id 1031 from the fixture should end up as German in the settings, and its module should
// be loaded exactly as long as the page needs it.
TEST(StartUpTest, LanguageModuleLoadedBeforeThePageAndReleasedBeforeItGoes) {
  StartUp start;
  EXPECT_EQ(start.Run({QStringLiteral("page.png")}, Q(start.data.Path())), 0);

  EXPECT_EQ(start.log.built, 1);
  EXPECT_EQ(start.log.runs, 1);
  EXPECT_EQ(start.log.destroyed, 1);
  // setup.ini said German: the module is in place when the page is built, and gone before the
  // page is destroyed.
  EXPECT_EQ(start.settings.GetProfileInt(kSettingsSection, settings::kLanguage, 0), lang::kGerman);
  EXPECT_TRUE(start.log.modulePathAtBuild.endsWith(QStringLiteral("/LangGer.rcc")))
      << start.log.modulePathAtBuild.toStdString();
  EXPECT_EQ(start.log.modulePathAtDestruction, QString());
  EXPECT_EQ(start.resources->LanguageModulePath(), QString());

  // With a data folder the work folder is its "Tessavo" subfolder, and the relative file name is
  // completed with the current directory.
  EXPECT_EQ(start.log.workFolder, Q(start.data / "Tessavo"));
  EXPECT_EQ(start.log.fileName, Q(start.cwd / "page.png"));
  EXPECT_EQ(start.log.guidePath, QStringLiteral("/guide.pdf"));
}

// Here the current directory is used as it is, without a "Tessavo" subfolder. No argument leaves
// the file name empty.
TEST(StartUpTest, WithoutADataFolderTheCurrentDirectoryIsTheWorkFolder) {
  StartUp start;
  start.Run({}, QString());
  EXPECT_EQ(start.log.workFolder, Q(start.cwd.Path()));
  EXPECT_EQ(start.log.fileName, QString());
}

// A fresh `StartUp` for each option keeps the output and settings of the first from satisfying the
// checks of the second.
TEST(StartUpTest, HelpAndVersionPrintAndBuildNoPage) {
  for (const char* option : {"--help", "--version"}) {
    StartUp start;
    EXPECT_EQ(start.Run({QLatin1String(option)}, Q(start.data.Path())), 0);
    EXPECT_EQ(start.log.built, 0) << option;
    EXPECT_THAT(start.out.str(), ::testing::HasSubstr(std::string(option) == "--help"
                                                          ? "Usage: tessavo [PICTURE]"
                                                          : "Tessavo "));
    // Nothing of the settings is touched.
    EXPECT_EQ(start.settings.GetProfileInt(kSettingsSection, settings::kLanguage, 0), 0);
  }
}

TEST(StartUpTest, AnotherInstanceThatDoesNotAnswer) {
  // Another process's marker stands in the runtime folder, but nobody answers on its socket: a
  // plain start ends without a page; a start with a file goes on and builds its page.
  StartUp start;
  // The lock's name has to match the one the application tries to take. This object keeps it until
  // the test ends, so both starts below find it held.
  QLockFile other(Q(start.runtime / "Tessavo.lock"));
  ASSERT_TRUE(other.tryLock(0));
  // "-x" is an option and names no file, so this counts as a plain start. Giving way to the other
  // instance is a normal end, hence 0.
  EXPECT_EQ(start.Run({QStringLiteral("-x")}, Q(start.data.Path())), 0);
  EXPECT_EQ(start.log.built, 0);

  // The log is shared with the first start, so a count of 1 means that this start built the page
  // and the earlier one did not.
  EXPECT_EQ(start.Run({QStringLiteral("/abs/page.png")}, Q(start.data.Path())), 0);
  EXPECT_EQ(start.log.built, 1);
  EXPECT_EQ(start.log.fileName, QStringLiteral("/abs/page.png"));
}

// Without XDG_RUNTIME_DIR the marker's folder is in the temporary folder, where anyone may have
// made it first.
TEST(StartUpTest, TheInstanceFolderInTheTemporaryFolderIsPrivate) {
  const std::string own = "tessavo-" + std::to_string(::geteuid());
  const struct {
    const char* name;
    std::function<void(const std::filesystem::path&)> prepare;
    bool kept; // the folder of that name is used
  } cases[] = {
      {"missing", [](const std::filesystem::path&) {}, true},
      {"private", [](const std::filesystem::path& folder) { ::mkdir(folder.c_str(), 0700); },
       true},
      {"open to all",
       [](const std::filesystem::path& folder) {
         ::mkdir(folder.c_str(), 0700);
         ::chmod(folder.c_str(), 0777);
       },
       false},
      {"a link to a private folder",
       [](const std::filesystem::path& folder) {
         const std::filesystem::path target = folder.parent_path() / "elsewhere";
         ::mkdir(target.c_str(), 0700);
         std::filesystem::create_directory_symlink(target, folder);
       },
       false},
      {"another user's",
       [](const std::filesystem::path& folder) {
         ::mkdir(folder.c_str(), 0700);
         // Only root can give a folder away; as anyone else the row shows nothing.
         if (::geteuid() == 0 && ::chown(folder.c_str(), 65534, 65534) != 0) ADD_FAILURE();
       },
       ::geteuid() != 0},
  };
  for (const auto& c : cases) {
    const TempDir parent;
    const TempDir cache;
    const std::filesystem::path named = parent / own;
    c.prepare(named);
    const std::filesystem::path chosen =
        SingleInstance::PrivateFolderIn(Q(parent.Path()), Q(cache.Path())).toStdString();
    EXPECT_EQ(chosen == named, c.kept) << c.name << ": " << chosen;
    // A folder that is not private gives way to the user's own, which every start finds again.
    if (!c.kept) {
      EXPECT_EQ(chosen, cache / "Tessavo") << c.name;
      EXPECT_EQ(SingleInstance::PrivateFolderIn(Q(parent.Path()), Q(cache.Path())).toStdString(),
                chosen)
          << c.name;
    }
    struct stat folder {};
    ASSERT_EQ(::lstat(chosen.c_str(), &folder), 0) << c.name;
    EXPECT_TRUE(S_ISDIR(folder.st_mode)) << c.name;
    EXPECT_EQ(folder.st_uid, ::geteuid()) << c.name;
    EXPECT_EQ(folder.st_mode & 07777, 0700u) << c.name;
  }
}

TEST(StartUpTest, AStartBesideABusyInstanceTakesOverOnceThatOneHasEnded) {
  int argc = 1;
  char name[] = "app_tests";
  char* argv[] = {name, nullptr};
  const QCoreApplication application(argc, argv);
  StartUp start;
  // The running instance holds the marker and listens, but answers nothing while this thread is
  // in the new start: as busy as one inside a recognition.
  auto old = std::make_unique<SingleInstance>(Q(start.runtime.Path()));
  ASSERT_EQ(old->TryClaim(), SingleInstance::Claim::Claimed);
  ASSERT_TRUE(old->Listen([] {}, [] {}));

  PageLog next;
  int nextStatus = -1;
  std::thread nextStart;
  start.log.duringRun = [&] {
    // The start with a picture went on beside the old instance, which has not ended.
    EXPECT_TRUE(MarkerHeld(start.runtime.Path()));
    // The old instance ends while the new page runs; the new instance takes the marker over.
    old.reset();
    ASSERT_TRUE(RunEventsUntil([&] { return MarkerHeld(start.runtime.Path()); }))
        << "nobody took the marker over";
    // The next plain start finds the new instance and brings it to the front, building no page.
    QEventLoop page;
    start.log.onActivate = [&] { page.quit(); };
    nextStart = std::thread([&] {
      nextStatus = start.Run({}, Q(start.data.Path()), next, std::chrono::seconds(20));
      QMetaObject::invokeMethod(
          &page, [&] { page.quit(); }, Qt::QueuedConnection);
    });
    page.exec();
    nextStart.join();
  };
  EXPECT_EQ(start.Run({QStringLiteral("/abs/page.png")}, Q(start.data.Path())), 0);
  EXPECT_EQ(start.log.built, 1);
  EXPECT_EQ(start.log.activations, 1);
  EXPECT_EQ(nextStatus, 0);
  EXPECT_EQ(next.built, 0);
}

} // namespace
} // namespace tessavo
