// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>

// What the scanner's get-data and set-data commands mean: the words the host and the simulated
// device both speak, kept in one place so they cannot drift apart.
namespace tessavo::scanner::vendor {

// Get-data commands.
inline constexpr std::uint8_t kGetStatus = 0;       // 4 bytes: the scanner's status
inline constexpr std::uint8_t kGetBlockHeader = 1;  // the next data block's header
inline constexpr std::uint8_t kGetFirmwareDate = 3; // the firmware date text
inline constexpr std::size_t kFirmwareDateBytes = 255;

// Status values.
inline constexpr std::uint32_t kStatusIdle = 0;
inline constexpr std::uint32_t kStatusScanning = 1;

// Set-data command 0 takes one control value.
inline constexpr std::uint8_t kSetControl = 0;
inline constexpr std::uint32_t kScanStop = 1;
inline constexpr std::uint32_t kGrayMode = 3;
inline constexpr std::uint32_t kColorMode = 4;
inline constexpr std::uint32_t kDpiLowOlder = 5;  // low resolution, older firmware
inline constexpr std::uint32_t kDpiLowNewer = 10; // low resolution, newer firmware

} // namespace tessavo::scanner::vendor
