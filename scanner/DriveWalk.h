// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "scanner/DriveSystem.h"

#include <functional>
#include <vector>

namespace tessavo::scanner {

// Receives the letter of a drive that answered with the scanner's signature; returns non-zero to
// go on with the walk, 0 to stop it.
using ScannerDriveCallback = std::function<int(char letter)>;

// Time-out of the walk's probe, shorter than a link object's: a drive that is not a scanner should
// not hold up the search.
inline constexpr unsigned kWalkProbeTimeoutSeconds = 2;

// Walks the removable drives in the system's order, probes each on a temporary volume (never
// through a link object, never taking the service) and calls `callback` for each scanner until it
// says stop. Fixed drives are never opened.
void FindScannerDrive(DriveSystem& drives, const ScannerDriveCallback& callback);

// The removable drives whose volume the last walk could not open, with the reasons, in the
// system's order. Empty when the drive system keeps no reasons.
std::vector<VolumeOpenFailure> UnopenedDrives(DriveSystem& drives);
// The open failed for lack of permission (EACCES, EPERM): mostly a scanner whose node the user has
// not been granted.
bool RefusedForPermission(const VolumeOpenFailure& failure);

// Slot number of a drive letter: 1..26 for 'A'..'Z' (either case); 0 for anything else.
int SlotOfLetter(char letter);
// Drive letter of slot 1..26; ' ' for any other slot.
char LetterOfSlot(int slot);

} // namespace tessavo::scanner
