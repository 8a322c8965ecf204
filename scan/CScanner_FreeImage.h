// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "page/PagePicture.h"
#include "page/PictureFiles.h"
#include "scan/DataBlock.h"
#include "scan/LinkRunner.h"
#include "scan/PageObserver.h"
#include "scan/PollTimer.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace tessavo {

namespace scanner {
class NvUSB;
class NvUSBTable;
} // namespace scanner
namespace scan {
class PageAssembler;
} // namespace scan

// What the poll does on each tick.
enum class ScanState {
  Idle = 0,     // nothing
  Scanning = 2, // fetch blocks and watch the scanner's status
  Stopping = 3, // a stop was sent; watch for the scanner to become idle
};

// How the page image is made from the lines received: incrementally (the program's way, one
// block costs the same at any height of the page), or rebuilt whole for every block (the
// reference the incremental way is checked against).
enum class PageAssembly { Incremental, Rebuild };

using page::PictureFormat;

// The scan controller: finds the scanner, runs the 10 ms poll while the user scans a page,
// turns the data blocks the scanner announces into a growing page image, sends the scanner's
// mode and stop commands, and turns, flips, mirrors, crops, loads and saves the page. After
// every change of the page image it tells its owner, which redraws from the pixel fields below
// before the call returns.
//
// Threads: the page, the poll and every field below belong to the thread that made the
// controller. What talks to the scanner goes through a LinkRunner: inline by default, or a
// scanner thread (the window's), which then alone touches the link objects. The Request...
// calls and the poll return at once and apply their results when the runner hands them back, in
// the order they were made; the plain calls (DetectScanner, ReadScannerStatus, FetchDataBlock,
// SendScanStop, Set...Mode, SetDpiLow) talk to the link directly and are for an inline runner
// only. Only the pixels' owner thread touches the page, so no page is copied between threads.
//
// The page image is a page::PagePicture (24-bit colour or 8-bit grey, rows bottom-up), 300 dpi
// when it comes from the scanner; Page() hands out a copy that stays as it is.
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
  void DetectScanner();
  // The firmware date text of the scanner in the slot (Latin-1 bytes as UTF-8). False when there
  // is no scanner or it did not answer; `text` is then untouched.
  bool ReadFirmwareDate(std::string& text);
  // Drops the page and starts the 10 ms poll in state Scanning. False, with the trace
  // "ds: Failed - could not connect to scanner", when there is no scanner.
  bool StartScan();
  // One tick of the poll: fetches a block while scanning and watches the scanner's status. The
  // link's part goes through the runner; while a tick's requests have not come back, further
  // ticks do nothing, so a scanner that does not answer never has requests piling up.
  void OnPollTimer();
  // The status of the scanner in the slot (1: a scan is in progress); nothing when there is no
  // scanner or the request failed.
  std::optional<std::uint32_t> ReadScannerStatus();
  // Reads the next data block and adds its lines to the page: 1 the page image was remade and
  // the owner told, 0 nothing new (no data, or no room for more lines), -1 a failure (traced).
  int FetchDataBlock();
  // True once a block of this scan may have been handed out by the scanner without its lines
  // reaching the page (a failed header request, a refused or narrow header, a failed memory
  // read, no room): the page is only part of one, with lines missing where that block belonged.
  // Cleared when a scan starts, the scanner is detected afresh or a picture is loaded.
  bool LinesLost() const { return linesLost_; }

  // --- Through the runner: each returns at once; `done` runs once the scanner has answered ---
  // As DetectScanner; also notes whether a drive was refused and where the card is mounted.
  void RequestDetection(std::function<void()> done = {});
  // As the presence check of the window: a scanner in the slot must still open; when it does
  // not, or there is none, the drives are walked for one (`done` is told true then).
  void RequestPresenceCheck(std::function<void(bool searched)> done);
  void RequestStatus(std::function<void(std::optional<std::uint32_t>)> done);
  void RequestColorMode(bool colour); // as SetColorMode or SetGrayMode
  void RequestDpiLow();               // as SetDpiLow, for the firmware detected before it
  // The last walk found no scanner, but a removable drive's node refused for lack of permission.
  bool Refused() const { return refused_; }
  // True while the owner is told of a block that the poll fetched (rows added to the page).
  bool BlockFromPoll() const { return blockFromPoll_; }
  LinkRunner& Runner() { return *runner_; }

  // --- Scanner control: each sends one value; true when it was sent (traced either way) ---
  bool SendScanStop(); // and, on success, polls in state Stopping
  bool SetGrayMode();
  bool SetColorMode();
  bool SetDpiLow();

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
  // Replaces the page by picture `page` (from 0) of the file at `path` (UTF-8), brought to 8-bit
  // grey or 24-bit colour, and stops further fetching. False, with no page, when it cannot be
  // read: not a regular file, a size no page has, pixel data cut short, or not a picture.
  bool LoadPicture(const std::string& path, int page = 0);
  // Replaces the page by `picture` (a page of the document shown again) and stops further
  // fetching, as a load does; an empty picture leaves no page.
  void ShowPicture(page::PagePicture picture);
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

  int Slot() const { return slot_; }
  void SetSlot(int slot);
  // Page width and length hint: both 0 until the first block of a scan fixes the geometry.
  int PageWidth() const { return pageWidth_; }
  int LengthHint() const { return lengthHint_; }
  void ClearPageGeometry() {
    pageWidth_ = 0;
    lengthHint_ = 0;
  }
  int BufferBytes() const { return bufferBytes_; }
  bool Done() const { return done_; }
  bool NewFirmware() const { return newFirmware_; }
  ScanState State() const { return state_; }
  int IdleTicks() const { return idleTicks_; }
  bool PollRunning() const { return timer_->IsRunning(); }

  // What the link gave for one data block: the header reply, and the block's pixel bytes when
  // the header announced lines the page can take.
  struct LinkBlock {
    bool headerAsked = false; // there was a scanner to ask
    bool headerRead = false;
    std::size_t headerBytes = 0;
    std::array<std::uint8_t, scan::kNewHeaderBytes> header{};
    bool allocationFailed = false;
    std::unique_ptr<std::uint8_t[]> raw; // rawBytes read from device memory, or null
    std::size_t rawBytes = 0;
  };
  // The page's part of FetchDataBlock: checks the block, appends its lines, remakes the image
  // and tells the owner. Returns as FetchDataBlock.
  int AssembleBlock(LinkBlock block);

private:
  // What the link's requests know of the scanner: touched only where they run. The fields the
  // owner reads (Slot, NewFirmware) follow it as the requests come back.
  struct LinkSide {
    scanner::NvUSBTable& table;
    int slot = 0;
    bool newFirmware = false;
    scanner::NvUSB* Link();
  };
  struct Detection {
    int slot = 0;
    bool newFirmware = false;
    bool refused = false;
  };
  struct PollReads {
    LinkBlock block;
    std::optional<std::uint32_t> status;
  };
  static Detection DetectOnLink(LinkSide& side);
  static LinkBlock ReadBlockOnLink(LinkSide& side, int pageWidth, int lengthHint);
  static std::optional<std::uint32_t> StatusOnLink(LinkSide& side);
  static bool SendControlOnLink(LinkSide& side, std::uint32_t value, const char* doneTrace,
                                const char* failedTrace);
  static std::uint32_t DpiLowValue(bool newFirmware);
  void ApplyDetection(const Detection& found);
  void ApplyPoll(ScanState state, PollReads reads);
  void RequestScanStop();
  void RequestControl(std::uint32_t value, const char* doneTrace, const char* failedTrace);
  // Runs `work` (given the link's side) through the runner and `done` with its result here,
  // unless the controller is gone by then.
  template <class Result, class WorkFn, class DoneFn> void RunOnLink(WorkFn work, DoneFn done);

  scanner::NvUSB* Link();
  // AssembleBlock's work, before the lost lines are counted.
  int AssembleLines(LinkBlock block);
  void StopTimer();
  void StartTimer();
  void DropPage();
  void RefreshBits();
  // Applies `edit` to the page (when there is one), keeps the fields in step, tells the owner.
  template <class Edit> void EditPage(Edit edit);
  scanner::NvUSBTable& table_;
  std::shared_ptr<LinkSide> link_;
  InlineLinkRunner inlineRunner_;
  LinkRunner* runner_;
  std::shared_ptr<int> life_ = std::make_shared<int>(0);
  bool pollPending_ = false;
  bool stopPending_ = false;
  bool refused_ = false;
  bool blockFromPoll_ = false;
  PageObserver& owner_;
  std::unique_ptr<PollTimer> timer_;
  std::unique_ptr<scan::PageAssembler> lines_;

  int pageWidth_ = 0;
  int lengthHint_ = 0;
  page::PagePicture page_;
  int slot_ = 0;
  // The page's fields as the owner reads them (they outlast a dropped page in part).
  const std::uint8_t* bits_ = nullptr;
  int bitsPerPixel_ = 0;
  int width_ = 0;
  int height_ = 0;
  int bufferBytes_ = 0;
  std::string loadFailure_;
  page::LoadFailure loadFailureKind_ = page::LoadFailure::None;
  int picturePages_ = 0;
  int linesHeld_ = 0; // lines received for the page; Height() is the page image's
  int idleTicks_ = 0;
  bool done_ = false;
  bool linesLost_ = false;
  bool newFirmware_ = false;
  ScanState state_ = ScanState::Idle;
};

} // namespace tessavo
