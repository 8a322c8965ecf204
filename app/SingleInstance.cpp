// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/SingleInstance.h"

#include "base/Trace.h"

#include <QDir>
#include <QElapsedTimer>
#include <QLocalSocket>
#include <QStandardPaths>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

namespace tessavo {
namespace {

// A request or an answer is one short line; anything longer is not ours.
constexpr qint64 kMaxLine = 64;

// trimmed() takes off the line feed, so callers can compare the result with a bare word such as
// "ok" or "quit".
QByteArray ReadLine(QLocalSocket& socket) {
  QByteArray line = socket.readLine(kMaxLine);
  return line.trimmed();
}

} // namespace

// LockPath() reads folder_, so folder_ must stay declared ahead of lock_ in the class.
SingleInstance::SingleInstance(QString folder)
    : folder_(std::move(folder)), lock_(LockPath()) {
  // Only a dead holder frees the marker, never its age: an instance may run for weeks.
  lock_.setStaleLockTime(0);
}

QString SingleInstance::DefaultFolder() {
  const QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
  if (!folder.isEmpty()) return folder;
  return PrivateFolderIn(QDir::tempPath(),
                         QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation));
}

namespace {

// `path` made if missing, and then a folder (not a link) of this user that only this user may use.
bool MakePrivateFolder(const QByteArray& path) {
  ::mkdir(path.constData(), 0700);
  struct stat found {};
  return ::lstat(path.constData(), &found) == 0 && S_ISDIR(found.st_mode) &&
         found.st_uid == ::geteuid() && (found.st_mode & 07777) == 0700;
}

} // namespace

QString SingleInstance::PrivateFolderIn(const QString& parent, const QString& fallback) {
  // Anyone may create names in the temporary folder: one made first by another user, or left
  // open to others, would let them hold the marker or answer on the socket in our place.
  const QByteArray named =
      QFile::encodeName(QDir(parent).filePath(QStringLiteral("tessavo-%1").arg(::geteuid())));
  if (MakePrivateFolder(named)) return QFile::decodeName(named);
  // The user's own cache folder is out of other users' reach and the same for every start.
  if (!fallback.isEmpty() && QDir().mkpath(fallback)) {
    const QByteArray own = QFile::encodeName(QDir(fallback).filePath(QStringLiteral("Tessavo")));
    if (MakePrivateFolder(own)) {
      TraceF("app: %s is not private, the instance marker goes to %s\n", named.constData(),
             own.constData());
      return QFile::decodeName(own);
    }
  }
  // This start's own folder then; a later start cannot find it, but nobody else can use it.
  QByteArray pattern = named + "-XXXXXX";
  if (::mkdtemp(pattern.data()) != nullptr) {
    TraceF("app: %s is not private, the instance marker goes to %s\n", named.constData(),
           pattern.constData());
    return QFile::decodeName(pattern);
  }
  TraceF("app: no private folder for the instance marker in %s\n", qUtf8Printable(parent));
  return QFile::decodeName(named);
}

QString SingleInstance::LockPath() const { return QDir(folder_).filePath(QStringLiteral("Tessavo.lock")); }

QString SingleInstance::SocketPath() const {
  return QDir(folder_).filePath(QStringLiteral("Tessavo.socket"));
}

SingleInstance::Claim SingleInstance::TryClaim() {
  if (claimed_) return Claim::Claimed;
  if (lock_.tryLock(0)) {
    claimed_ = true;
    return Claim::Claimed;
  }
  if (lock_.error() == QLockFile::LockFailedError) return Claim::HeldByOther;
  TraceF("app: cannot make the instance marker %s\n", qUtf8Printable(LockPath()));
  return Claim::Failed;
}

bool SingleInstance::ClaimWithin(std::chrono::milliseconds bound) {
  if (!claimed_) claimed_ = lock_.tryLock(static_cast<int>(bound.count()));
  return claimed_;
}

void SingleInstance::ClaimWhenFree(std::chrono::milliseconds interval,
                                   std::function<void()> claimed) {
  QObject::disconnect(&retry_, &QTimer::timeout, nullptr, nullptr);
  QObject::connect(&retry_, &QTimer::timeout, &retry_, [this, claimed = std::move(claimed)] {
    const Claim claim = TryClaim();
    if (claim == Claim::HeldByOther) return;
    retry_.stop();
    if (claim == Claim::Claimed && claimed) claimed();
  });
  retry_.start(interval);
}

bool SingleInstance::Send(const QByteArray& request, std::chrono::milliseconds bound) const {
  QElapsedTimer clock;
  clock.start();
  // The steps below share one bound: with 500 ms given and 120 ms spent connecting, the write may
  // take 380 ms. The floor of 0 matters because Qt takes a negative timeout as waiting without
  // end.
  const auto left = [&] {
    return static_cast<int>(std::max<qint64>(0, bound.count() - clock.elapsed()));
  };
  QLocalSocket socket;
  socket.connectToServer(SocketPath());
  if (!socket.waitForConnected(left())) return false;
  socket.write(request + '\n');
  if (!socket.waitForBytesWritten(left())) return false;
  // The answer may arrive in pieces, so this waits for a whole line and gives up once more than
  // kMaxLine bytes came without a line feed.
  while (!socket.canReadLine()) {
    if (socket.bytesAvailable() > kMaxLine || !socket.waitForReadyRead(left())) return false;
  }
  return ReadLine(socket) == "ok";
}

bool SingleInstance::Listen(std::function<void()> activate, std::function<void()> quit) {
  activate_ = std::move(activate);
  quit_ = std::move(quit);
  server_.setSocketOptions(QLocalServer::UserAccessOption);
  if (!server_.listen(SocketPath())) {
    // With the marker held, whoever made that socket has gone.
    if (!claimed_ || server_.serverError() != QAbstractSocket::AddressInUseError) return false;
    QLocalServer::removeServer(SocketPath());
    if (!server_.listen(SocketPath())) return false;
  }
  QObject::connect(&server_, &QLocalServer::newConnection, &server_, [this] {
    while (QLocalSocket* socket = server_.nextPendingConnection()) {
      QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
      QObject::connect(socket, &QLocalSocket::readyRead, socket, [this, socket] { Answer(socket); });
      // Bytes that came in before readyRead was connected raise no new signal, so a line already
      // waiting is answered here.
      if (socket->canReadLine()) Answer(socket);
    }
  });
  return true;
}

void SingleInstance::Answer(QLocalSocket* socket) {
  // An incomplete line stays buffered until the next readyRead.
  if (!socket->canReadLine()) {
    if (socket->bytesAvailable() > kMaxLine) socket->abort();
    return;
  }
  const QByteArray request = ReadLine(*socket);
  TraceF("app: %s requested\n", request.constData());
  std::function<void()>* handler = request == "activate" ? &activate_
                                   : request == "quit"   ? &quit_
                                                         : nullptr;
  if (handler && *handler) (*handler)();
  socket->write(handler ? "ok\n" : "unknown\n");
  // Pushes the answer out now, even if the handler has just asked the event loop to stop.
  socket->waitForBytesWritten(1000);
  socket->disconnectFromServer();
}

} // namespace tessavo
