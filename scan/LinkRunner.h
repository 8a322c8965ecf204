// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace tessavo {

// Where the scanner link's requests run. A request is work that talks to the scanner (it may
// wait up to a minute for a device or a lock that does not answer) and a completion that hands
// its result to the owner. Requests run one at a time, in the order given, and their
// completions run on the owner's thread in that same order; a completion never runs inside a
// later Run call's work.
class LinkRunner {
public:
  virtual ~LinkRunner() = default;

  virtual void Run(std::function<void()> work, std::function<void()> done) = 0;
  // How long the oldest request that the scanner has not answered yet has been waiting (its
  // work running or queued); zero when there is none.
  virtual std::chrono::milliseconds Waiting() const = 0;
};

// Runs each request at once on the calling thread: the command-line scan and the tests that
// tick the poll by hand.
class InlineLinkRunner final : public LinkRunner {
public:
  void Run(std::function<void()> work, std::function<void()> done) override {
    work();
    done();
  }
  std::chrono::milliseconds Waiting() const override { return std::chrono::milliseconds{0}; }
};

// Runs `work` through `runner` and hands what it returned to `done`.
template <class Result, class Work, class Done>
void RunLinkRequest(LinkRunner& runner, Work work, Done done) {
  auto result = std::make_shared<std::optional<Result>>();
  runner.Run([result, work = std::move(work)]() mutable { result->emplace(work()); },
             [result, done = std::move(done)]() mutable {
               if (*result) done(std::move(**result)); // nothing when the work threw
             });
}

} // namespace tessavo
