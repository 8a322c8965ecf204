// SPDX-License-Identifier: GPL-3.0-or-later
#include "scansim/client/SocketDrives.h"

#include "scanner/linux/LockFileEvent.h"
#include "scansim/client/SocketProtocol.h"

#include <cstring>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace tessavo::scansim {
namespace {

namespace fs = std::filesystem;

bool IsSocket(const fs::path& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 && S_ISSOCK(info.st_mode);
}

// A simulated drive's volume: one connection to its socket. A request that goes wrong leaves
// the stream in an unknown state, so the connection is dropped and the next request makes a new
// one, as a real drive answers again after a failed request.
class SocketVolume final : public scanner::ScsiVolume {
public:
  SocketVolume(fs::path path, int fd) : path_(std::move(path)), fd_(fd) {}
  ~SocketVolume() override { Drop(); }
  SocketVolume(const SocketVolume&) = delete;
  SocketVolume& operator=(const SocketVolume&) = delete;

  bool Transmit(const scanner::CommandBlock& block, std::uint8_t direction, void* data,
                std::uint32_t length, std::chrono::milliseconds timeout) override {
    if (length > kMaxWireLength || (data == nullptr && length != 0)) return false;
    if (fd_ < 0) fd_ = ConnectUnixSocket(path_);
    if (fd_ < 0) return false;
    const bool out = direction == scanner::kDataOut;
    const bool in = direction == scanner::kDataIn;
    WireRequest request;
    request.block = block;
    request.direction = direction;
    request.length = (out || in) ? length : 0;
    request.timeoutMs = static_cast<std::uint32_t>(timeout.count());
    const auto header = EncodeRequest(request);
    std::array<std::uint8_t, kReplyHeaderSize> replyHeader{};
    // The time-out covers the whole exchange.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    const auto left = [&] {
      return std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
    };
    const bool exchanged = SendAll(fd_, header.data(), header.size(), left()) &&
                           (!out || SendAll(fd_, data, length, left())) &&
                           ReceiveAll(fd_, replyHeader.data(), replyHeader.size(), left());
    const auto reply = exchanged ? DecodeReply(replyHeader.data()) : std::nullopt;
    if (!reply || reply->second != (in ? request.length : 0U)) {
      Drop();
      return false;
    }
    if (in && length != 0 && !ReceiveAll(fd_, data, length, left())) {
      Drop();
      return false;
    }
    return reply->first;
  }

private:
  void Drop() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

  fs::path path_;
  int fd_;
};

} // namespace

int ConnectUnixSocket(const fs::path& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string text = path.string();
  if (text.size() >= sizeof address.sun_path) return -1;
  std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

SocketDrives::SocketDrives(fs::path folder, scanner::Clock& clock)
    : folder_(std::move(folder)), clock_(clock) {}

fs::path SocketDrives::SocketPath(const fs::path& folder, char letter) {
  return folder / std::string(1, letter);
}

fs::path SocketDrives::CardLinkPath(const fs::path& folder, char letter) {
  return folder / (std::string(1, letter) + ".card");
}

std::vector<char> SocketDrives::DriveLetters() {
  std::vector<char> letters;
  for (char letter = 'A'; letter <= 'Z'; ++letter)
    if (IsSocket(SocketPath(folder_, letter))) letters.push_back(letter);
  return letters;
}

scanner::DriveType SocketDrives::GetDriveType(char letter) {
  if (letter < 'A' || letter > 'Z') return scanner::DriveType::NoDrive;
  return IsSocket(SocketPath(folder_, letter)) ? scanner::DriveType::Removable
                                               : scanner::DriveType::NoDrive;
}

std::unique_ptr<scanner::ScsiVolume> SocketDrives::OpenVolume(char letter) {
  if (GetDriveType(letter) != scanner::DriveType::Removable) return nullptr;
  const fs::path path = SocketPath(folder_, letter);
  const int fd = ConnectUnixSocket(path);
  if (fd < 0) return nullptr;
  return std::make_unique<SocketVolume>(path, fd);
}

std::unique_ptr<scanner::ServiceEvent> SocketDrives::OpenServiceEvent(char letter) {
  return scanner::LockFileEvent::Open(folder_, scanner::ServiceEventName(letter), clock_);
}

std::string SocketDrives::CardFolder(char letter) {
  if (letter < 'A' || letter > 'Z') return {};
  std::error_code error;
  const fs::path target = fs::read_symlink(CardLinkPath(folder_, letter), error);
  return error ? std::string() : target.string();
}

} // namespace tessavo::scansim
