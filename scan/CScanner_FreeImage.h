// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "page/PagePicture.h"
#include "page/PictureFiles.h"
#include "scan/LinkRunner.h"
#include "scan/PageObserver.h"
#include "scan/PollTimer.h"
#include "scan/ScanSession.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace tessavo {

namespace scanner {
class NvUSBTable;
} // namespace scanner

using page::PictureFormat;

// The scan controller the window owns: a scan session (the scanner, the poll, the blocks) and
// the page it makes, which the controller turns, flips, mirrors, crops, loads and saves. After
// every change of the page image it tells its owner, which redraws from the page before the call
// returns.
//
// Threads: the page and every field below belong to the thread that made the controller; what
// talks to the scanner goes through the session's LinkRunner (see ScanSession). Only the page's
// owner thread changes it; a copy of it (Page()) may be handed on and stays as it is.
//
// The page image is a page::PagePicture (24-bit colour or 8-bit grey, rows bottom-up), 300 dpi
// when it comes from the scanner.
class CScanner_FreeImage {
public:
  // Registers the controller and detects the scanner (ResetScanner).
  // `table` and `owner` must outlive the controller; the controller owns `timer`.
  // `runner` (null: inline) must outlive the controller too; nothing it hands back after the
  // controller is gone runs.
  CScanner_FreeImage(scanner::NvUSBTable& table, PageObserver& owner,
                     std::unique_ptr<PollTimer> timer,
                     PageAssembly assembly = PageAssembly::Incremental,
                     LinkRunner* runner = nullptr);
  // Stops the poll and releases the page image and the lines.
  ~CScanner_FreeImage();
  CScanner_FreeImage(const CScanner_FreeImage&) = delete;
  CScanner_FreeImage& operator=(const CScanner_FreeImage&) = delete;

  // The controller now alive, or null.
  static CScanner_FreeImage* Registered();

  // --- Scanner and poll ---
  // Stops the poll, drops the page and the lines, forgets the firmware's age and detects the
  // scanner afresh (through the runner). Returns true.
  bool ResetScanner();
  // Walks the drives for the scanner and binds its slot; Slot() is 0 when none answered. Reads
  // the firmware date: "2014/05/20" or later sets NewFirmware() (never cleared here).
  void DetectScanner() { session_.DetectScanner(); }
  // The firmware date text of the scanner in the slot (Latin-1 bytes as UTF-8). False when there
  // is no scanner or it did not answer; `text` is then untouched.
  bool ReadFirmwareDate(std::string& text) { return session_.ReadFirmwareDate(text); }
  // Drops the page and starts the 10 ms poll in state Scanning. False, with the trace
  // "ds: Failed - could not connect to scanner", when there is no scanner.
  bool StartScan();
  // One tick of the poll: fetches a block while scanning and watches the scanner's status. The
  // link's part goes through the runner; while a tick's requests have not come back, further
  // ticks do nothing, so a scanner that does not answer never has requests piling up.
  void OnPollTimer() { session_.OnPollTimer(); }
  // The status of the scanner in the slot (1: a scan is in progress); nothing when there is no
  // scanner or the request failed.
  std::optional<std::uint32_t> ReadScannerStatus() { return session_.ReadScannerStatus(); }
  // Reads the next data block and adds its lines to the page: 1 the page image was remade and
  // the owner told (with the rows added, when that is all that changed), 0 nothing new (no data, or no room for more lines), -1 a failure (traced).
  int FetchDataBlock() { return session_.FetchDataBlock(); }
  // True once a block of this scan may have been handed out by the scanner without its lines
  // reaching the page (a failed header request, a refused or narrow header, a failed memory
  // read, no room): the page is only part of one, with lines missing where that block belonged.
  // Cleared when a scan starts, the scanner is detected afresh or a picture is loaded.
  bool LinesLost() const { return session_.LinesLost(); }

  // --- Through the runner: each returns at once; `done` runs once the scanner has answered ---
  // As DetectScanner; also notes whether a drive was refused and where the card is mounted.
  void RequestDetection(std::function<void()> done = {}) {
    session_.RequestDetection(std::move(done));
  }
  // As the presence check of the window: a scanner in the slot must still open; when it does
  // not, or there is none, the drives are walked for one (`done` is told true then).
  void RequestPresenceCheck(std::function<void(bool searched)> done) {
    session_.RequestPresenceCheck(std::move(done));
  }
  void RequestStatus(std::function<void(std::optional<std::uint32_t>)> done) {
    session_.RequestStatus(std::move(done));
  }
  // As SetColorMode or SetGrayMode.
  void RequestColorMode(bool colour) { session_.RequestColorMode(colour); }
  // As SetDpiLow, for the firmware detected before it.
  void RequestDpiLow() { session_.RequestDpiLow(); }
  // The last walk found no scanner, but a removable drive's node refused for lack of permission.
  bool Refused() const { return session_.Refused(); }
  LinkRunner& Runner() { return session_.Runner(); }
  // The session the controller runs.
  scan::ScanSession& Session() { return session_; }

  // --- Scanner control: each sends one value; true when it was sent (traced either way) ---
  bool SendScanStop() { return session_.SendScanStop(); } // and polls in state Stopping
  bool SetGrayMode() { return session_.SetGrayMode(); }
  bool SetColorMode() { return session_.SetColorMode(); }
  bool SetDpiLow() { return session_.SetDpiLow(); }

  // --- Page operations: each applies the pending scale first and tells the owner ---
  // Stretches the page by the pending scale, once; the scales become 1.0.
  void ApplyPendingScale();
  void RotateRight(); // clockwise
  void RotateLeft();  // counter-clockwise
  void FlipPage();    // top to bottom
  void MirrorPage();  // left to right
  // Keeps columns left..right-1 and rows top..bottom-1 (row 0 at the top). Does nothing
  // without a page; a rectangle outside the page leaves no page.
  void TrimPage(int left, int top, int right, int bottom);
  // Replaces the page by `picture` (made from it elsewhere: a cleaned hand scan). Does nothing
  // without a page or with an empty picture.
  void ReplacePage(const page::PagePicture& picture);
  // Replaces the page by picture `page` (from 0) of the file at `path` (UTF-8), brought to 8-bit
  // grey or 24-bit colour, and stops further fetching. False, with no page, when it cannot be
  // read: not a regular file, a size no page has, pixel data cut short, or not a picture.
  bool LoadPicture(const std::string& path, int page = 0);
  // The same with the picture read already (page::LoadPicture, on any thread): makes it the page,
  // or, when it is none, leaves no page and keeps why.
  bool TakeLoadedPicture(page::LoadedPicture loaded);
  // Makes `picture` the page again (a page kept from before: an undone step, a failed load) and
  // stops further fetching as a load does; no picture leaves no page. Tells the owner.
  void RestorePage(page::PagePicture picture);
  // Pictures in the file of the last LoadPicture (pages of a TIFF, frames of a GIF): at least 1
  // once its type was told, 0 when it was none that can be read.
  int PicturePages() const { return picturePages_; }
  // Pictures in the file at `path`, read from its headers alone: at least 1 (also for a file
  // that cannot be read, which LoadPicture then refuses).
  int PictureFilePages(const std::string& path) const;
  // Why the last LoadPicture failed, for the user ("it is not a picture of a type that can be
  // read", "it is W x H pixels, more than a page can be ..."); empty after a load that worked.
  const std::string& LoadFailure() const { return loadFailure_; }
  // The kind of that failure; None after a load that worked.
  page::LoadFailure LoadFailureKind() const { return loadFailureKind_; }
  // Write the page (stretched by the pending scale) to `path` with FreeImage's default options.
  // An existing file is replaced only once the new one is complete. False when nothing was
  // written (no page, or the file could not be written).
  bool SaveBmp(const std::string& path);
  bool SaveJpg(const std::string& path);
  bool SavePicture(const std::string& path, PictureFormat format);

  // --- Fields the owner reads ---
  // Pixel data of the page image (rows bottom-up, padded to 4 bytes), or null without a page.
  const std::uint8_t* Bits() const { return bits_; }
  int BitsPerPixel() const { return bitsPerPixel_; }
  int Width() const { return width_; }
  int Height() const { return height_; }
  // Bytes from one row of Bits() to the next.
  int Pitch() const;
  // Scale still to be applied before the first edit or save; 1.0 when none.
  float XScale() const { return page_.XScale(); }
  float YScale() const { return page_.YScale(); }
  // The page image itself: a copy shares the pixels and stays as it is whatever the
  // controller does next.
  const page::PagePicture& Page() const { return page_; }
  // Resolution of the page image across, in dots per inch (rounded); 0 without a page.
  int DotsPerInch() const { return page_.DotsPerInch(); }

  int Slot() const { return session_.Slot(); }
  void SetSlot(int slot) { session_.SetSlot(slot); }
  // Page width and length hint: both 0 until the first block of a scan fixes the geometry.
  int PageWidth() const { return session_.PageWidth(); }
  int LengthHint() const { return session_.LengthHint(); }
  void ClearPageGeometry() { session_.SetPageGeometry(0, 0); }
  int BufferBytes() const { return session_.BufferBytes(); }
  bool Done() const { return session_.Done(); }
  bool NewFirmware() const { return session_.NewFirmware(); }
  ScanState State() const { return session_.State(); }
  int IdleTicks() const { return session_.IdleTicks(); }
  bool PollRunning() const { return session_.PollRunning(); }

private:
  // scan::ScanSessionOwner, through a member: the session's pages become the controller's.
  class SessionPages final : public scan::ScanSessionOwner {
  public:
    explicit SessionPages(CScanner_FreeImage& controller) : controller_(controller) {}
    void OnBlockAssembled(page::PagePicture picture, int linesAdded) override;
    void OnLinesDropped() override;

  private:
    CScanner_FreeImage& controller_;
  };

  void DropPage();
  void RefreshBits();
  // Applies `edit` to the page (when there is one), keeps the fields in step, tells the owner.
  template <class Edit> void EditPage(Edit edit);
  // Turns the page, whose width and length swap.
  template <class Turn> void RotatePage(Turn turn);

  PageObserver& owner_;
  SessionPages pages_{*this};
  scan::ScanSession session_;
  page::PagePicture page_;
  // The page is the one the last block made, unchanged since: the next block only adds rows.
  bool pageIsAssembled_ = false;
  // The page's fields as the owner reads them (they outlast a dropped page in part).
  const std::uint8_t* bits_ = nullptr;
  int bitsPerPixel_ = 0;
  int width_ = 0;
  int height_ = 0;
  std::string loadFailure_;
  page::LoadFailure loadFailureKind_ = page::LoadFailure::None;
  int picturePages_ = 0;
};

} // namespace tessavo
