// SPDX-License-Identifier: GPL-3.0-or-later
#include "launcher/SetupApp.h"

#include "launcher/ProfileReader.h"

#include <climits>
#include <exception>
#include <utility>

namespace setup {

CSetupApp::CSetupApp(std::string executablePath, Shell& shell)
    : executablePath_(std::move(executablePath)), shell_(shell) {}

std::string CSetupApp::ConfigPathFor(const std::string& executablePath) {
  const auto slash = executablePath.rfind('/');
  const std::string folder =
      slash == std::string::npos ? std::string() : executablePath.substr(0, slash + 1);
  std::string name = slash == std::string::npos ? executablePath : executablePath.substr(slash + 1);
  // A leading dot starts a hidden name, not an extension.
  const auto dot = name.rfind('.');
  if (dot != std::string::npos && dot > 0) name.erase(dot);
  return folder + name + ".ini";
}

std::string CSetupApp::ReadTarget(const ProfileRead& read) {
  std::size_t buffer = 1000;
  std::string value = read(buffer);
  if (value.empty()) return value;
  // The reader cuts silently at the buffer's end, so only a read that no longer grows is whole.
  std::size_t previous = value.size();
  buffer = 2000;
  value = read(buffer);
  while (value.size() > previous) {
    previous = value.size();
    buffer *= 2;
    value = read(buffer);
  }
  return value;
}

std::string CSetupApp::WorkingDirectoryOf(const std::string& target) {
  const auto slash = target.rfind('/');
  if (slash == std::string::npos) return {};
  if (slash == 0) return "/";
  return target.substr(0, slash);
}

std::string CSetupApp::ResolveTarget(const std::string& target, const std::string& folder) {
  if (target.empty() || target.front() == '/' || folder.empty()) return target;
  return folder == "/" ? "/" + target : folder + "/" + target;
}

bool CSetupApp::InitInstance() {
  bool opened = false;
  // The medium: whoever started the launcher from elsewhere (a terminal in /tmp, say) must not
  // choose what a relative target names.
  const std::string medium = WorkingDirectoryOf(executablePath_);
  try {
    const std::string config = ConfigPathFor(executablePath_);
    const std::string target = ResolveTarget(ReadTarget([&config](std::size_t bufferChars) {
      return GetPrivateProfileString("EXEC", "path", "", bufferChars, config);
    }), medium);
    // A path longer than the system takes names nothing that can be opened.
    if (target.size() < PATH_MAX) opened = shell_.Open(target, WorkingDirectoryOf(target));
  } catch (const std::exception&) {
    // Whatever went wrong with the target, the user can still pick something by hand.
  }
  if (!opened) shell_.Explore(medium);
  return true;
}

} // namespace setup
