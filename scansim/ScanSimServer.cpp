// SPDX-License-Identifier: GPL-3.0-or-later
#include "scansim/ScanSimServer.h"

#include "scansim/client/SocketDrives.h"
#include "scansim/client/SocketProtocol.h"

#include <cerrno>
#include <cstring>
#include <thread>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace tessavo::scansim {
namespace {

namespace fs = std::filesystem;

// A client that stops reading its replies is dropped after this long.
constexpr std::chrono::seconds kReplyLimit{5};
constexpr std::chrono::milliseconds kPresenceCheck{20};

} // namespace

ScanSimServer::ScanSimServer(fs::path folder, char letter, SimulatedScanner& device,
                             fs::path cardFolder)
    : folder_(std::move(folder)), letter_(letter), device_(device),
      cardFolder_(std::move(cardFolder)), socketPath_(SocketDrives::SocketPath(folder_, letter)) {
  std::string hiddenName{'.', letter_, '.'};
  hiddenName += "gone.";
  hiddenName += std::to_string(::getpid());
  hiddenPath_ = folder_ / hiddenName;
}

ScanSimServer::~ScanSimServer() {
  for (const auto& [fd, client] : clients_) ::close(fd);
  if (listenFd_ >= 0) {
    ::close(listenFd_);
    std::error_code ignored;
    fs::remove(hidden_ ? hiddenPath_ : socketPath_, ignored);
  }
  if (madeCardLink_) {
    std::error_code ignored;
    fs::remove(SocketDrives::CardLinkPath(folder_, letter_), ignored);
  }
}

bool ScanSimServer::Start(std::string& error) {
  if (letter_ < 'A' || letter_ > 'Z') {
    error = "the drive letter must be one of A to Z";
    return false;
  }
  std::error_code failed;
  fs::create_directories(folder_, failed);
  if (failed) {
    error = "cannot create " + folder_.string() + ": " + failed.message();
    return false;
  }
  // The socket is made under a private name and renamed into place once it listens, so a
  // client that sees the drive can always connect.
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string path = socketPath_.string();
  // Appended piece by piece: for "." + std::string GCC 12 at -O3 reports an overlapping copy
  // that cannot happen (-Wrestrict).
  std::string privateName{'.', letter_, '.'};
  privateName += std::to_string(::getpid());
  const fs::path making = folder_ / privateName;
  // The path must leave room for its terminating zero, hence >= and the + 1 in the copy below.
  if (making.string().size() >= sizeof address.sun_path) {
    error = "the socket path " + path + " is too long";
    return false;
  }
  std::memcpy(address.sun_path, making.c_str(), making.string().size() + 1);

  // A socket left behind by a server that died is replaced; a live one is not.
  if (fs::exists(fs::symlink_status(socketPath_, failed))) {
    // A successful connect is the proof that a server is alive; the file alone proves nothing, as
    // it outlives its process.
    const int probe = ConnectUnixSocket(socketPath_);
    if (probe >= 0) {
      ::close(probe);
      error = "drive " + std::string(1, letter_) + " is already served in " + folder_.string();
      return false;
    }
    if (!fs::is_socket(fs::symlink_status(socketPath_, failed))) {
      error = path + " exists and is not a socket";
      return false;
    }
    fs::remove(socketPath_, failed);
  }

  // A process with the same id may have left this name behind, and bind refuses a path that
  // exists.
  fs::remove(making, failed);
  listenFd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (listenFd_ < 0 ||
      ::bind(listenFd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listenFd_, 16) != 0 || ::rename(making.c_str(), path.c_str()) != 0) {
    // The message is built before the clean-up below, which may overwrite errno.
    error = "cannot listen on " + path + ": " + std::strerror(errno);
    if (listenFd_ >= 0) ::close(listenFd_);
    listenFd_ = -1;
    fs::remove(making, failed);
    return false;
  }

  if (!cardFolder_.empty()) {
    const fs::path link = SocketDrives::CardLinkPath(folder_, letter_);
    fs::remove(link, failed);
    // The target is made absolute because a relative one would be resolved from the link's folder,
    // not from the working directory.
    fs::create_directory_symlink(fs::absolute(cardFolder_, failed), link, failed);
    if (failed) {
      error = "cannot link the card folder: " + failed.message();
      return false;
    }
    madeCardLink_ = true;
  }
  return true;
}

void ScanSimServer::FollowPresence() {
  const bool present = device_.Present();
  if (present != hidden_) return;
  if (!present) {
    // Unplugged: the drive leaves the folder and every open volume loses its device.
    for (const auto& [fd, client] : clients_) ::close(fd);
    clients_.clear();
    hidden_ = ::rename(socketPath_.c_str(), hiddenPath_.c_str()) == 0;
  } else if (::rename(hiddenPath_.c_str(), socketPath_.c_str()) == 0) {
    hidden_ = false;
  }
}

void ScanSimServer::Serve(int stopFd) {
  for (;;) {
    FollowPresence();
    std::vector<pollfd> watched = {{stopFd, POLLIN, 0}, {listenFd_, POLLIN, 0}};
    for (const auto& [fd, client] : clients_) watched.push_back({fd, POLLIN, 0});
    // While unplugged, look often enough to come back when the device does.
    const int wait = hidden_ ? static_cast<int>(kPresenceCheck.count()) : -1;
    if (::poll(watched.data(), watched.size(), wait) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (watched[0].revents != 0) return;
    if (watched[1].revents & POLLIN) {
      const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
      if (fd >= 0) clients_[fd] = Client{nextClient_++, {}};
    }
    for (std::size_t i = 2; i < watched.size(); ++i) {
      if (watched[i].revents == 0) continue;
      const int fd = watched[i].fd;
      if (!ServeClient(fd, clients_[fd])) {
        ::close(fd);
        clients_.erase(fd);
      }
    }
  }
}

bool ScanSimServer::ServeClient(int fd, Client& client) {
  std::uint8_t chunk[16384];
  for (;;) {
    const ssize_t got = ::recv(fd, chunk, sizeof chunk, MSG_DONTWAIT);
    if (got > 0) {
      client.input.insert(client.input.end(), chunk, chunk + got);
      // A short read means the socket is drained for now; a full chunk may have more behind it.
      // Anything arriving later wakes the next poll.
      if (got < static_cast<ssize_t>(sizeof chunk)) break;
    } else if (got == 0) {
      return false;
    } else if (errno == EAGAIN) { // EWOULDBLOCK is the same on Linux
      break;
    } else if (errno != EINTR) {
      return false;
    }
  }
  return HandleRequests(fd, client);
}

bool ScanSimServer::HandleRequests(int fd, Client& client) {
  for (;;) {
    if (client.input.size() < kRequestHeaderSize) return true;
    const auto request = DecodeRequest(client.input.data());
    if (!request) return false; // not our protocol: hang up
    const bool out = request->direction == scanner::kDataOut;
    const bool in = request->direction == scanner::kDataIn;
    const std::size_t needed = kRequestHeaderSize + (out ? request->length : 0);
    if (client.input.size() < needed) return true;

    std::vector<std::uint8_t> data(in || out ? request->length : 0);
    if (out) std::copy_n(client.input.begin() + kRequestHeaderSize, data.size(), data.begin());
    client.input.erase(client.input.begin(), client.input.begin() + static_cast<long>(needed));

    // A silent device sends nothing back; the client gives up by its own time-out.
    if (!device_.Answers(request->block)) continue;
    // A slow device answers late; the client gives up by its own time-out.
    const std::chrono::milliseconds delay = device_.ReplyDelay();
    if (delay.count() > 0) std::this_thread::sleep_for(delay);
    const bool completed = device_.Execute(client.id, request->block, request->direction,
                                           data.empty() ? nullptr : data.data(),
                                           static_cast<std::uint32_t>(data.size()));
    const std::uint32_t replyLength = in ? request->length : 0;
    const auto header = EncodeReply(completed, replyLength);
    if (!SendAll(fd, header.data(), header.size(), kReplyLimit)) return false;
    if (replyLength != 0 && !SendAll(fd, data.data(), replyLength, kReplyLimit)) return false;
  }
}

} // namespace tessavo::scansim
