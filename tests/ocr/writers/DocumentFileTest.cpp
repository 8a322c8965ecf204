// SPDX-License-Identifier: GPL-3.0-or-later
// Documents replace files only once complete, and failures say which file and why.
#include "ocr/writers/DocumentFile.h"
#include "ocr/engine/CKOVAError.h"
#include "tests/ocr/writers/WriterTestSupport.h"
#include "tests/support/FifoReader.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <optional>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tessavo::test {
namespace {

using KOVA::CKOVAError;
using KOVA::DOCUMENT_OUTPUT::DocumentFormat;
using ::testing::HasSubstr;

// The text of the WriteFailure that `write` raises; fails the test on anything else.
std::string WriteFailure(const std::function<void()>& write) {
  // Only CKOVAError is caught here; an exception of another type passes through to GoogleTest,
  // which fails the test with it.
  try {
    write();
  } catch (const CKOVAError& error) {
    EXPECT_EQ(error.GetKind(), CKOVAError::Kind::WriteFailure) << error.what();
    return error.what();
  }
  // Reached only when `write` returns normally. The empty string returned next also makes a
  // caller's HasSubstr check fail.
  ADD_FAILURE() << "nothing was raised";
  return {};
}

// Limits the size of files this process writes, as a full disk would: writes beyond it fail with
// EFBIG instead of raising SIGXFSZ.
class FileSizeLimit {
public:
  explicit FileSizeLimit(rlim_t bytes) {
    // The signal is ignored before the limit drops, since SIGXFSZ ends the process by default. The
    // destructor goes the other way round: limit first, then handler.
    previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
    ::getrlimit(RLIMIT_FSIZE, &previous_);
    rlimit limit = previous_;
    // Only the soft limit changes. The hard limit stays as copied from `previous_`, because a
    // process without privileges could not raise it again in the destructor.
    limit.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &previous_);
    std::signal(SIGXFSZ, previousHandler_);
  }
  // A copy would put the process-wide limit and handler back a second time, possibly while another
  // object still relies on its own.
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
  rlimit previous_{};
  void (*previousHandler_)(int) = nullptr;
};

class DocumentFileTest : public ::testing::Test {
protected:
  void Save(const std::filesystem::path& path, DocumentFormat format) {
    SavePages(path, format, {page_.Page(engine_)});
  }

  const KOVA::CKOVA engine_ = KOVA::CKOVA::Create();
  // Not const, so that a test can swap in a longer page before calling Save, which builds the page
  // anew on each call.
  PageModel page_ = PageModel().Paragraph({"Some text to write"}, 12, 300, 300);
  TempDir dir_;
};

TEST_F(DocumentFileTest, ReplacesAnExistingFileAndKeepsItsPermissions) {
  // The old text is longer than the new, so overwriting in place without truncating would leave a
  // tail that the comparison below catches.
  WriteFile(dir_ / "old.txt", "old content that is longer than the new one");
  // 0640 differs from the 0644 a new file gets under the common umask 022, so the mode found later
  // must come from the old file.
  ASSERT_EQ(::chmod((dir_ / "old.txt").c_str(), 0640), 0);
  Save(dir_ / "old.txt", DocumentFormat::Text);
  EXPECT_EQ(ReadFile(dir_ / "old.txt"), "Some text to write\n");
  struct stat written {};
  ASSERT_EQ(::stat((dir_ / "old.txt").c_str(), &written), 0);
  // The mask drops the file type bits of st_mode and keeps the permission, set-id and sticky bits.
  EXPECT_EQ(written.st_mode & 07777, 0640u);
  EXPECT_THAT(Listing(dir_.Path()), ::testing::ElementsAre("old.txt"));
}

TEST_F(DocumentFileTest, ANewFileGetsTheUsualPermissions) {
  // The umask belongs to the whole process. It is fixed at 022 so the result does not depend on
  // who runs the tests (0666 without 022 is 0644), and put back right after the save.
  const mode_t mask = ::umask(022);
  Save(dir_ / "new.rtf", DocumentFormat::Rtf);
  ::umask(mask);
  struct stat written {};
  ASSERT_EQ(::stat((dir_ / "new.rtf").c_str(), &written), 0);
  EXPECT_EQ(written.st_mode & 07777, 0644u);
}

TEST_F(DocumentFileTest, WritesThroughASymbolicLink) {
  WriteFile(dir_ / "real" / "doc.txt", "old");
  std::filesystem::create_symlink(dir_ / "real" / "doc.txt", dir_ / "link.txt");
  Save(dir_ / "link.txt", DocumentFormat::Text);
  // Renaming a finished file onto the link's own path would have turned the link into a regular
  // file and left the target old.
  EXPECT_TRUE(std::filesystem::is_symlink(dir_ / "link.txt"));
  EXPECT_EQ(ReadFile(dir_ / "real" / "doc.txt"), "Some text to write\n");
}

TEST_F(DocumentFileTest, FailuresNameTheFileAndTheReason) {
  WriteFile(dir_ / "plain", "a file, not a folder");
  std::filesystem::create_directory(dir_ / "folder.docx");
  const struct {
    std::filesystem::path path;
    std::string reason;
  } cases[] = {
      {dir_ / "missing" / "out.docx", "cannot write " + (dir_ / "missing" / "out.docx").string() +
                                          ": the folder " + (dir_ / "missing").string() +
                                          " does not exist"},
      {dir_ / "plain" / "out.docx", "is not a folder"},
      {dir_ / "folder.docx", (dir_ / "folder.docx").string() + ": it is a folder"},
      {"/proc/out.docx", "cannot write /proc/out.docx: "},
  };
  for (const auto& failure : cases) {
    for (const DocumentFormat format :
         {DocumentFormat::Text, DocumentFormat::Docx, DocumentFormat::Xlsx}) {
      EXPECT_THAT(WriteFailure([&] { Save(failure.path, format); }), HasSubstr(failure.reason));
    }
  }
}

TEST_F(DocumentFileTest, AFailedWriteLeavesTheOldDocumentAndNoTemporaryFile) {
  const std::string good(8192, 'g');
  for (const auto& [name, format] :
       {std::pair{"doc.txt", DocumentFormat::Text}, std::pair{"doc.docx", DocumentFormat::Docx},
        std::pair{"doc.xlsx", DocumentFormat::Xlsx}}) {
    WriteFile(dir_ / name, good);
    // Every document here is larger than 200 bytes: the write stops half way.
    page_ = PageModel().Paragraph({std::string(300, 'x')}, 12, 300, 300);
    std::string failure;
    {
      // The scope ends the limit before the next round, whose 8192-byte WriteFile would itself run
      // into the 200 bytes.
      const FileSizeLimit limit(200);
      failure = WriteFailure([&] { Save(dir_ / name, format); });
    }
    EXPECT_THAT(failure, HasSubstr("cannot write " + (dir_ / name).string() + ": "));
    EXPECT_EQ(ReadFile(dir_ / name), good) << name;
  }
  EXPECT_THAT(Listing(dir_.Path()), ::testing::ElementsAre("doc.docx", "doc.txt", "doc.xlsx"));
}

TEST_F(DocumentFileTest, ReasonsForTheUsualFailures) {
  // The error codes are passed in directly, so no full disk, quota or read-only mount is needed to
  // check the wording.
  EXPECT_EQ(KOVA::writers::DocumentFile::Reason(ENOSPC, "/d"), "the disk is full");
  EXPECT_EQ(KOVA::writers::DocumentFile::Reason(EDQUOT, "/d"), "the disk is full");
  EXPECT_EQ(KOVA::writers::DocumentFile::Reason(EACCES, "/d"),
            "no permission to write in the folder /d");
  EXPECT_EQ(KOVA::writers::DocumentFile::Reason(EROFS, "/d"),
            "the folder /d is on a read-only file system");
}

// Runs `check` in a child process as an ordinary user when the tests run as root, who may write
// anything; returns what the child reports (empty when all held).
std::string AsOrdinaryUser(const std::function<std::string()>& check) {
  if (::geteuid() != 0) return check();
  // After fork the child has its own copy of memory, so a string filled there never reaches the
  // parent; the report travels through this pipe.
  int pipeEnds[2];
  if (::pipe(pipeEnds) != 0) return "no pipe";
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(pipeEnds[0]);
    // The group is changed first: once the user id is no longer root, setgid to another group
    // would be refused.
    std::string report =
        (::setgid(65534) == 0 && ::setuid(65534) == 0) ? check() : "cannot become nobody";
    if (!report.empty() && ::write(pipeEnds[1], report.data(), report.size()) < 0) _exit(2);
    // _exit skips exit handlers and does not flush the stdio buffers copied from the parent, which
    // would otherwise print their content twice.
    _exit(0);
  }
  ::close(pipeEnds[1]);
  std::string report;
  char chunk[512];
  ssize_t read = 0;
  // read returns 0 only when no write end is left open, which is why the parent closed its own
  // copy first. Draining the pipe before waitpid also keeps a child with a long report from
  // blocking on a full pipe while the parent waits for it.
  while ((read = ::read(pipeEnds[0], chunk, sizeof chunk)) > 0)
    report.append(chunk, static_cast<size_t>(read));
  ::close(pipeEnds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  return report;
}

TEST_F(DocumentFileTest, NoPermissionLeavesTheFolderAndTheFileAsTheyWere) {
  WriteFile(dir_ / "locked" / "doc.txt", "kept");
  WriteFile(dir_ / "open" / "readonly.txt", "kept too");
  // The ordinary user must be able to pass through the test folder to reach the two folders inside
  // it.
  ASSERT_EQ(::chmod(dir_.Path().c_str(), 0755), 0);
  // Two opposite cases: in "locked" the folder refuses writing though the file is 0666, in "open"
  // the folder allows everything and only the file is 0444. The second matters because a rename
  // needs write permission on the folder alone and would replace a read-only file.
  ASSERT_EQ(::chmod((dir_ / "locked").c_str(), 0555), 0);
  ASSERT_EQ(::chmod((dir_ / "locked" / "doc.txt").c_str(), 0666), 0);
  ASSERT_EQ(::chmod((dir_ / "open").c_str(), 0777), 0);
  ASSERT_EQ(::chmod((dir_ / "open" / "readonly.txt").c_str(), 0444), 0);

  // Problems are gathered as text because a GoogleTest failure recorded in the child would be lost
  // when it exits. Each call of `expect` adds to the text and goes on, so one run reports every
  // case that went wrong.
  const std::string report = AsOrdinaryUser([&]() -> std::string {
    std::string problems;
    const auto expect = [&](const std::filesystem::path& path, const std::string& reason) {
      try {
        Save(path, DocumentFormat::Text);
        problems += path.string() + " was written; ";
      } catch (const CKOVAError& error) {
        if (std::string(error.what()).find(reason) == std::string::npos)
          problems += std::string("unexpected: ") + error.what() + "; ";
      }
    };
    expect(dir_ / "locked" / "doc.txt",
           "no permission to write in the folder " + (dir_ / "locked").string());
    expect(dir_ / "locked" / "new.txt", "no permission to write in the folder");
    expect(dir_ / "open" / "readonly.txt", "no permission to replace the file");
    return problems;
  });
  EXPECT_EQ(report, "");
  ::chmod((dir_ / "locked").c_str(), 0755);
  EXPECT_EQ(ReadFile(dir_ / "locked" / "doc.txt"), "kept");
  EXPECT_EQ(ReadFile(dir_ / "open" / "readonly.txt"), "kept too");
  EXPECT_THAT(Listing(dir_ / "open"), ::testing::ElementsAre("readonly.txt"));
}

// Sets TMPDIR for the test's lifetime.
class TemporaryFolder {
public:
  explicit TemporaryFolder(const std::filesystem::path& folder) {
    if (const char* previous = std::getenv("TMPDIR")) previous_ = previous;
    ::setenv("TMPDIR", folder.c_str(), 1);
  }
  ~TemporaryFolder() {
    if (previous_) {
      ::setenv("TMPDIR", previous_->c_str(), 1);
    } else {
      ::unsetenv("TMPDIR");
    }
  }
  TemporaryFolder(const TemporaryFolder&) = delete;
  TemporaryFolder& operator=(const TemporaryFolder&) = delete;

private:
  std::optional<std::string> previous_;
};

TEST_F(DocumentFileTest, AFifoOrADeviceIsWrittenIntoNeverReplaced) {
  const TempDir staging;
  // Open to the ordinary user below, as /tmp is.
  ASSERT_EQ(::chmod(staging.Path().c_str(), 01777), 0);
  const TemporaryFolder temporary(staging.Path());
  for (const auto& [format, start] : {std::pair{DocumentFormat::Text, "Some text to write\n"},
                                      std::pair{DocumentFormat::Docx, "PK\x03\x04"},
                                      std::pair{DocumentFormat::Xlsx, "PK\x03\x04"}}) {
    FifoReader fifo(dir_ / "fifo");
    Save(dir_ / "fifo", format);
    EXPECT_THAT(fifo.Content(), ::testing::StartsWith(start));
    EXPECT_TRUE(std::filesystem::is_fifo(dir_ / "fifo"));
    std::filesystem::remove(dir_ / "fifo");
    EXPECT_TRUE(std::filesystem::is_empty(dir_.Path()));
    EXPECT_TRUE(std::filesystem::is_empty(staging.Path()));
  }

  // As an ordinary user /dev cannot take a file beside /dev/null or /dev/stdout (here a pipe); as
  // root it must not.
  const std::string report = AsOrdinaryUser([&]() -> std::string {
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0) return "no pipe";
    const int standardOutput = ::dup(STDOUT_FILENO);
    ::dup2(pipeEnds[1], STDOUT_FILENO);
    ::close(pipeEnds[1]);
    std::string problems;
    for (const char* device : {"/dev/null", "/dev/stdout"}) {
      try {
        Save(device, DocumentFormat::Text);
      } catch (const CKOVAError& error) {
        problems += std::string(error.what()) + "; ";
      }
    }
    ::dup2(standardOutput, STDOUT_FILENO);
    ::close(standardOutput);
    std::string written;
    char chunk[512];
    ssize_t got = 0;
    while ((got = ::read(pipeEnds[0], chunk, sizeof chunk)) > 0)
      written.append(chunk, static_cast<size_t>(got));
    ::close(pipeEnds[0]);
    if (written != "Some text to write\n") problems += "/dev/stdout got \"" + written + "\"";
    return problems;
  });
  EXPECT_EQ(report, "");
  EXPECT_TRUE(std::filesystem::is_symlink("/dev/stdout"));
  struct stat null {};
  ASSERT_EQ(::stat("/dev/null", &null), 0);
  EXPECT_TRUE(S_ISCHR(null.st_mode));
  EXPECT_TRUE(std::filesystem::is_empty(staging.Path()));
}

} // namespace
} // namespace tessavo::test
