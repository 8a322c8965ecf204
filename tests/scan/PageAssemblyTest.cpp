// SPDX-License-Identifier: GPL-3.0-or-later
#include "scan/CScanner_FreeImage.h"

#include "tests/scan/ScanFixture.h"

#include <gtest/gtest.h>

namespace tessavo::test {
namespace {

// The incremental page against the page rebuilt whole for every block: two controllers on two
// identical scanners, compared after every block and every edit made during the scan.
class PageAssemblyTest : public ScanFixture {
protected:
  struct Step {
    int block;                                     // after this block (0 = first)
    std::function<void(CScanner_FreeImage&)> edit; // applied to both pages
  };

  // Adds a fresh scanner and controller for both sides on each call, so a test can call it
  // repeatedly. The change counters are not reset in between, but both run on alike and stay
  // comparable.
  void Compare(const char* firmware, const scansim::ScanPicture& picture, bool colour,
               const scansim::ScanOptions& options, const std::vector<Step>& steps = {}) {
    scansim::SimulatedScannerOptions deviceOptions;
    deviceOptions.firmware = firmware;
    auto& fastDevice = sim.AddScanner('E', deviceOptions);
    auto& fast = MakeController(PageAssembly::Incremental);
    // The reference scanner sits on its own set of simulated drives, so neither controller can
    // find or drain the other's device. Both share one clock.
    referenceSim.AddScanner('E', deviceOptions).StartScan(picture, options);
    CScanner_FreeImage reference(referenceTable, referencePage, std::make_unique<ManualPollTimer>(),
                                 PageAssembly::Rebuild);
    fastDevice.StartScan(picture, options);
    for (auto* scanner : {&fast, &reference}) {
      ASSERT_TRUE(colour ? scanner->SetColorMode() : scanner->SetGrayMode());
      ASSERT_TRUE(scanner->StartScan());
    }
    // The fast device decides when the scan is over. Fetching by hand instead of by timer keeps
    // both controllers on the same block, and their return values must agree as well.
    for (int block = 0; fastDevice.Scanning(); ++block) {
      ASSERT_EQ(fast.FetchDataBlock(), reference.FetchDataBlock()) << "block " << block;
      ExpectSamePage(fast, reference, block);
      for (const auto& step : steps) {
        if (step.block != block) continue;
        step.edit(fast);
        step.edit(reference);
        // Checked again after the edit: an edit may give the same picture but leave size, scale or
        // pixel pointer out of step.
        ExpectSamePage(fast, reference, block);
      }
    }
    // The owner must be notified equally often by both, not just end up with the same page.
    EXPECT_EQ(page.changes, referencePage.changes);
  }

  static void ExpectSamePage(CScanner_FreeImage& fast, CScanner_FreeImage& reference, int block) {
    SCOPED_TRACE("after block " + std::to_string(block));
    EXPECT_TRUE(FieldsMatchImage(fast));
    EXPECT_TRUE(FieldsMatchImage(reference));
    EXPECT_TRUE(SameImage(page::BitmapOf(reference.Page()), page::BitmapOf(fast.Page())));
    EXPECT_EQ(fast.Bits() == nullptr, reference.Bits() == nullptr);
    if (page::BitmapOf(fast.Page()) != nullptr) {
      EXPECT_EQ(fast.Bits(), FreeImage_GetBits(page::BitmapOf(fast.Page())));
    }
    EXPECT_EQ(fast.BitsPerPixel(), reference.BitsPerPixel());
    EXPECT_EQ(fast.Width(), reference.Width());
    EXPECT_EQ(fast.Height(), reference.Height());
    EXPECT_EQ(fast.Pitch(), reference.Pitch());
    EXPECT_EQ(fast.PageWidth(), reference.PageWidth());
    EXPECT_EQ(fast.LengthHint(), reference.LengthHint());
    EXPECT_EQ(fast.BufferBytes(), reference.BufferBytes());
    EXPECT_EQ(fast.XScale(), reference.XScale());
    EXPECT_EQ(fast.YScale(), reference.YScale());
  }

  // Declaration order matters: the drives use the events folder and the table uses the drives, and
  // members are built in this order and destroyed in reverse.
  TempDir referenceEvents;
  scansim::SimulatedDrives referenceSim{clock, referenceEvents.Path()};
  scanner::NvUSBTable referenceTable{referenceSim, clock};
  CountingPage referencePage;
};

// Colour widths 1 to 4 need 1, 2, 3 and 0 bytes of row padding, grey ones 3, 2, 1 and 0. Forty
// lines in blocks of 7 end with a short block of 5.
TEST_F(PageAssemblyTest, ColourAndGreyPagesOfEveryRowPadding) {
  for (const bool colour : {true, false}) {
    for (const std::uint32_t width : {1u, 2u, 3u, 4u, 37u}) {
      SCOPED_TRACE(std::to_string(width) + (colour ? " colour" : " grey"));
      scansim::ScanOptions options;
      options.linesPerBlock = 7;
      Compare(kNewerFirmware, PatternPicture(width, 40, width), colour, options);
    }
  }
}

TEST_F(PageAssemblyTest, WindowedOlderScannerWithOverspeed) {
  scansim::ScanOptions options;
  options.linesPerBlock = 16;
  options.window = true;
  options.overspeedBlocks = {2};
  Compare(kOlderFirmware, PatternPicture(21, 100), true, options);
}

// A page taller than the first room the incremental page takes.
TEST_F(PageAssemblyTest, PageBeyondFiveThousandLines) {
  // At 1500 lines a block, the fourth block takes the page from 4500 to 6000 lines and so past
  // 5000.
  scansim::ScanOptions options;
  options.linesPerBlock = 1500;
  Compare(kNewerFirmware, PatternPicture(5, 9000), false, options);
}

// Edits made while lines still arrive: the next block makes the page from the lines again.
TEST_F(PageAssemblyTest, EditsDuringTheScan) {
  scansim::ScanOptions options;
  options.linesPerBlock = 8;
  // Blocks 5 and 7 have no edit, so there the page made anew after an edit is followed by a plain
  // append. The trim comes after the fifth block, when 40 lines have arrived and its bottom edge
  // of 30 lies inside the page.
  const std::vector<Step> steps = {
      {1, [](CScanner_FreeImage& s) { s.FlipPage(); }},
      {2, [](CScanner_FreeImage& s) { s.MirrorPage(); }},
      {3, [](CScanner_FreeImage& s) { s.ApplyPendingScale(); }},
      {4, [](CScanner_FreeImage& s) { s.TrimPage(1, 2, 5, 30); }},
      {6, [](CScanner_FreeImage& s) { s.RotateRight(); }},
      {8, [](CScanner_FreeImage& s) { s.FlipPage(); }},
  };
  Compare(kOlderFirmware, PatternPicture(11, 120), true, options, steps);
  Compare(kNewerFirmware, PatternPicture(6, 120, 3), false, options, steps);
}

// A scanner whose blocks ask for scales: every edit or save stretches the page, and the next
// block makes it again from the lines at their own size.
TEST_F(PageAssemblyTest, EditsAndSavesBetweenBlocksOfAStretchedScan) {
  TempDir dir;
  scansim::ScanOptions options;
  options.linesPerBlock = 8;
  options.xScale = 0x18000; // 1.5
  options.yScale = 0x20000; // 2
  // Both controllers save to the same path, the second replacing the first's file; what is
  // compared is the page afterwards, not the file. The string outlives both Compare calls, as the
  // steps hold it by reference.
  const std::string saved = (dir / "page.bmp").string();
  const std::vector<Step> steps = {
      {0, [&](CScanner_FreeImage& s) { EXPECT_TRUE(s.SaveBmp(saved)); }},
      {1, [](CScanner_FreeImage& s) { s.FlipPage(); }},
      {2, [](CScanner_FreeImage& s) { s.MirrorPage(); }},
      {3, [&](CScanner_FreeImage& s) { EXPECT_TRUE(s.SaveJpg(saved + ".jpg")); }},
      {4, [](CScanner_FreeImage& s) { s.ApplyPendingScale(); }},
      {5, [](CScanner_FreeImage& s) { s.TrimPage(1, 2, 5, 30); }},
      {6, [](CScanner_FreeImage& s) { s.RotateLeft(); }},
  };
  Compare(kNewerFirmware, PatternPicture(9, 100), true, options, steps);
  Compare(kNewerFirmware, PatternPicture(6, 100, 3), false, options, steps);
}

} // namespace
} // namespace tessavo::test
