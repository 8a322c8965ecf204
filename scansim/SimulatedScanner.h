// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "scanner/Clock.h"
#include "scanner/NvUSBRequest.h"
#include "scansim/ScanBlock.h"
#include "scansim/ScanPicture.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace tessavo::scansim {

// One request as the simulated device saw it.
struct DeviceRequest {
  std::chrono::milliseconds time{0}; // device clock when it arrived
  int client = 0;                    // which open volume sent it
  std::uint8_t opcode = 0;
  std::uint8_t direction = 0;
  std::uint32_t length = 0;
  std::uint32_t address = 0;
  std::uint32_t argument = 0;
  bool completed = false;
  // Short name: "probe", "is-lock", "is-finish", "lock", "unlock", "get-request 1",
  // "get-fetch 1", "set-data 0", "read 0x1000+4", or "opcode 0x12" for anything else.
  std::string Name() const;
};

// Faults the device shows on demand (set them with the SimulatedScanner's fault setters).
struct ScannerFaults {
  // Unplugged: every request fails from request number `unplugAtRequest` on.
  std::optional<std::uint64_t> unplugAtRequest;
  scanner::ProbeAnswer signature = scanner::kScannerSignature;
  std::uint32_t replySize = scanner::kServiceReplySize; // size word of the service replies
  bool neverFinish = false;                // the running service never reports finished
  bool stuckLock = false;                  // the lock is held and neither unlocks nor can be taken
  std::chrono::milliseconds replyDelay{0}; // beyond the request's time-out: no answer at all
  std::optional<std::uint32_t> statusAnswer; // answered to status queries instead of the truth
  std::array<bool, 256> failingGetData{};    // get-data commands whose requests fail
  // Mid-scan faults, counted in blocks of each scan (1 = its first block); 0: none.
  int dropBlock = 0;     // the first memory read after this block's header fails
  int narrowBlock = 0;   // this block's header claims one column fewer than the page has
  int stallAfter = 0;    // asked for the block after this one, the device stops answering
  bool noAnswer = false; // the device stops answering at the host's first status query
  // How long a device that stopped answering stays silent; nullopt: for good.
  std::optional<std::chrono::milliseconds> silentFor;
  int vanishAfter = 0; // asked for the block after this one, the device is unplugged,
  std::chrono::milliseconds vanishFor{0}; // and plugged in again this much later
};

struct SimulatedScannerOptions {
  // Firmware date text; "2014/05/20" and later send the 52-byte block header.
  std::string firmware = "2015/01/01 V1.03";
  // Finish queries that still report a service running after each data command.
  int finishAfter = 1;
  // Device address where the scanner puts each block.
  std::uint32_t blockAddress = 0x00100000;
  // The most bytes the disk's USB bridge takes in one transfer, as the system reports it; a
  // longer transfer fails as the kernel refuses it. 0: not reported, no limit of its own.
  std::uint32_t maxTransferBytes = 0;
};

// The scanner's side of the vendor protocol: the probe, the service lock and finished flags,
// get-data 0 (status), 1 (block header) and 3 (firmware date), set-data 0 (mode and control
// values), and reads of its memory. Scans turn pictures into data blocks. Thread-safe: several
// clients may talk to one device, as several programs do to one scanner.
//
// In a test, put it behind a drive letter with SimulatedDrives:
//   scanner::VirtualClock clock;
//   test::TempDir events;
//   SimulatedDrives drives(clock, events.Path());
//   SimulatedScannerOptions options;
//   options.firmware = "2014/05/19";                 // older firmware: 44-byte headers
//   SimulatedScanner& device = drives.AddScanner('E', options);
//   ScanOptions scan;
//   scan.linesPerBlock = 16;
//   scan.window = true;
//   device.StartScan(picture, scan);   // picture: ScanPicture::Load(path, error) or FromColour
//   scanner::NvUSBTable nvusbTable(drives, clock);   // the host side, on the same clock
//   device.Unplug(device.RequestCount() + 5);        // faults on demand
// The host then finds the scanner on drive E, and decoding its blocks rebuilds picture.colour
// (picture.grey once the host has sent the grey mode, 3) before scaling. Every wait of the link
// runs on the virtual clock: a minute-long service wait costs no real time.
class SimulatedScanner {
public:
  SimulatedScanner(scanner::Clock& clock, SimulatedScannerOptions options = {});

  // One request from `client` as it reaches the device: `data` holds `length` bytes going in the
  // given direction. True when the request completed.
  bool Execute(int client, const scanner::CommandBlock& block, std::uint8_t direction,
               std::uint8_t* data, std::uint32_t length);
  // How long the device takes to answer a request.
  std::chrono::milliseconds ReplyDelay() const;
  // Whether the device answers `block` at all. False while it is silent (SetNoAnswer,
  // SetStallAfter): the transport then sends nothing back, and the host's request times out.
  bool Answers(const scanner::CommandBlock& block);
  // False while the device is unplugged by SetVanish: the drive is not to be seen then.
  bool Present();
  // The options' transfer limit of the disk (0: none reported).
  std::uint32_t MaxTransferBytes() const { return options_.maxTransferBytes; }

  // --- Scans ---
  // Starts scanning `picture` now, in colour or grey as the host's last mode value asked (colour
  // before any). Status reads 1 until every block has been fetched. Replaces a running scan.
  void StartScan(const ScanPicture& picture, const ScanOptions& options = {});
  // Scans `pictures` one after the other: the first `delay` after the host's first status query,
  // each next one `delay` after the one before has ended; from the start again with `loop`.
  void ScheduleScans(std::vector<ScanPicture> pictures, std::chrono::milliseconds delay, bool loop,
                     const ScanOptions& options = {});
  bool Scanning() const;
  // Scans begun so far.
  int ScansStarted() const;

  // --- Faults ---
  // Every request fails from request number `fromRequest` on (0 = the first the device ever saw;
  // RequestCount() = the next one).
  void Unplug(std::uint64_t fromRequest = 0);
  void Replug();
  // The probe answers `signature` instead of "NOVA".
  void SetSignature(const scanner::ProbeAnswer& signature);
  // Service replies carry `size` as their size word instead of 16.
  void SetReplySize(std::uint32_t size);
  // A running service never reports finished.
  void SetNeverFinish(bool never);
  // The lock is held for good: it can neither be taken nor unlocked.
  void SetStuckLock(bool stuck);
  // Every answer takes `delay`; at or beyond a request's time-out there is no answer.
  void SetReplyDelay(std::chrono::milliseconds delay);
  // Status queries (get-data 0) answer `status` whatever the scan does; nullopt: the truth.
  void SetStatusAnswer(std::optional<std::uint32_t> status);
  // Get-data requests for `command` fail (the request does not complete) while `failing`.
  void SetGetDataFailing(std::uint8_t command, bool failing);
  // Each scan's block `block` (1 = the first; 0 = none) is lost on the way: the first memory
  // read after its header fails, once.
  void SetDropBlock(int block);
  // Each scan's block `block` (0 = none) has a header, without a window, one column narrower than
  // the picture: a host refuses it after the first block has fixed the page's width.
  void SetNarrowBlock(int block);
  // The device stops answering when the host asks for the next block once a scan has handed out
  // `blocks` blocks (0 = never), for `silentFor` (nullopt: for good; SetNoAnswer's too). Once.
  void SetStallAfter(int blocks, std::optional<std::chrono::milliseconds> silentFor = {});
  // The device answers the host's detection but stops answering at its first status query.
  void SetNoAnswer(bool noAnswer, std::optional<std::chrono::milliseconds> silentFor = {});
  // Unplugged when the host asks for the next block once a scan has handed out `blocks` blocks
  // (0 = never), which ends the scan; plugged in again `duration` later, its service state
  // cleared as after a power cut. Once.
  void SetVanish(int blocks, std::chrono::milliseconds duration);
  void ClearFaults();
  ScannerFaults Faults() const;
  // Requests the device has seen so far.
  std::uint64_t RequestCount() const;

  // --- Service state ---
  // Leaves a service behind as a program that died would: the lock held, and the service
  // running for `finishQueries` more finish queries.
  void LeaveService(bool locked, int finishQueries);
  bool Locked() const;
  // Puts bytes into device memory at `address` (grown as needed).
  void WriteMemory(std::uint32_t address, std::span<const std::uint8_t> bytes);
  bool NewerHeader() const;

  // --- Observation ---
  // The requests seen so far (a long-running device keeps the most recent million).
  std::vector<DeviceRequest> Requests() const;
  std::vector<std::string> RequestNames() const;
  void ClearRequests();
  // Every set-data value, in order (1 stop, 3 grey, 4 colour, 5 or 10 low resolution).
  std::vector<std::uint32_t> SetDataValues() const;
  // Data commands that came from a client not holding the device lock: services that overlapped.
  int ServiceOverlaps() const;
  // Times the device lock went to a client other than the one that had it before.
  int LockHandovers() const;
  // Receives one line per scan and per fault as they happen (called under the device's lock).
  void SetEventSink(std::function<void(const std::string&)> sink);

private:
  bool ExecuteLocked(int client, std::uint8_t direction, std::uint8_t* data, std::uint32_t length,
                     const DeviceRequest& request);
  std::uint32_t ServiceQuery(int client, std::uint8_t query);
  std::vector<std::uint8_t> GetData(std::uint8_t command);
  void SetData(std::uint8_t command, std::span<const std::uint8_t> bytes);
  void WriteMemoryLocked(std::uint32_t address, std::span<const std::uint8_t> bytes);
  bool ReadMemory(std::uint32_t address, std::uint8_t* data, std::uint32_t length);
  std::vector<std::uint8_t> NextHeader();
  void UpdateSchedule();
  void StartScanLocked(const ScanPicture& picture, const ScanOptions& options);
  void EndScan(const char* how);
  void Emit(const std::string& line);
  void GoSilent(const char* why);
  bool VanishedLocked();

  scanner::Clock& clock_;
  const SimulatedScannerOptions options_;
  mutable std::mutex mutex_;
  ScannerFaults faults_;
  bool unplugReported_ = false;
  // Until when the device answers nothing (milliseconds::max(): for good).
  std::optional<std::chrono::milliseconds> silentUntil_;
  std::optional<std::chrono::milliseconds> vanishedUntil_;
  bool dropNextRead_ = false;
  int scanBlocks_ = 0; // blocks the latest scan has handed out
  std::uint64_t requestCount_ = 0;
  std::vector<DeviceRequest> requests_;

  bool locked_ = false;
  int lockOwner_ = 0;
  int lastLockOwner_ = 0;
  int handovers_ = 0;
  int running_ = 0; // finish queries left that report the service running
  int overlaps_ = 0;
  std::vector<std::uint8_t> prepared_[256]; // get-data replies prepared by the request phase
  std::vector<std::uint32_t> setValues_;
  bool colourMode_ = true;
  std::vector<std::uint8_t> memory_;

  struct Scan {
    ScanPicture picture;
    ScanOptions options;
    bool colour = true;
    std::uint32_t nextRow = 0;
    int blocks = 0;
  };
  std::optional<Scan> scan_;
  int scansStarted_ = 0;
  std::vector<ScanPicture> schedule_;
  ScanOptions scheduleOptions_;
  std::size_t nextPicture_ = 0;
  std::chrono::milliseconds scheduleDelay_{0};
  bool scheduleLoop_ = false;
  bool scheduleArmed_ = false;                          // the host's first status query came
  std::optional<std::chrono::milliseconds> nextScanAt_; // when the next scheduled scan starts
  std::function<void(const std::string&)> sink_;
};

} // namespace tessavo::scansim
