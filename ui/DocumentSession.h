// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "document/Document.h"

#include <QImage>
#include <QList>
#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tessavo {

class InterfaceResources;

// How the page shown gets into the document and back: the window's page picture on one side,
// bytes on the other.
class ShownPage {
public:
  virtual ~ShownPage() = default;
  // How to encode the page shown losslessly, on any thread and as it is now whatever happens to
  // the page shown later; nothing when no page is shown.
  virtual document::Document::Encoder Encoder() = 0;
  // A small picture of the page shown for the page strip.
  virtual QImage Thumbnail() = 0;
  // Shows the page `content` holds; false when it is no page that can be shown.
  virtual bool Show(const std::string& content) = 0;
  // Shows no page (the document became empty).
  virtual void ShowNone() = 0;
};

// What the document needs from the person at the window.
class DocumentQuestions {
public:
  virtual ~DocumentQuestions() = default;
  // Asks a yes-or-no question; true for yes.
  virtual bool Ask(const QString& question) = 0;
  // Tells the user something.
  virtual void Tell(const QString& text) = 0;
};

// The window's document of pages, without widgets: the document kept in the work folder, a
// thumbnail of each page for the strip, and the questions asked about them. The page shown is
// the document's current page; every change of it (a finished scan, a picture opened, an edit)
// goes into the document at once, and switching pages shows the page read back from the work
// folder, so that only the page shown and the thumbnails are in memory.
class DocumentSession {
public:
  // What the strip shows: every thumbnail in order, the current page, whether a removed page can
  // come back.
  using StripUpdate = std::function<void(const QList<QImage>& thumbnails, int current, bool canUndo)>;

  DocumentSession(document::Document& document, ShownPage& shown, DocumentQuestions& questions,
                  const InterfaceResources& resources);

  void SetStripUpdate(StripUpdate update);

  // At start: offers the pages an earlier session left ("Restore 3 pages from the last
  // session?"), restores them and shows the page that was current, or discards them. True when
  // pages were restored.
  bool OfferLeftOver();

  // A scan finished or a picture was opened: the page shown joins the document after the page
  // that was current and becomes current. Nothing scanned is ever dropped.
  void PageAdded();
  // The page shown was edited (turned, cropped ...): the current page is replaced.
  void PageEdited();
  // Shows page `index`; false when its file cannot be read back or shown (the page stays where
  // it is and the current page stays shown).
  bool Choose(int index);
  // Page `index` was read and is shown now (by the owner, off this thread): it becomes current.
  void Shown(int index);
  void Move(int from, int to);
  // Takes out page `index`; the page that becomes current is shown.
  void Remove(int index);
  void UndoRemove();
  // The page shown now is the join of pages `first` and `first + 1`, encoded as `content`: it
  // takes their place, current. The joined page's id (0: `first + 1` is no page, nothing done).
  std::uint64_t Joined(int first, std::string content);
  // The joined page `id` parts into the two pages it was joined from, the one that was shown
  // then shown again. The position of the first; nothing when `id` is no joined page of the
  // document (nothing changes).
  std::optional<int> Split(std::uint64_t id);
  // The two pages parted by Split join again into the page `id` kept since, which is shown.
  bool JoinAgain(std::uint64_t id);
  // The pages kept for splitting and joining again go.
  void ForgetJoins();

  // Exit: true when the program may end. In a document of more than one page with pages not
  // saved since they last changed, asks once whether to discard them. An end allowed clears the
  // work folder.
  bool MayExit();
  // The whole document was written somewhere: nothing unsaved is left.
  void Saved() { document_.MarkSaved(); }
  // These pages, in these revisions, were written somewhere (a document, a picture file).
  void Saved(const std::vector<document::PageKey>& pages) {
    for (const document::PageKey& key : pages) document_.MarkSaved(key);
  }

  const document::Document& Document() const { return document_; }
  int Count() const { return static_cast<int>(document_.Count()); }
  int Current() const { return static_cast<int>(document_.Current()); }
  const QList<QImage>& Thumbnails() const { return thumbnails_; }

  // Tells the user, once, that pages could not be written to the work folder: after each page
  // the document wrote in the background, on this side's thread.
  void TellStorageFault();

private:
  bool ShowPage(std::size_t index);
  void UpdateStrip();

  document::Document& document_;
  ShownPage& shown_;
  DocumentQuestions& questions_;
  const InterfaceResources& resources_;
  StripUpdate stripUpdate_;
  QList<QImage> thumbnails_;
  struct RemovedThumbnail {
    int position;
    QImage thumbnail;
  };
  QList<RemovedThumbnail> removedThumbnails_;
  // Thumbnails of the pages a join keeps out of the document, by page id.
  std::map<std::uint64_t, QImage> keptThumbnails_;
  std::map<std::uint64_t, std::array<std::uint64_t, 2>> joinParts_; // joined page: its two pages
};

} // namespace tessavo
