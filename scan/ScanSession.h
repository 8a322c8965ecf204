// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "page/PagePicture.h"
#include "scan/DataBlock.h"
#include "scan/LinkRunner.h"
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

namespace scan {

class PageAssembler;

// Where a scan session's pages go.
class ScanSessionOwner {
public:
  virtual ~ScanSessionOwner() = default;
  // A block's lines joined the page: `picture` shows every line of this scan (300 dpi, with the
  // scanner's pending scale); the last `linesAdded` rows came with this block.
  virtual void OnBlockAssembled(page::PagePicture picture, int linesAdded) = 0;
  // The lines the last page showed are gone (the next block starts the page again, or no page
  // could be made of them).
  virtual void OnLinesDropped() = 0;
};

// One scanner's session: finds the scanner and reads its firmware date, runs the 10 ms poll while
// the user scans a page, reads the scanner's status, sends its mode and stop commands, and turns
// the data blocks the scanner announces into page pictures for its owner.
//
// Threads: the session's fields belong to the thread that made it. What talks to the scanner goes
// through a LinkRunner: inline by default, or a scanner thread (the window's), which then alone
// touches the link objects. The Request... calls and the poll return at once and apply their
// results when the runner hands them back, in the order they were made; the plain calls
// (DetectScanner, ReadScannerStatus, FetchDataBlock, SendScanStop, Set...Mode, SetDpiLow) talk
// to the link directly and are for an inline runner only.
class ScanSession {
public:
  // `table` and `owner` must outlive the session, and `runner` (null: inline) too; nothing it
  // hands back after the session is gone runs. The session owns `timer`. The newest session is
  // the live one: the poll of an older one does nothing.
  ScanSession(scanner::NvUSBTable& table, ScanSessionOwner& owner, std::unique_ptr<PollTimer> timer,
              PageAssembly assembly, LinkRunner* runner);
  ~ScanSession();
  ScanSession(const ScanSession&) = delete;
  ScanSession& operator=(const ScanSession&) = delete;

  // --- Scanner ---
  // Forgets the firmware's age and the poll's count, and detects the scanner afresh (through the
  // runner). Drop the lines first.
  void Reset();
  // Walks the drives for the scanner and binds its slot; Slot() is 0 when none answered. Reads
  // the firmware date: "2014/05/20" or later sets NewFirmware() (never cleared here).
  void DetectScanner();
  // The firmware date text of the scanner in the slot (Latin-1 bytes as UTF-8). False when there
  // is no scanner or it did not answer; `text` is then untouched.
  bool ReadFirmwareDate(std::string& text);
  // The status of the scanner in the slot (1: a scan is in progress); nothing when there is no
  // scanner or the request failed.
  std::optional<std::uint32_t> ReadScannerStatus();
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
  LinkRunner& Runner() { return *runner_; }
  int Slot() const { return slot_; }
  void SetSlot(int slot);
  bool NewFirmware() const { return newFirmware_; }
  // Where the memory card of the scanner in the slot is mounted; empty when there is no scanner
  // or no card.
  std::string CardFolder() const;

  // --- Scanner control: each sends one value; true when it was sent (traced either way) ---
  bool SendScanStop(); // and, on success, polls in state Stopping
  bool SetGrayMode();
  bool SetColorMode();
  bool SetDpiLow();

  // --- The poll and the lines ---
  // Starts the 10 ms poll in state Scanning (drop the lines first). False, with the trace
  // "ds: Failed - could not connect to scanner", when there is no scanner.
  bool StartScan();
  // One tick of the poll: fetches a block while scanning and watches the scanner's status. The
  // link's part goes through the runner; while a tick's requests have not come back, further
  // ticks do nothing, so a scanner that does not answer never has requests piling up.
  void OnPollTimer();
  // Reads the next data block and adds its lines to the page: 1 a page was made and the owner
  // told, 0 nothing new (no data, or no room for more lines), -1 a failure (traced).
  int FetchDataBlock();
  // Stops the poll and forgets every line and the page's geometry.
  void DropLines();
  // No more blocks are fetched for this scan (a picture took the page's place).
  void StopFetching() { done_ = true; }
  // True once a block of this scan may have been handed out by the scanner without its lines
  // reaching the page (a failed header request, a refused or narrow header, a failed memory
  // read, no room): the page is only part of one, with lines missing where that block belonged.
  bool LinesLost() const { return linesLost_; }
  void ForgetLostLines() { linesLost_ = false; }

  // Page width and length hint: both 0 until the first block of a scan fixes the geometry; an
  // edit of the page sets them anew.
  int PageWidth() const { return pageWidth_; }
  int LengthHint() const { return lengthHint_; }
  void SetPageGeometry(int width, int lengthHint) {
    pageWidth_ = width;
    lengthHint_ = lengthHint;
  }
  int BufferBytes() const { return bufferBytes_; }
  bool Done() const { return done_; }
  ScanState State() const { return state_; }
  int IdleTicks() const { return idleTicks_; }
  bool PollRunning() const { return timer_->IsRunning(); }

private:
  // What the link gave for one data block: the header reply, and the block's pixel bytes when
  // the header announced lines the page can take.
  struct LinkBlock {
    bool headerAsked = false; // there was a scanner to ask
    bool headerRead = false;
    std::size_t headerBytes = 0;
    std::array<std::uint8_t, kNewHeaderBytes> header{};
    bool allocationFailed = false;
    std::unique_ptr<std::uint8_t[]> raw; // rawBytes read from device memory, or null
    std::size_t rawBytes = 0;
  };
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
  // unless the session is gone by then.
  template <class Result, class WorkFn, class DoneFn> void RunOnLink(WorkFn work, DoneFn done);

  scanner::NvUSB* Link();
  // The page's part of a block: checks it, appends its lines, makes the page and tells the
  // owner. Returns as FetchDataBlock.
  int AssembleBlock(LinkBlock block);
  // AssembleBlock's work, before the lost lines are counted.
  int AssembleLines(LinkBlock block);
  void StopTimer();
  void StartTimer();

  scanner::NvUSBTable& table_;
  std::shared_ptr<LinkSide> link_;
  InlineLinkRunner inlineRunner_;
  LinkRunner* runner_;
  std::shared_ptr<int> life_ = std::make_shared<int>(0);
  bool pollPending_ = false;
  bool stopPending_ = false;
  bool refused_ = false;
  ScanSessionOwner& owner_;
  std::unique_ptr<PollTimer> timer_;
  std::unique_ptr<PageAssembler> lines_;

  int pageWidth_ = 0;
  int lengthHint_ = 0;
  int slot_ = 0;
  int bufferBytes_ = 0;
  int linesHeld_ = 0; // lines received for the page
  int idleTicks_ = 0;
  bool done_ = false;
  bool linesLost_ = false;
  bool newFirmware_ = false;
  ScanState state_ = ScanState::Idle;
};

} // namespace scan
} // namespace tessavo
