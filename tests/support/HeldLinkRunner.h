// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A link runner that holds every request until the test lets the scanner answer: what a scanner
// thread does while the scanner does not answer, in the test's own time.

#include "scan/LinkRunner.h"

#include <chrono>
#include <cstddef>
#include <deque>
#include <functional>
#include <utility>

namespace tessavo::test {

class HeldLinkRunner final : public LinkRunner {
public:
  void Run(std::function<void()> work, std::function<void()> done) override {
    held_.push_back({std::move(work), std::move(done)});
  }
  std::chrono::milliseconds Waiting() const override {
    return held_.empty() ? std::chrono::milliseconds{0} : waiting;
  }

  // The scanner answers every request held, and those that their completions make, in order.
  void AnswerAll() {
    while (!held_.empty()) {
      Request request = std::move(held_.front());
      held_.pop_front();
      request.work();
      request.done();
    }
  }
  std::size_t Held() const { return held_.size(); }

  // What Waiting reports while a request is held.
  std::chrono::milliseconds waiting{0};

private:
  struct Request {
    std::function<void()> work;
    std::function<void()> done;
  };
  std::deque<Request> held_;
};

} // namespace tessavo::test
