// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "scanner/ScsiVolume.h"
#include "scansim/SimulatedScanner.h"
#include "scansim/usbip/FatMedium.h"
#include "scansim/usbip/UsbIpWire.h"

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace tessavo::scansim::usbip {

// SCSI sense: key, additional sense code and qualifier.
struct Sense {
  std::uint8_t key = 0;
  std::uint8_t asc = 0;
  std::uint8_t ascq = 0;
};

// What one command did: the command status wrapper's status (0 passed, 1 failed with sense to be
// read, 2 phase error), the data going to the host, and whether the device left it unanswered.
struct CommandOutcome {
  std::uint8_t status = 0;
  std::vector<std::uint8_t> data;
  bool silent = false;
};

// The scanner as a USB mass storage device with Bulk-Only Transport: command block wrappers on
// the bulk OUT endpoint, data either way, a status wrapper on bulk IN. It answers the SCSI
// commands a Linux host sends a removable disk from the card (no card: no medium), and hands
// the scanner's vendor commands to the device model. A vendor command the model leaves
// unanswered leaves every bulk IN transfer unanswered until the host resets or sends the next
// command; one that does not complete ends in a phase error, which the host's storage driver
// reports as a transport fault.
class MassStorage {
public:
  // `medium` may be null (no card); it must outlive this object, as must `scanner`. `client`
  // names this host to the device model.
  MassStorage(SimulatedScanner& scanner, FatMedium* medium, int client);

  // A bulk OUT transfer: a 31-byte command block wrapper, or data for the command under way.
  // Returns the transfer's USB status: 0, or a stall (-EPIPE) for data nothing waits for.
  std::int32_t BulkOut(std::span<const std::uint8_t> bytes);
  // A bulk IN transfer of at most `length` bytes: the command's data or its status wrapper, with
  // the USB status in `status`. Nothing while the device leaves the host waiting.
  std::optional<std::vector<std::uint8_t>> BulkIn(std::uint32_t length, std::int32_t& status);
  // Bulk-Only Mass Storage Reset, a new configuration: back to waiting for a command.
  void Reset();

  // One SCSI command (`cdb`, the data the host sent, and the most it takes back), as the
  // transport runs it.
  CommandOutcome Run(const scanner::CommandBlock& cdb, bool dataIn,
                     std::span<const std::uint8_t> dataOut, std::uint32_t length);

private:
  enum class Phase { Command, DataIn, DataOut, Status, Silent };
  CommandOutcome Fail(Sense sense);
  CommandOutcome Vendor(const scanner::CommandBlock& cdb, bool dataIn,
                        std::span<const std::uint8_t> dataOut, std::uint32_t length);
  CommandOutcome ReadSectors(std::uint64_t lba, std::uint32_t count);
  CommandOutcome WriteSectors(std::uint64_t lba, std::uint32_t count,
                              std::span<const std::uint8_t> data);
  void Finish(const CommandOutcome& outcome, std::uint32_t length);

  SimulatedScanner& scanner_;
  FatMedium* medium_;
  int client_;
  Sense sense_;

  Phase phase_ = Phase::Command;
  std::uint32_t tag_ = 0;
  std::uint32_t expected_ = 0; // the wrapper's data transfer length
  std::uint32_t residue_ = 0;
  std::uint8_t status_ = 0;
  scanner::CommandBlock cdb_{};
  std::vector<std::uint8_t> data_; // going in, or gathered from the host
  std::size_t sent_ = 0;
};

} // namespace tessavo::scansim::usbip
