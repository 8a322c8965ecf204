// SPDX-License-Identifier: GPL-3.0-or-later
// The main of the widget tests: the application object exists, on the offscreen platform, before
// the first test runs, and lives until the last has finished.
#include <QApplication>

#include <gmock/gmock.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

int main(int argc, char** argv) {
  // Offscreen whatever the caller's display: widget tests never open a window on a desktop. Two
  // screens of known sizes, side by side: a desk monitor (primary) and a laptop's to the right,
  // too small for the large window.
  const std::filesystem::path screens = std::filesystem::temp_directory_path() /
                                        ("tessavo-screens-" + std::to_string(::getpid()) + ".json");
  {
    std::ofstream out(screens);
    out << R"({"screens": [)"
           R"({"name": "desk", "x": 0, "y": 0, "width": 1920, "height": 1080},)"
           R"({"name": "laptop", "x": 1920, "y": 0, "width": 1366, "height": 768}]})";
  }
  const std::string platform = "offscreen:configfile=" + screens.string();
  ::setenv("QT_QPA_PLATFORM", platform.c_str(), 1);
  ::testing::InitGoogleMock(&argc, argv);
  int result = 0;
  {
    QApplication application(argc, argv);
    result = RUN_ALL_TESTS();
  }
  std::filesystem::remove(screens);
  return result;
}
