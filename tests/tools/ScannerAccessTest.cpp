// SPDX-License-Identifier: GPL-3.0-or-later
// tessavo-scan --grant-access on a fake sysfs and a rules folder of its own: the scanner found by
// its signature through the simulated drives, its USB ids read from the fake sysfs, the rule
// written, and the udevadm calls recorded instead of run.
#include "tools/ScannerAccess.h"
#include "tools/ScanTool.h"

#include "scanner/VirtualClock.h"
#include "scansim/SimulatedDrives.h"
#include "tests/support/TestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <sstream>

#include <sys/stat.h>

namespace tessavo::tools {
namespace {

namespace fs = std::filesystem;
using test::TempDir;
using test::WriteFile;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

const std::string kHeader =
    "# Written by \"tessavo-scan --grant-access\": the handheld scanner's SCSI generic node,\n"
    "# read-write for the user logged in at the seat (uaccess) and for the plugdev group.\n"
    "# One line per scanner model, matched by its USB vendor and product id.\n";

std::string Rule(const std::string& vendor, const std::string& product) {
  return "SUBSYSTEM==\"scsi_generic\", SUBSYSTEMS==\"usb\", ATTRS{idVendor}==\"" + vendor +
         "\", ATTRS{idProduct}==\"" + product +
         "\", MODE=\"0660\", GROUP=\"plugdev\", TAG+=\"uaccess\"";
}

// A sysfs as the kernel lays out a USB mass-storage disk: the USB device (with the ids), its
// interface, the SCSI host, target and device, the disk below that and its generic node beside
// it; block/<disk> and its device link lead into that chain. The root hub above has ids of its
// own, which must not be taken for the scanner's.
class FakeSysfs {
public:
  explicit FakeSysfs(const fs::path& root) : root_(root) {
    WriteFile(root_ / kHub / "idVendor", "1d6b\n");
    WriteFile(root_ / kHub / "idProduct", "0002\n");
  }

  // Disk `disk` on USB device `port` of the hub with ids `vendor` and `product` (each written as
  // given, or left out when null) and generic node `sg` (none when empty). Returns the sysfs
  // folder of the generic node.
  fs::path AddUsbDisk(const std::string& disk, const std::string& port, const char* vendor,
                      const char* product, const std::string& sg) {
    const fs::path usb = kHub / port;
    if (vendor != nullptr) WriteFile(root_ / usb / "idVendor", vendor);
    if (product != nullptr) WriteFile(root_ / usb / "idProduct", product);
    const fs::path interface = usb / (port + ":1.0");
    WriteFile(root_ / interface / "bInterfaceClass", "08\n");
    const fs::path device = interface / "host6/target6:0:0/6:0:0:0";
    WriteFile(root_ / device / "block" / disk / "removable", "1\n");
    fs::create_directories(root_ / "block");
    fs::create_symlink(fs::path("..") / device / "block" / disk, root_ / "block" / disk);
    fs::create_symlink("../../../6:0:0:0", root_ / device / "block" / disk / "device");
    if (sg.empty()) return {};
    fs::create_directories(root_ / device / "scsi_generic" / sg);
    fs::create_symlink("scsi_generic/" + sg, root_ / device / "generic");
    return fs::canonical(root_ / device / "scsi_generic" / sg);
  }

  fs::path UsbDevice(const std::string& port) const { return root_ / kHub / port; }

private:
  inline static const fs::path kHub = "devices/pci0000:00/0000:00:14.0/usb1";
  fs::path root_;
};

class GrantAccessTest : public ::testing::Test {
protected:
  GrantAccessTest() {
    fs::create_directories(rules.Path());
    system.sys = sys.Path();
    system.rulesFolder = rules.Path();
    system.udevadm = [this](const std::vector<std::string>& arguments) {
      calls.push_back(arguments);
      return udevadmStatus;
    };
  }

  int Run(std::vector<std::string> arguments = {"--grant-access"}) {
    err.str("");
    calls.clear();
    std::ostringstream out;
    return RunScanTool(arguments, {drives, clock, nullptr, out, err, &system});
  }
  fs::path RulesFile() const { return rules / kScannerRulesFile; }
  std::vector<fs::path> RulesFolderFiles() const {
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(rules.Path())) files.push_back(entry.path());
    return files;
  }

  TempDir sys;
  TempDir rules;
  TempDir events;
  FakeSysfs sysfs{sys.Path()};
  scanner::VirtualClock clock;
  scansim::SimulatedDrives drives{clock, events.Path()};
  ScannerAccessSystem system;
  int udevadmStatus = 0;
  std::vector<std::vector<std::string>> calls;
  std::ostringstream err;
};

TEST_F(GrantAccessTest, WritesTheRuleReloadsUdevAndTriggersTheNodeThenChangesNothingWhenRunAgain) {
  const fs::path sg = sysfs.AddUsbDisk("sdb", "1-2", "12ab\n", "34cd\n", "sg2");
  drives.AddDisk('A', scanner::DriveType::Fixed);
  drives.AddScanner('B');

  ASSERT_EQ(Run(), kScanWritten) << err.str();
  EXPECT_EQ(test::ReadFile(RulesFile()), kHeader + Rule("12ab", "34cd") + "\n");
  struct stat info {};
  ASSERT_EQ(::stat(RulesFile().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0644u);
  EXPECT_EQ(RulesFolderFiles(), std::vector<fs::path>{RulesFile()}) << "no temporary file left";
  EXPECT_THAT(calls,
              ElementsAre(std::vector<std::string>{"control", "--reload"},
                          std::vector<std::string>{"trigger", "--action=change", sg.string()}));
  EXPECT_THAT(err.str(), HasSubstr("found the scanner on /dev/sdb: USB vendor 12ab, product 34cd, "
                                   "SCSI generic node /dev/sg2\n"));
  EXPECT_THAT(err.str(), HasSubstr("wrote the rule to " + RulesFile().string() + "\n"));
  EXPECT_THAT(err.str(), HasSubstr("applied them to /dev/sg2"));
  EXPECT_THAT(err.str(), HasSubstr("unplug it and plug it in again"));

  // Run again: the file is left alone (not even rewritten), and udev is asked to apply the rule
  // once more, for a node that kept its old permissions.
  const auto written = fs::last_write_time(RulesFile());
  ASSERT_EQ(::stat(RulesFile().c_str(), &info), 0);
  const ino_t inode = info.st_ino;
  ASSERT_EQ(Run(), kScanWritten) << err.str();
  EXPECT_EQ(test::ReadFile(RulesFile()), kHeader + Rule("12ab", "34cd") + "\n");
  ASSERT_EQ(::stat(RulesFile().c_str(), &info), 0);
  EXPECT_EQ(info.st_ino, inode);
  EXPECT_EQ(fs::last_write_time(RulesFile()), written);
  EXPECT_THAT(err.str(), HasSubstr("already holds the rule, nothing written"));
  EXPECT_THAT(err.str(), Not(HasSubstr("wrote the rule")));
  EXPECT_EQ(calls.size(), 2u);
}

TEST_F(GrantAccessTest, RulesOfOtherScannersStayAndEveryScannerPluggedInGetsItsRule) {
  const fs::path sgB = sysfs.AddUsbDisk("sdb", "1-2", "12ab\n", "34cd\n", "sg2");
  const fs::path sgD = sysfs.AddUsbDisk("sdd", "1-3", "0AbC\n", "00ff", "sg4");
  drives.AddScanner('B');
  drives.AddScanner('D');
  const std::string mine = "# my own scanner\n" + Rule("1234", "5678"); // no final line end
  WriteFile(RulesFile(), mine);

  ASSERT_EQ(Run(), kScanWritten) << err.str();
  EXPECT_EQ(test::ReadFile(RulesFile()),
            mine + "\n" + Rule("12ab", "34cd") + "\n" + Rule("0abc", "00ff") + "\n");
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[1].back(), sgB.string());
  EXPECT_EQ(calls[2].back(), sgD.string());
}

TEST_F(GrantAccessTest, NoScannerWritesNothingAndNamesTheDrivesItCouldNotOpen) {
  sysfs.AddUsbDisk("sdb", "1-2", "12ab\n", "34cd\n", "sg2");
  drives.AddDisk('A', scanner::DriveType::Fixed);
  drives.AddDisk('B', scanner::DriveType::Removable); // a memory stick: no signature
  drives.RefuseDrive('C', EBUSY);

  EXPECT_EQ(Run(), kScanNoScanner);
  EXPECT_TRUE(RulesFolderFiles().empty());
  EXPECT_TRUE(calls.empty());
  EXPECT_EQ(err.str(),
            "tessavo-scan: found a removable drive /dev/sdc but cannot open /dev/sg2: device or "
            "resource busy\n"
            "tessavo-scan: no scanner found, nothing written; plug the scanner in, wait a few "
            "seconds and run this again\n");
}

// Whatever sysfs says about the scanner's device, only four hex digits reach a rule; anything
// else stops the command before it writes or runs anything.
TEST_F(GrantAccessTest, MissingOrMalformedSysfsEntriesWriteNothing) {
  const struct {
    const char* name;
    const char* vendor;  // null: no idVendor
    const char* product; // null: no idProduct
    std::string sg;
    const char* said;
  } cases[] = {
      {"garbage", "12ag\n", "34cd\n", "sg2", "idVendor does not hold a USB id"},
      {"five digits", "12ab0\n", "34cd\n", "sg2", "idVendor does not hold a USB id"},
      {"hex prefix", "0x12ab\n", "34cd\n", "sg2", "idVendor does not hold a USB id"},
      {"rule injection", "12ab\", MODE=\"0666\n", "34cd\n", "sg2",
       "idVendor does not hold a USB id"},
      {"two line ends", "12ab\n", "34cd\n\n", "sg2", "idProduct does not hold a USB id"},
      {"empty", "12ab\n", "", "sg2", "idProduct does not hold a USB id"},
      {"over-long", "12ab\n", "34cd\n", "sg2", nullptr}, // idProduct replaced below
      {"no product", "12ab\n", nullptr, "sg2", "cannot read"},
      {"no generic node", "12ab\n", "34cd\n", "", "has no SCSI generic node"},
      {"not on USB", nullptr, nullptr, "sg2", "is not on a USB device"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir root;
    system.sys = root.Path();
    FakeSysfs fake(root.Path());
    fake.AddUsbDisk("sdb", "1-2", c.vendor, c.product, c.sg);
    if (c.said == nullptr)
      WriteFile(fake.UsbDevice("1-2") / "idProduct", "34cd" + std::string(5000, ' ') + "\n");
    if (c.vendor == nullptr) {
      // No ids anywhere above the disk: the root hub's are gone too.
      fs::remove(fake.UsbDevice("1-2").parent_path() / "idVendor");
      fs::remove(fake.UsbDevice("1-2").parent_path() / "idProduct");
    }
    drives.AddScanner('B');
    EXPECT_EQ(Run(), kScanAccessNotGranted);
    EXPECT_THAT(err.str(), HasSubstr(c.said != nullptr ? c.said : "idProduct does not hold"));
    EXPECT_THAT(err.str(), HasSubstr("nothing written"));
    EXPECT_TRUE(RulesFolderFiles().empty());
    EXPECT_TRUE(calls.empty());
  }
  // No sysfs disk at all behind the scanner's letter.
  system.sys = sys.Path();
  drives.AddScanner('E');
  drives.RemoveDrive('B');
  EXPECT_EQ(Run(), kScanAccessNotGranted);
  EXPECT_THAT(err.str(), HasSubstr("sysfs has no device for sde"));
  EXPECT_TRUE(RulesFolderFiles().empty());
}

TEST_F(GrantAccessTest, AFailedUdevadmLeavesTheRuleAndSaysToReplugTheScanner) {
  sysfs.AddUsbDisk("sdb", "1-2", "12ab\n", "34cd\n", "sg2");
  drives.AddScanner('B');
  udevadmStatus = 1;
  EXPECT_EQ(Run(), kScanAccessNotGranted);
  EXPECT_EQ(test::ReadFile(RulesFile()), kHeader + Rule("12ab", "34cd") + "\n");
  EXPECT_EQ(calls.size(), 1u) << "no trigger after a failed reload";
  EXPECT_THAT(err.str(), HasSubstr("udevadm control --reload failed with exit status 1\n"));
  EXPECT_THAT(err.str(), HasSubstr("unplug the scanner and plug it in again"));

  udevadmStatus = -1;
  EXPECT_EQ(Run(), kScanAccessNotGranted);
  EXPECT_THAT(err.str(), HasSubstr("could not run udevadm control --reload"));
}

TEST_F(GrantAccessTest, RefusedWithoutARulesFolderOrOnSimulatedDrivesOrWithOtherOptions) {
  sysfs.AddUsbDisk("sdb", "1-2", "12ab\n", "34cd\n", "sg2");
  drives.AddScanner('B');
  system.rulesFolder = rules / "missing";
  EXPECT_EQ(Run(), kScanAccessNotGranted);
  EXPECT_THAT(err.str(),
              HasSubstr("there is no udev rules folder " + (rules / "missing").string()));
  EXPECT_EQ(drives.VolumesOpened('B'), 0) << "checked before the search";

  system.rulesFolder = rules.Path();
  EXPECT_EQ(Run({"--grant-access", "-o", "page.png"}), kScanUsage);
  EXPECT_THAT(err.str(), HasSubstr("--grant-access goes alone"));

  std::ostringstream out;
  err.str("");
  EXPECT_EQ(RunScanTool({"--grant-access"}, {drives, clock, nullptr, out, err}),
            kScanAccessNotGranted);
  EXPECT_THAT(err.str(), HasSubstr("not on simulated ones"));
  EXPECT_TRUE(RulesFolderFiles().empty());
  EXPECT_TRUE(calls.empty());
}

TEST(ScannerRuleTest, OnlyFourLowerCaseHexDigitsMakeARule) {
  EXPECT_EQ(ScannerRule("12ab", "34cd"), Rule("12ab", "34cd"));
  EXPECT_EQ(ScannerRule("0000", "ffff"), Rule("0000", "ffff"));
  const std::pair<std::string, std::string> wrong[] = {
      {"12AB", "34cd"},
      {"12a", "34cd"},
      {"12ab", "34cd0"},
      {"", "34cd"},
      {"12ab", "34\"d"},
      {"12ab", "3 cd"},
      {"12ab", std::string("34\0d", 4)},
  };
  for (const auto& [vendor, product] : wrong)
    EXPECT_EQ(ScannerRule(vendor, product), std::nullopt) << vendor << ":" << product;
}

TEST(ScannerRuleTest, TheRulesFileGainsOnlyTheRulesItLacks) {
  const std::string ours = Rule("12ab", "34cd");
  const std::string other = Rule("1234", "5678");
  const struct {
    const char* name;
    std::optional<std::string> existing;
    std::vector<std::string> rules;
    std::optional<std::string> result; // nothing: the file stays as it is
  } cases[] = {
      {"no file", std::nullopt, {ours}, kHeader + ours + "\n"},
      {"an empty file", "\n", {ours}, kHeader + ours + "\n"},
      {"another scanner's", kHeader + other + "\n", {ours}, kHeader + other + "\n" + ours + "\n"},
      {"no final line end", other, {ours}, other + "\n" + ours + "\n"},
      {"already there", "# hand-made\n" + ours + " \r\n", {ours}, std::nullopt},
      {"commented out", "# " + ours + "\n", {ours}, "# " + ours + "\n" + ours + "\n"},
      {"two scanners of one model", std::nullopt, {ours, ours}, kHeader + ours + "\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(RulesFileWith(c.existing, c.rules), c.result) << c.name;
}

// The machine's runner starts the program itself, with the arguments as they are: no shell
// splits or interprets them.
TEST(ScannerRuleTest, ProgramsRunWithTheirArgumentsUntouchedAndTheirExitStatus) {
  TempDir dir;
  const fs::path script = dir / "record";
  test::WriteScript(script, "for a in \"$@\"; do echo \"[$a]\"; done > '" +
                                (dir / "args").string() + "'\nexit 3\n");
  EXPECT_EQ(RunProgram(script.string(), {"trigger", "a b", "$(touch x); 'q'", "*"}), 3);
  EXPECT_EQ(test::ReadFile(dir / "args"), "[trigger]\n[a b]\n[$(touch x); 'q']\n[*]\n");
  EXPECT_EQ(RunProgram((dir / "missing").string(), {}), -1);
}

} // namespace
} // namespace tessavo::tools
