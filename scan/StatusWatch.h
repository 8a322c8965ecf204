// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace tessavo::scan {

class ScanSession;

// The one loop that asks the scanner whether a scan runs, for whoever waits for one (the
// window's scan timer, tessavo-scan): one question out at a time, and what the answers tell
// over time.
class StatusWatch {
public:
  // What an answer tells.
  enum class Seen {
    Scanning,    // the scanner says a scan is in progress
    NotScanning, // it answered: no scan
    Silent,      // no answer (no scanner, or it did not answer)
    Gone,        // no answer for goneAfter or longer
  };

  // Silence of `goneAfter` (from the last answer, or the last Restart) counts as gone.
  explicit StatusWatch(std::chrono::milliseconds goneAfter = std::chrono::milliseconds::max())
      : goneAfter_(goneAfter) {}

  // Asks `session` for the scanner's status, through its runner, unless the last question has not
  // come back yet (then false, and `answered` is not called). Without a scanner in the session's
  // slot there is no question: `answered` gets nothing at once. `answered` gets the status, or
  // nothing when the scanner did not answer; it is not called once the session is gone.
  bool Ask(ScanSession& session, std::function<void(std::optional<std::uint32_t>)> answered);

  // What `status` (nothing: no answer), come at `now`, tells.
  Seen Note(std::optional<std::uint32_t> status, std::chrono::milliseconds now);
  // Silence counts from `now` (a scan started).
  void Restart(std::chrono::milliseconds now) { lastAnswer_ = now; }

  // Whether `status` says a scan is in progress.
  static bool IsScanning(std::optional<std::uint32_t> status);

private:
  std::chrono::milliseconds goneAfter_;
  std::chrono::milliseconds lastAnswer_{0};
  // Shared with the question out, which clears it when it comes back.
  std::shared_ptr<bool> asking_ = std::make_shared<bool>(false);
};

} // namespace tessavo::scan
