// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QLocalServer>
#include <QLockFile>
#include <QString>
#include <QTimer>

#include <chrono>
#include <functional>

namespace tessavo {

// One desktop program per user at a time. The instance that runs holds the lock file
// "Tessavo.lock" and answers on the local socket "Tessavo.socket", both in a per-user folder;
// a later start asks it, over the socket, to come to the front ("activate") or to end ("quit").
//
// A request is a line of text; the running instance carries it out and then answers "ok", so the
// asking side goes on only after the request took effect, or after its time bound passed. A lock
// left by a process that died counts as free.
class SingleInstance {
public:
  // The marker and the socket live in `folder` (which must exist).
  explicit SingleInstance(QString folder);
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

  // The per-user runtime folder (XDG_RUNTIME_DIR), else PrivateFolderIn the temporary one with
  // the user's cache folder as the fallback.
  static QString DefaultFolder();
  // "<parent>/tessavo-<uid>", made if missing, when it is a folder (not a link) of this user that
  // only this user may use (mode 0700); else "<fallback>/Tessavo" under the same conditions (the
  // user's own folder, so that later starts find the marker too); else, as a last resort, a new
  // private folder beside the first made for this start alone.
  static QString PrivateFolderIn(const QString& parent, const QString& fallback);

  enum class Claim {
    Claimed,     // no other instance: this one now holds the marker
    HeldByOther, // another instance holds it
    Failed,      // the marker cannot be made (folder missing, no permission)
  };
  // Takes the marker if it is free, without waiting.
  Claim TryClaim();
  // Waits up to `bound` for the marker to become free and takes it; true when it is held now.
  bool ClaimWithin(std::chrono::milliseconds bound);
  bool Claimed() const { return claimed_; }
  // Tries to take the marker from the event loop every `interval`, never waiting for it, and
  // runs `claimed` once this instance holds it; stops when the marker cannot be made. For a start
  // that went on beside an instance that did not end in time: it takes over as soon as that one
  // has ended.
  void ClaimWhenFree(std::chrono::milliseconds interval, std::function<void()> claimed);
  // Stops the tries of ClaimWhenFree.
  void StopClaiming() { retry_.stop(); }

  // Sends `request` ("activate", "quit") to the running instance and waits up to `bound` for its
  // answer; true when it answered "ok".
  bool Send(const QByteArray& request, std::chrono::milliseconds bound) const;

  // Starts answering requests from the event loop: "activate" runs `activate`, "quit" runs
  // `quit`; each answers "ok" once its handler returned. A socket left behind by a dead instance
  // is replaced, but only while this instance holds the marker. False when it cannot listen.
  bool Listen(std::function<void()> activate, std::function<void()> quit);

  QString LockPath() const;
  QString SocketPath() const;

private:
  void Answer(class QLocalSocket* socket);

  QString folder_;
  QLockFile lock_;
  bool claimed_ = false;
  QTimer retry_;
  QLocalServer server_;
  std::function<void()> activate_;
  std::function<void()> quit_;
};

} // namespace tessavo
