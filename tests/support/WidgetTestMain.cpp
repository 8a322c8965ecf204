// SPDX-License-Identifier: GPL-3.0-or-later
// The main of the widget tests: the application object exists, on the offscreen platform, before
// the first test runs, and lives until the last has finished.
#include <QApplication>

#include <gmock/gmock.h>

#include <cstdlib>

int main(int argc, char** argv) {
  // Offscreen whatever the caller's display: widget tests never open a window on a desktop.
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  ::testing::InitGoogleMock(&argc, argv);
  QApplication application(argc, argv);
  return RUN_ALL_TESTS();
}
