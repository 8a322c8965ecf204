// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A scan controller on a simulated scanner, on a virtual clock, with its poll ticked by hand.

#include "base/Trace.h"
#include "page/PageBitmap.h"
#include "scan/CScanner_FreeImage.h"
#include "scanner/NvUSBTable.h"
#include "scanner/VirtualClock.h"
#include "scansim/SimulatedDrives.h"
#include "tests/scan/PageImageCompare.h"
#include "tests/support/TestSupport.h"

#include <FreeImage.h>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tessavo::test {

// Counts the controller's "page changed" notifications, and keeps the rows each said were added.
class CountingPage final : public PageObserver {
public:
  void OnPageChanged(const PageUpdate& update) override {
    ++changes;
    rowsAdded.push_back(update.rowsAdded);
  }
  int changes = 0;
  std::vector<int> rowsAdded;
};

// A drive system in front of another that lets a test fail or rewrite single requests after
// the device has answered them.
class TamperingDrives final : public scanner::DriveSystem {
public:
  // Sees each completed or failed request with its data; returns the request's result.
  using Tamper = std::function<bool(const scanner::CommandBlock& block, std::uint8_t* data,
                                    std::uint32_t length, bool completed)>;

  explicit TamperingDrives(scanner::DriveSystem& inner) : inner_(inner) {}

  std::vector<char> DriveLetters() override { return inner_.DriveLetters(); }
  scanner::DriveType GetDriveType(char letter) override { return inner_.GetDriveType(letter); }
  std::unique_ptr<scanner::ScsiVolume> OpenVolume(char letter) override {
    auto volume = inner_.OpenVolume(letter);
    if (!volume) return volume;
    return std::make_unique<Volume>(std::move(volume), tamper);
  }
  std::unique_ptr<scanner::ServiceEvent> OpenServiceEvent(char letter) override {
    return inner_.OpenServiceEvent(letter);
  }
  std::string CardFolder(char letter) override { return inner_.CardFolder(letter); }

  Tamper tamper;

private:
  class Volume final : public scanner::ScsiVolume {
  public:
    Volume(std::unique_ptr<scanner::ScsiVolume> inner, Tamper& tamper)
        : inner_(std::move(inner)), tamper_(tamper) {}
    bool Transmit(const scanner::CommandBlock& block, std::uint8_t direction, void* data,
                  std::uint32_t length, std::chrono::milliseconds timeout) override {
      const bool completed = inner_->Transmit(block, direction, data, length, timeout);
      if (!tamper_) return completed;
      return tamper_(block, static_cast<std::uint8_t*>(data), length, completed);
    }

  private:
    std::unique_ptr<scanner::ScsiVolume> inner_;
    Tamper& tamper_;
  };

  scanner::DriveSystem& inner_;
};

// True for the get-data request (phase 1) or fetch (phase 2) of command `command`.
inline bool IsGetData(const scanner::CommandBlock& block, std::uint8_t phase,
                      std::uint8_t command) {
  return block[0] == scanner::kVendorOpcode && block[10] == scanner::kDataClass &&
         block[11] == phase && block[12] == command;
}

// A picture whose every pixel differs from its neighbours, so that a row or column out of place
// shows.
inline scansim::ScanPicture PatternPicture(std::uint32_t width, std::uint32_t height,
                                           std::uint32_t seed = 1) {
  std::vector<std::uint8_t> bgr(static_cast<std::size_t>(width) * height * 3);
  std::uint32_t state = seed * 2654435761u + 1;
  for (auto& byte : bgr) {
    state = state * 1664525u + 1013904223u;
    byte = static_cast<std::uint8_t>(state >> 24);
  }
  return scansim::ScanPicture::FromColour("pattern", width, height, std::move(bgr));
}

// Whether the fields the owner reads describe the page image as it is: width, height, depth,
// pitch and bits equal the image's, and every byte of Height() rows of Pitch() bytes from Bits()
// is read (so that AddressSanitizer sees a walk past the image); null bits without an image.
inline ::testing::AssertionResult FieldsMatchImage(const CScanner_FreeImage& scanner) {
  FIBITMAP* image = page::BitmapOf(scanner.Page());
  if (image == nullptr) {
    if (scanner.Bits() != nullptr) return ::testing::AssertionFailure() << "bits without an image";
    return ::testing::AssertionSuccess();
  }
  if (scanner.Width() != static_cast<int>(FreeImage_GetWidth(image)) ||
      scanner.Height() != static_cast<int>(FreeImage_GetHeight(image)) ||
      scanner.BitsPerPixel() != static_cast<int>(FreeImage_GetBPP(image)) ||
      scanner.Pitch() != static_cast<int>(FreeImage_GetPitch(image)) ||
      scanner.Bits() != FreeImage_GetBits(image))
    return ::testing::AssertionFailure()
           << "fields " << scanner.Width() << " x " << scanner.Height() << " x "
           << scanner.BitsPerPixel() << " pitch " << scanner.Pitch() << ", image "
           << FreeImage_GetWidth(image) << " x " << FreeImage_GetHeight(image) << " x "
           << FreeImage_GetBPP(image) << " pitch " << FreeImage_GetPitch(image);
  unsigned sum = 0;
  const std::size_t bytes =
      static_cast<std::size_t>(scanner.Pitch()) * static_cast<std::size_t>(scanner.Height());
  for (std::size_t i = 0; i < bytes; ++i) sum += scanner.Bits()[i];
  return ::testing::AssertionSuccess() << sum;
}

inline constexpr const char* kNewerFirmware = "2015/01/01 V1.03";
inline constexpr const char* kOlderFirmware = "2014/05/19 V1.01";

class ScanFixture : public ::testing::Test {
protected:
  // A scanner on drive E.
  scansim::SimulatedScanner& AddScanner(const std::string& firmware = kNewerFirmware) {
    scansim::SimulatedScannerOptions options;
    options.firmware = firmware;
    return sim.AddScanner('E', options);
  }

  // A scan sent in blocks of `lines` lines.
  static scansim::ScanOptions InBlocksOf(std::uint32_t lines) {
    scansim::ScanOptions options;
    options.linesPerBlock = lines;
    return options;
  }

  // The controller, detecting whatever the drives hold now (through `runner`, when given).
  CScanner_FreeImage& MakeController(PageAssembly assembly = PageAssembly::Incremental,
                                     LinkRunner* runner = nullptr) {
    controller.reset();
    auto manual = std::make_unique<ManualPollTimer>();
    timer = manual.get();
    controller =
        std::make_unique<CScanner_FreeImage>(table, page, std::move(manual), assembly, runner);
    return *controller;
  }

  // Ticks the poll until the scan is over (done) or `limit` ticks have passed; the ticks taken.
  int RunPoll(int limit = 100000) {
    int ticks = 0;
    while (!controller->Done() && ticks < limit && timer->Fire()) ++ticks;
    return ticks;
  }

  // The page image's row `row` from the top, as the owner reads it from the pixel fields.
  std::vector<std::uint8_t> PageRow(int row) const {
    const int bytes = controller->Width() * controller->BitsPerPixel() / 8;
    const std::uint8_t* line =
        controller->Bits() +
        static_cast<std::ptrdiff_t>(controller->Height() - 1 - row) * controller->Pitch();
    return {line, line + bytes};
  }

  // Whether the page shows `picture` pixel for pixel, in colour or grey.
  ::testing::AssertionResult PageShows(const scansim::ScanPicture& picture, bool colour) const {
    if (controller->Bits() == nullptr) return ::testing::AssertionFailure() << "no page";
    if (controller->Width() != static_cast<int>(picture.width) ||
        controller->Height() != static_cast<int>(picture.height) ||
        controller->BitsPerPixel() != (colour ? 24 : 8))
      return ::testing::AssertionFailure()
             << "page is " << controller->Width() << " x " << controller->Height() << " x "
             << controller->BitsPerPixel();
    const std::size_t rowBytes = picture.width * (colour ? 3u : 1u);
    const auto& pixels = colour ? picture.colour : picture.grey;
    for (std::uint32_t y = 0; y < picture.height; ++y) {
      const auto row = PageRow(static_cast<int>(y));
      if (std::memcmp(row.data(), &pixels[y * rowBytes], rowBytes) != 0)
        return ::testing::AssertionFailure() << "row " << y << " differs";
    }
    return ::testing::AssertionSuccess();
  }

  scanner::VirtualClock clock;
  TempDir events;
  scansim::SimulatedDrives sim{clock, events.Path()};
  TamperingDrives drives{sim};
  scanner::NvUSBTable table{drives, clock};
  TraceCapture traces;
  CountingPage page;
  ManualPollTimer* timer = nullptr;
  std::unique_ptr<CScanner_FreeImage> controller;
};

} // namespace tessavo::test
