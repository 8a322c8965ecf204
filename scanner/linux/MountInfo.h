// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <string_view>

namespace tessavo::scanner {

// The mount point of the device numbered `majorMinor` ("8:1") in the text of a mountinfo file
// (proc(5)), with its octal escapes undone; empty when it is not mounted. The first mount wins.
std::string MountPointOf(std::string_view mountInfo, std::string_view majorMinor);

} // namespace tessavo::scanner
