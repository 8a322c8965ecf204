// SPDX-License-Identifier: GPL-3.0-or-later
#include "document/Document.h"
#include "document/WorkFolder.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>

#include <sys/resource.h>
#include <sys/stat.h>

namespace tessavo::document {
namespace {

namespace fs = std::filesystem;

class TempFolder {
public:
  TempFolder() {
    std::string pattern = (fs::temp_directory_path() / "tessavo-document-XXXXXX").string();
    path_ = ::mkdtemp(pattern.data());
  }
  ~TempFolder() { fs::remove_all(path_); }
  std::string Work() const { return path_ + "/work"; }
  const std::string& Path() const { return path_; }

private:
  std::string path_;
};

std::vector<std::string> Contents(const Document& document) {
  std::vector<std::string> contents;
  for (std::size_t i = 0; i < document.Count(); ++i)
    contents.push_back(document.Content(i).value_or("<unreadable>"));
  return contents;
}

std::vector<std::string> Names(const std::string& folder) {
  std::vector<std::string> names;
  if (!fs::exists(folder)) return names;
  for (const auto& entry : fs::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

mode_t ModeOf(const std::string& path) {
  struct stat found {};
  ::lstat(path.c_str(), &found);
  return found.st_mode & 07777;
}

using Steps = std::function<void(Document&)>;

struct EditCase {
  const char* name;
  Steps steps;
  std::vector<std::string> pages; // the document after the steps, in order
  std::size_t current;
};

// What the user does to a document, and what it holds then, in memory and, after a crash, on
// disk for the next start.
TEST(Document, KeepsOrderAndCurrentPageAcrossACrash) {
  const EditCase cases[] = {
      {"scan, scan", [](Document& d) { d.Add("A"); d.Add("B"); }, {"A", "B"}, 1},
      {"a scan goes after the page shown",
       [](Document& d) { d.Add("A"); d.Add("B"); d.SetCurrent(0); d.Add("C"); },
       {"A", "C", "B"}, 1},
      {"reorder keeps the page shown current",
       [](Document& d) { d.Add("A"); d.Add("B"); d.Add("C"); d.Move(2, 0); }, {"C", "A", "B"}, 0},
      {"reorder of another page",
       [](Document& d) { d.Add("A"); d.Add("B"); d.Add("C"); d.SetCurrent(1); d.Move(0, 2); },
       {"B", "C", "A"}, 0},
      {"delete the page shown: the next is shown",
       [](Document& d) { d.Add("A"); d.Add("B"); d.Add("C"); d.SetCurrent(1); d.Remove(1); },
       {"A", "C"}, 1},
      {"delete the last page: the one before is shown",
       [](Document& d) { d.Add("A"); d.Add("B"); d.Remove(1); }, {"A"}, 0},
      {"delete before the page shown",
       [](Document& d) { d.Add("A"); d.Add("B"); d.Add("C"); d.Remove(0); }, {"B", "C"}, 1},
      {"undo puts it back where it was and shows it",
       [](Document& d) { d.Add("A"); d.Add("B"); d.Add("C"); d.Remove(1); d.Remove(0);
                         EXPECT_TRUE(d.UndoRemove()); EXPECT_TRUE(d.UndoRemove());
                         EXPECT_FALSE(d.UndoRemove()); },
       {"A", "B", "C"}, 1},
      {"a deleted page stays deleted after a crash",
       [](Document& d) { d.Add("A"); d.Add("B"); d.Remove(0); }, {"B"}, 0},
      {"edit the page shown",
       [](Document& d) { d.Add("A"); d.Add("B"); d.SetCurrent(0); d.Replace("A2"); d.Replace("A3"); },
       {"A3", "B"}, 0},
      {"join the page shown with the next",
       [](Document& d) { d.Add("A"); d.Add("B"); d.Add("C"); d.SetCurrent(0); EXPECT_NE(d.JoinPages(0, "AB"), 0u); },
       {"AB", "C"}, 0},
      {"a split gives both back, the one shown then current",
       [](Document& d) { d.Add("A"); d.Add("B"); d.Add("C");
                         const std::uint64_t joined = d.JoinPages(1, "BC");
                         EXPECT_EQ(d.SplitJoined(joined), 1u); EXPECT_FALSE(d.SplitJoined(joined)); },
       {"A", "B", "C"}, 2},
      {"joined again after a split",
       [](Document& d) { d.Add("A"); d.Add("B"); d.Add("C");
                         const std::uint64_t joined = d.JoinPages(1, "BC");
                         d.SplitJoined(joined); EXPECT_EQ(d.JoinAgain(joined), 1u);
                         EXPECT_FALSE(d.JoinAgain(joined)); },
       {"A", "BC"}, 1},
      {"no join past the last page or of pages parted since",
       [](Document& d) { d.Add("A"); d.Add("B"); EXPECT_EQ(d.JoinPages(1, "B?"), 0u);
                         const std::uint64_t joined = d.JoinPages(0, "AB");
                         d.SplitJoined(joined); d.Move(1, 0); EXPECT_FALSE(d.JoinAgain(joined));
                         d.ForgetJoins(); EXPECT_FALSE(d.SplitJoined(joined)); },
       {"B", "A"}, 0},
  };
  for (const EditCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder temp;
    {
      Document document(temp.Work());
      c.steps(document);
      EXPECT_EQ(Contents(document), c.pages);
      EXPECT_EQ(document.Current(), c.current);
      EXPECT_TRUE(document.Unsaved());
    } // gone as a killed program goes: nothing is cleared
    Document next(temp.Work());
    ASSERT_EQ(next.LeftOverPages(), c.pages.size());
    next.RestoreLeftOver();
    EXPECT_EQ(Contents(next), c.pages);
    EXPECT_EQ(next.Current(), c.current);
    EXPECT_TRUE(next.Unsaved());
    // Only the index and one file per page are left: older revisions and deleted pages are gone.
    EXPECT_EQ(Names(temp.Work()).size(), c.pages.size() + 1);
  }
}

// The pages a join took out are the same pages when a split gives them back: their keys, so that
// what was recognised of them still counts, and their files, which a join kept until forgotten.
TEST(Document, AJoinKeepsItsPagesUntilItIsForgotten) {
  TempFolder temp;
  Document document(temp.Work());
  document.Add("A");
  document.Add("B");
  const PageKey a = document.Key(0), b = document.Key(1);
  const std::uint64_t joined = document.JoinPages(0, "AB");
  EXPECT_EQ(Names(temp.Work()).size(), 4u); // the index, the joined page and both kept
  ASSERT_TRUE(document.SplitJoined(joined));
  EXPECT_EQ(document.Key(0), a);
  EXPECT_EQ(document.Key(1), b);
  EXPECT_EQ(document.Current(), 1u);
  ASSERT_TRUE(document.JoinAgain(joined));
  EXPECT_EQ(document.Key(0).id, joined);
  document.ForgetJoins();
  EXPECT_EQ(Names(temp.Work()).size(), 2u);
  EXPECT_EQ(Contents(document), std::vector<std::string>{"AB"});
  document.Clear();
  EXPECT_TRUE(Names(temp.Work()).empty());
}

TEST(Document, AnEditGivesTheSamePageANewRevision) {
  TempFolder temp;
  Document document(temp.Work());
  document.Add("A");
  document.Add("B");
  const PageKey before = document.Key(1);
  const PageKey other = document.Key(0);
  document.Replace("B2");
  EXPECT_EQ(document.Key(1).id, before.id);
  EXPECT_EQ(document.Key(1).revision, before.revision + 1);
  EXPECT_EQ(document.Key(0), other);
  document.Move(1, 0);
  EXPECT_EQ(document.Key(0).id, before.id);
}

TEST(Document, PagesArePrivateAndAnEndedDocumentLeavesNothing) {
  TempFolder temp;
  {
    Document document(temp.Work());
    document.Add(std::string(100000, 'x'));
    document.Add("B");
    EXPECT_EQ(ModeOf(temp.Work()), 0700u);
    for (const std::string& name : Names(temp.Work()))
      EXPECT_EQ(ModeOf(temp.Work() + '/' + name), 0600u) << name;
    EXPECT_EQ(document.Content(0), std::string(100000, 'x'));
    document.Remove(0);
    document.MarkSaved();
    EXPECT_FALSE(document.Unsaved());
    document.Clear();
    EXPECT_TRUE(document.Empty());
    EXPECT_FALSE(document.Unsaved());
    EXPECT_FALSE(document.CanUndoRemove());
  }
  EXPECT_FALSE(fs::exists(temp.Work()));
  Document next(temp.Work());
  EXPECT_EQ(next.LeftOverPages(), 0u);
}

TEST(Document, LeftOverPagesWaitForTheUsersWord) {
  TempFolder temp;
  {
    Document document(temp.Work());
    document.Add("A");
    document.Add("B");
  }
  {
    Document undecided(temp.Work()); // closed again before the user answered
    EXPECT_EQ(undecided.LeftOverPages(), 2u);
  }
  {
    Document declined(temp.Work());
    EXPECT_EQ(declined.LeftOverPages(), 2u);
    declined.DiscardLeftOver();
    EXPECT_EQ(declined.LeftOverPages(), 0u);
    EXPECT_EQ(Names(temp.Work()), std::vector<std::string>{});
  }
  EXPECT_FALSE(fs::exists(temp.Work()));
}

// What a crash can leave: a page written just before the index, a write cut short under its
// temporary name, an index damaged or naming a file that is gone or of another size.
TEST(Document, GivesBackWhatACrashLeftAndNothingElse) {
  TempFolder temp;
  {
    Document document(temp.Work());
    document.Add("A");
    document.Add("B");
    document.Add("C");
  }
  const std::string work = temp.Work();
  std::ofstream(work + "/page-9-0.page") << "D";           // written, but the index was not
  std::ofstream(work + "/.page-10-0.page.Xy12ab") << "E";  // cut short
  std::ofstream(work + "/notes.txt") << "not ours";
  fs::remove(work + "/page-2-0.page");
  {
    Document next(work);
    next.RestoreLeftOver();
    EXPECT_EQ(Contents(next), (std::vector<std::string>{"A", "C", "D"}));
    EXPECT_FALSE(fs::exists(work + "/.page-10-0.page.Xy12ab"));
    EXPECT_TRUE(fs::exists(work + "/notes.txt"));
    EXPECT_EQ(next.Current(), 1u); // the page shown last, C
    next.Add("F"); // a new id, not one of a page met on disk
    EXPECT_EQ(next.Key(2).id, 10u);
  }
  std::ofstream(work + "/index") << "tessavo-document 1\ncurrent 7\n"; // damaged
  {
    Document again(work);
    again.RestoreLeftOver(); // every page file, in the order they were made
    EXPECT_EQ(Contents(again), (std::vector<std::string>{"A", "C", "D", "F"}));
    again.Add("G");
  }
  std::ofstream(work + "/page-1-0.page", std::ios::app) << "longer"; // not the size listed
  Document last(work);
  // The damaged page is given back no more; which pages are is told by the count asked.
  EXPECT_EQ(last.LeftOverPages(), 4u);
}

// A folder that cannot be used or a disk that is full: the pages stay in memory, the user is
// told once, and pages go to disk as soon as there is room again.
TEST(Document, KeepsPagesInMemoryWhenTheyCannotBeWritten) {
  TempFolder temp;
  std::ofstream(temp.Path() + "/file") << "a file, not a folder";
  Document unusable(temp.Path() + "/file/work");
  unusable.Add("A");
  unusable.Add("B");
  EXPECT_EQ(Contents(unusable), (std::vector<std::string>{"A", "B"}));
  EXPECT_EQ(unusable.PagesInMemory(), 2u);
  EXPECT_NE(unusable.TakeStorageFault(), 0);
  unusable.Replace("B2");
  EXPECT_EQ(unusable.TakeStorageFault(), 0);
  EXPECT_EQ(Contents(unusable), (std::vector<std::string>{"A", "B2"}));

  // A file may grow no larger than the limit: writes of pages fail as on a full disk.
  Document document(temp.Work());
  document.Add("small");
  struct rlimit old {};
  ::getrlimit(RLIMIT_FSIZE, &old);
  const auto previous = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit tight = old;
  tight.rlim_cur = 1000;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &tight), 0);
  document.Add(std::string(5000, 'x'));
  document.Add(std::string(6000, 'y'));
  const int fault = document.TakeStorageFault();
  const int again = document.TakeStorageFault();
  ::setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, previous);
  EXPECT_EQ(fault, EFBIG);
  EXPECT_EQ(again, 0);
  EXPECT_EQ(document.PagesInMemory(), 2u);
  EXPECT_EQ(document.Content(1), std::string(5000, 'x'));

  document.Add("room again");
  EXPECT_EQ(document.PagesInMemory(), 0u);
  EXPECT_EQ(document.TakeStorageFault(), 0);
  const std::vector<std::string> pages = Contents(document);
  ASSERT_EQ(pages.size(), 4u);
  Document second(temp.Work()); // the folder is taken: it keeps its pages in memory
  second.Add("other");
  EXPECT_EQ(second.TakeStorageFault(), EBUSY);
}

// A source reads the state of the page it was taken of, or nothing once that state is gone; a
// page held in memory is read from there, and the source shares those bytes rather than copy them.
TEST(Document, ASourceReadsThePageAsItWasTakenOrNothing) {
  TempFolder temp;
  Document document(temp.Work());
  document.Add("A");
  const PageSource first = document.Source(0);
  EXPECT_EQ(first.HeldBytes(), 0u);
  EXPECT_EQ(first.Read(), "A");
  document.Replace("A2");
  EXPECT_EQ(first.Read(), std::nullopt); // its file went with the new revision
  EXPECT_EQ(document.Source(0).Read(), "A2");
  EXPECT_TRUE(document.Source(1).Empty());
  EXPECT_EQ(document.Source(1).Read(), std::nullopt);

  std::ofstream(temp.Path() + "/file") << "a file, not a folder";
  Document unusable(temp.Path() + "/file/work");
  unusable.Add(std::string(3000, 'm'));
  const PageSource held = unusable.Source(0);
  EXPECT_EQ(held.HeldBytes(), 3000u);
  unusable.Replace("M2");
  EXPECT_EQ(held.Read(), std::string(3000, 'm'));
  EXPECT_EQ(unusable.Source(0).Read(), "M2");
}

// Saving is kept per page: a page is saved in the revision written, and unsaved again when it
// changes; moves, removals and undo leave each page as it was.
TEST(Document, EachPageIsSavedUntilItChanges) {
  TempFolder temp;
  Document document(temp.Work());
  document.Add("A");
  document.Add("B");
  document.Add("C");
  EXPECT_EQ(document.UnsavedPages(), 3u);
  const PageKey b = document.Key(1);
  document.MarkSaved(b);
  EXPECT_TRUE(document.Saved(1));
  EXPECT_EQ(document.UnsavedPages(), 2u);
  document.MarkSaved();
  EXPECT_FALSE(document.Unsaved());
  document.Move(0, 2);
  document.Remove(0);
  document.UndoRemove();
  EXPECT_FALSE(document.Unsaved());
  document.SetCurrent(2);
  const PageKey a = document.Key(2);
  document.Replace("A2");
  EXPECT_EQ(document.UnsavedPages(), 1u);
  EXPECT_FALSE(document.Saved(2));
  document.MarkSaved(a); // written before it changed: still unsaved
  EXPECT_FALSE(document.Saved(2));
  document.Remove(2);
  EXPECT_FALSE(document.Unsaved()); // what is left is saved
  document.UndoRemove();
  EXPECT_EQ(document.UnsavedPages(), 1u);
}

TEST(Document, RestoresAllPagesAfterMemoryWritesCatchUp) {
  TempFolder temp;
  {
    Document document(temp.Work());
    document.Add("A");
    struct rlimit old {};
    ::getrlimit(RLIMIT_FSIZE, &old);
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit tight = old;
    tight.rlim_cur = 1000;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &tight), 0);
    document.Add(std::string(5000, 'x'));
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, previous);
    document.Add("C");
  }
  Document next(temp.Work());
  next.RestoreLeftOver();
  EXPECT_EQ(Contents(next), (std::vector<std::string>{"A", std::string(5000, 'x'), "C"}));
}

TEST(WorkFolder, IsPrivateOrRefused) {
  TempFolder temp;
  const std::string open = temp.Path() + "/open";
  ASSERT_EQ(::mkdir(open.c_str(), 0755), 0);
  EXPECT_EQ(MakePrivateFolder(open), 0); // ours: closed to others
  EXPECT_EQ(ModeOf(open), 0700u);
  EXPECT_EQ(MakePrivateFolder(temp.Path() + "/a/b/c"), 0);
  fs::create_directory_symlink(open, temp.Path() + "/link");
  EXPECT_EQ(MakePrivateFolder(temp.Path() + "/link"), EPERM);
  std::ofstream(temp.Path() + "/file") << "x";
  EXPECT_EQ(MakePrivateFolder(temp.Path() + "/file"), EPERM);
  EXPECT_EQ(MakePrivateFolder(""), ENOENT);

  ::setenv("XDG_STATE_HOME", "/state", 1);
  EXPECT_EQ(DefaultWorkFolder(), "/state/Tessavo/document");
  ::setenv("XDG_STATE_HOME", "relative", 1);
  ::setenv("HOME", "/home/u", 1);
  EXPECT_EQ(DefaultWorkFolder(), "/home/u/.local/state/Tessavo/document");
}

// The page files in a work folder, the index aside.
std::size_t PageFiles(const std::string& folder) {
  std::size_t count = 0;
  for (const std::string& name : Names(folder)) count += name != "index";
  return count;
}

// Written in the background: a page waiting for the writer is read from memory, only its newest
// state is encoded and written, and whatever was given is on disk for the next start, the pages
// still waiting when the document ends included.
TEST(DocumentInBackground, ReadsWaitingPagesFromMemoryAndWritesOnlyTheNewestState) {
  TempFolder temp;
  std::promise<void> open;
  const std::shared_future<void> gate = open.get_future().share();
  int olderEncoded = 0;
  {
    Document document(temp.Work(), Document::Writing::InBackground);
    int written = 0; // counted on the writer thread, read after Flush()
    document.SetWritten([&] { ++written; });
    document.Add([gate] {
      gate.wait(); // holds the writer at the first page
      return std::string("A");
    });
    document.Add([] { return std::string("B"); });
    document.Replace([&] {
      ++olderEncoded;
      return std::string("B1");
    });
    document.Replace([] { return std::string("B2"); });
    EXPECT_EQ(document.Content(1), "B2");
    EXPECT_EQ(document.Key(1).revision, 2u);
    EXPECT_EQ(PageFiles(temp.Work()), 0u);

    open.set_value();
    document.Flush();
    EXPECT_EQ(Contents(document), (std::vector<std::string>{"A", "B2"}));
    EXPECT_EQ(PageFiles(temp.Work()), 2u);
    EXPECT_EQ(document.Source(1).HeldBytes(), 0u); // on disk now, no longer in memory
    EXPECT_EQ(document.PagesInMemory(), 0u);
    EXPECT_EQ(written, 2);
    document.Add([] { return std::string("C"); });
  }
  EXPECT_EQ(olderEncoded, 0);
  Document next(temp.Work());
  ASSERT_EQ(next.LeftOverPages(), 3u);
  next.RestoreLeftOver();
  EXPECT_EQ(Contents(next), (std::vector<std::string>{"A", "B2", "C"}));
  EXPECT_EQ(next.Current(), 2u);
}

// A folder that cannot be used: the pages written in the background stay in memory and the
// fault is there to be told once, as with pages written at once.
TEST(DocumentInBackground, KeepsPagesInMemoryWhenTheyCannotBeWritten) {
  TempFolder temp;
  std::ofstream(temp.Path() + "/file") << "a file, not a folder";
  Document unusable(temp.Path() + "/file/work", Document::Writing::InBackground);
  unusable.Add([] { return std::string("A"); });
  unusable.Add([] { return std::string("B"); });
  unusable.Flush();
  EXPECT_EQ(Contents(unusable), (std::vector<std::string>{"A", "B"}));
  EXPECT_EQ(unusable.PagesInMemory(), 2u);
  EXPECT_NE(unusable.TakeStorageFault(), 0);
  EXPECT_EQ(unusable.TakeStorageFault(), 0);
}

} // namespace
} // namespace tessavo::document
