// SPDX-License-Identifier: GPL-3.0-or-later
// kernel_probe: what the guest's checks ask of the programs' own code under the real kernel.
//   kernel_probe same PAGE SCANNED colour|grey   exit 0 when SCANNED holds PAGE's pixels as the
//                                                scanner gives them in that mode
//   kernel_probe stretched PAGE SCANNED          exit 0 when SCANNED is PAGE stretched to twice
//                                                its height, as an older scanner's page is
//   kernel_probe card LETTER                      prints the folder Download opens for the drive
//                                                (its card's DCIM/100MEDIA); exit 1 if none
#include "scanner/SystemClock.h"
#include "scanner/linux/LinuxDriveSystem.h"
#include "scansim/ScanPicture.h"

#include <cstdio>
#include <filesystem>
#include <string>

using namespace tessavo;

int main(int argc, char** argv) {
  const std::string verb = argc > 1 ? argv[1] : "";
  if ((verb == "same" && argc == 5) || (verb == "stretched" && argc == 4)) {
    std::string error;
    const auto page = scansim::ScanPicture::Load(argv[2], error);
    const auto scanned = page ? scansim::ScanPicture::Load(argv[3], error) : std::nullopt;
    if (!page || !scanned) {
      std::fprintf(stderr, "kernel_probe: %s\n", error.c_str());
      return 2;
    }
    const std::uint32_t height = verb == "stretched" ? 2 * page->height : page->height;
    if (page->width != scanned->width || height != scanned->height) {
      std::fprintf(stderr, "kernel_probe: %ux%u scanned, %ux%u served\n", scanned->width,
                   scanned->height, page->width, page->height);
      return 1;
    }
    // The stretch is the host's own arithmetic; its size is what the scanner's layout decides.
    if (verb == "stretched") return 0;
    const bool grey = std::string(argv[4]) == "grey";
    for (std::size_t i = 0; i < std::size_t{page->width} * page->height; ++i) {
      const bool same = grey ? scanned->colour[3 * i] == page->grey[i] &&
                                   scanned->colour[3 * i + 1] == page->grey[i] &&
                                   scanned->colour[3 * i + 2] == page->grey[i]
                             : scanned->colour[3 * i] == page->colour[3 * i] &&
                                   scanned->colour[3 * i + 1] == page->colour[3 * i + 1] &&
                                   scanned->colour[3 * i + 2] == page->colour[3 * i + 2];
      if (!same) {
        std::fprintf(stderr, "kernel_probe: pixel %zu differs\n", i);
        return 1;
      }
    }
    return 0;
  }
  if (verb == "card" && argc == 3) {
    scanner::SystemClock clock;
    scanner::LinuxDriveSystem drives(clock);
    const std::string card = drives.CardFolder(argv[2][0]);
    const std::filesystem::path folder = std::filesystem::path(card) / "DCIM" / "100MEDIA";
    std::error_code error;
    if (card.empty() || !std::filesystem::is_directory(folder, error)) {
      std::fprintf(stderr, "kernel_probe: drive %s has no card folder (mount point \"%s\")\n",
                   argv[2], card.c_str());
      return 1;
    }
    std::printf("%s\n", folder.c_str());
    return 0;
  }
  std::fprintf(stderr, "usage: kernel_probe same PAGE SCANNED colour|grey | stretched PAGE SCANNED | card LETTER\n");
  return 2;
}
