// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/DocumentSession.h"

#include "app/InterfaceResources.h"

#include <QLocale>

#include <gmock/gmock.h>

#include <cstdio>
#include <deque>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace tessavo {
namespace {

namespace fs = std::filesystem;

// The page shown is a text; its thumbnail carries the text, so that the strip's order shows.
class FakeShownPage : public ShownPage {
public:
  document::Document::Encoder Encoder() override {
    if (shown.empty()) return {};
    return [content = shown] { return content; };
  }
  QImage Thumbnail() override {
    QImage thumbnail(2, 3, QImage::Format_RGB888);
    thumbnail.setText(QStringLiteral("page"), QString::fromStdString(shown));
    return thumbnail;
  }
  bool Show(const std::string& content) override {
    ++shows;
    if (content == "unreadable") return false;
    shown = content;
    return true;
  }
  void ShowNone() override { shown.clear(); }

  std::string shown;
  int shows = 0;
};

class FakeQuestions : public DocumentQuestions {
public:
  bool Ask(const QString& question) override {
    said.push_back("ask: " + question.toStdString());
    const bool yes = !answers.empty() && answers.front();
    if (!answers.empty()) answers.pop_front();
    return yes;
  }
  void Tell(const QString& text) override { said.push_back("tell: " + text.toStdString()); }

  std::deque<bool> answers;
  std::vector<std::string> said;
};

class TempWork {
public:
  TempWork() {
    std::string pattern = (fs::temp_directory_path() / "tessavo-session-XXXXXX").string();
    root_ = ::mkdtemp(pattern.data());
  }
  ~TempWork() { fs::remove_all(root_); }
  std::string Folder() const { return root_ + "/work"; }

private:
  std::string root_;
};

// One window's life: its document over the work folder, the page shown, the strip's state.
struct Session {
  explicit Session(const std::string& folder)
      : document(folder), session(document, page, questions, resources) {
    session.SetStripUpdate([this](const QList<QImage>& thumbnails, int current, bool canUndo) {
      strip.clear();
      for (const QImage& t : thumbnails) strip.push_back(t.text(QStringLiteral("page")).toStdString());
      stripCurrent = current;
      stripUndo = canUndo;
    });
  }
  // A scan finished with this page.
  void Scan(const std::string& content) {
    page.shown = content;
    session.PageAdded();
  }
  void Edit(const std::string& content) {
    page.shown = content;
    session.PageEdited();
  }
  std::vector<std::string> Pages() const {
    std::vector<std::string> pages;
    for (std::size_t i = 0; i < document.Count(); ++i) pages.push_back(document.Content(i).value_or("?"));
    return pages;
  }

  InterfaceResources resources{QString(), QLocale::c()};
  document::Document document;
  FakeShownPage page;
  FakeQuestions questions;
  DocumentSession session;
  std::vector<std::string> strip;
  int stripCurrent = -1;
  bool stripUndo = false;
};

struct Case {
  const char* name;
  std::function<void(Session&)> act;
  std::vector<std::string> pages; // in the document, and in the strip in the same order
  std::string shown;
  bool canUndo;
};

TEST(DocumentSession, ScanReorderDeleteUndoEdit) {
  const Case cases[] = {
      {"one scan", [](Session& s) { s.Scan("A"); }, {"A"}, "A", false},
      {"a second scan is added, not put in the first one's place",
       [](Session& s) { s.Scan("A"); s.Scan("B"); }, {"A", "B"}, "B", false},
      {"a scan goes after the page shown",
       [](Session& s) { s.Scan("A"); s.Scan("B"); s.session.Choose(0); s.Scan("C"); },
       {"A", "C", "B"}, "C", false},
      {"choosing shows the page read back",
       [](Session& s) { s.Scan("A"); s.Scan("B"); s.Scan("C"); s.session.Choose(0); },
       {"A", "B", "C"}, "A", false},
      {"reorder", [](Session& s) { s.Scan("A"); s.Scan("B"); s.Scan("C"); s.session.Move(2, 0); },
       {"C", "A", "B"}, "C", false},
      {"delete the page shown: the next one is shown",
       [](Session& s) { s.Scan("A"); s.Scan("B"); s.Scan("C"); s.session.Choose(1); s.session.Remove(1); },
       {"A", "C"}, "C", true},
      {"delete and undo",
       [](Session& s) { s.Scan("A"); s.Scan("B"); s.Scan("C"); s.session.Remove(0); s.session.UndoRemove(); },
       {"A", "B", "C"}, "A", false},
      {"delete every page", [](Session& s) { s.Scan("A"); s.Scan("B"); s.session.Remove(1); s.session.Remove(0); },
       {}, "", true},
      {"edit after choosing edits that page only",
       [](Session& s) { s.Scan("A"); s.Scan("B"); s.session.Choose(0); s.Edit("A turned"); },
       {"A turned", "B"}, "A turned", false},
      {"an edit with no page yet adds it", [](Session& s) { s.Edit("opened"); }, {"opened"}, "opened", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempWork work;
    Session s(work.Folder());
    c.act(s);
    EXPECT_EQ(s.Pages(), c.pages);
    EXPECT_EQ(s.strip, c.pages);
    EXPECT_EQ(s.page.shown, c.shown);
    EXPECT_EQ(s.stripCurrent, s.session.Current());
    EXPECT_EQ(s.stripUndo, c.canUndo);
    EXPECT_THAT(s.questions.said, testing::IsEmpty());
  }
}

TEST(DocumentSession, APageThatCannotBeReadBackStaysAndTheShownOneStays) {
  TempWork work;
  Session s(work.Folder());
  s.Scan("unreadable");
  s.Scan("B");
  EXPECT_FALSE(s.session.Choose(0));
  EXPECT_EQ(s.page.shown, "B");
  EXPECT_EQ(s.session.Current(), 1);
  EXPECT_EQ(s.Pages(), (std::vector<std::string>{"unreadable", "B"}));
}

TEST(DocumentSession, ExitAsksOnceForUnsavedPagesOfADocument) {
  struct ExitCase {
    const char* name;
    std::function<void(Session&)> act;
    std::deque<bool> answers;
    bool ends;
    std::vector<std::string> said;
  } const cases[] = {
      {"nothing scanned", [](Session&) {}, {}, true, {}},
      {"one page ends as it always did", [](Session& s) { s.Scan("A"); }, {}, true, {}},
      {"two unsaved pages, discarded", [](Session& s) { s.Scan("A"); s.Scan("B"); }, {true}, true,
       {"ask: 2 pages have not been saved. Close Tessavo and discard them?"}},
      {"two unsaved pages, kept", [](Session& s) { s.Scan("A"); s.Scan("B"); }, {false}, false,
       {"ask: 2 pages have not been saved. Close Tessavo and discard them?"}},
      {"saved", [](Session& s) { s.Scan("A"); s.Scan("B"); s.session.Saved(); }, {}, true, {}},
      {"a page changed after saving",
       [](Session& s) { s.Scan("A"); s.Scan("B"); s.session.Saved(); s.Edit("B2"); }, {true},
       true, {"ask: Page 2 has not been saved. Close Tessavo and discard it?"}},
      {"both pages changed after saving",
       [](Session& s) {
         s.Scan("A");
         s.Scan("B");
         s.session.Saved();
         s.Edit("B2");
         s.session.Choose(0);
         s.Edit("A2");
       },
       {true}, true, {"ask: 2 pages have not been saved. Close Tessavo and discard them?"}},
      {"pages moved after saving are still saved",
       [](Session& s) { s.Scan("A"); s.Scan("B"); s.session.Saved(); s.session.Move(0, 1); }, {},
       true, {}},
  };
  for (const ExitCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempWork work;
    {
      Session s(work.Folder());
      c.act(s);
      s.questions.answers = c.answers;
      EXPECT_EQ(s.session.MayExit(), c.ends);
      EXPECT_EQ(s.questions.said, c.said);
      if (!c.ends) {
        // The user stays: the pages too, and the next Exit asks again.
        EXPECT_EQ(s.session.Count(), 2);
        s.questions.answers = {true};
        EXPECT_TRUE(s.session.MayExit());
      }
    }
    // An ended window leaves nothing behind for the next start.
    EXPECT_FALSE(fs::exists(work.Folder()));
  }
}

TEST(DocumentSession, OffersThePagesOfAWindowThatDidNotEnd) {
  for (const bool restore : {true, false}) {
    SCOPED_TRACE(restore ? "restored" : "declined");
    TempWork work;
    {
      Session s(work.Folder());
      s.Scan("A");
      s.Scan("B");
      s.Scan("C");
      s.session.Choose(1);
    } // killed: no Exit
    Session next(work.Folder());
    next.questions.answers = {restore};
    EXPECT_EQ(next.session.OfferLeftOver(), restore);
    EXPECT_EQ(next.questions.said,
              std::vector<std::string>{"ask: Restore 3 pages from the last session?"});
    if (restore) {
      EXPECT_EQ(next.strip, (std::vector<std::string>{"A", "B", "C"}));
      EXPECT_EQ(next.page.shown, "B");
      EXPECT_EQ(next.session.Current(), 1);
    } else {
      EXPECT_EQ(next.session.Count(), 0);
      EXPECT_EQ(next.page.shown, "");
      EXPECT_EQ(next.document.LeftOverPages(), 0u);
    }
  }
  TempWork work;
  {
    Session s(work.Folder());
    s.Scan("A");
  }
  Session next(work.Folder());
  EXPECT_FALSE(next.session.OfferLeftOver()); // no answer given: no
  EXPECT_EQ(next.questions.said,
            std::vector<std::string>{"ask: Restore the page from the last session?"});
  Session empty(work.Folder() + "-other");
  EXPECT_FALSE(empty.session.OfferLeftOver());
  EXPECT_THAT(empty.questions.said, testing::IsEmpty());
}

TEST(DocumentSession, TellsOnceWhenPagesStayInMemory) {
  TempWork work;
  fs::create_directories(work.Folder());
  const std::string blocked = work.Folder() + "/file";
  { std::FILE* file = std::fopen(blocked.c_str(), "w"); std::fclose(file); }
  Session s(blocked + "/work");
  s.Scan("A");
  s.Scan("B");
  s.Edit("B2");
  ASSERT_EQ(s.questions.said.size(), 1u);
  EXPECT_THAT(s.questions.said[0],
              testing::StartsWith("tell: The pages cannot be kept in the work folder " + blocked +
                                  "/work ("));
  EXPECT_EQ(s.Pages(), (std::vector<std::string>{"A", "B2"}));
  s.session.Choose(0);
  EXPECT_EQ(s.page.shown, "A");
}

} // namespace
} // namespace tessavo
