#pragma once

#include "scanner/DriveSystem.h"

#include <functional>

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

// Slot number of a drive letter: 1..26 for 'A'..'Z' (either case); 0 for anything else.
int SlotOfLetter(char letter);
// Drive letter of slot 1..26; ' ' for any other slot.
char LetterOfSlot(int slot);

} // namespace tessavo::scanner
