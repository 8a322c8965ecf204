// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <functional>

namespace tessavo::tools {

// Runs numbered tasks side by side and hands their results on in their order, holding no more
// tasks at once than there are workers.
struct OrderedWork {
  // Task `task` made ready on the calling thread (a picture read, say); false when it failed.
  std::function<bool(std::size_t task)> prepare;
  // Task `task` done by worker `worker` (0 to workers - 1), on that worker's own thread; false
  // when it failed. Called for one task at a time per worker.
  std::function<bool(std::size_t task, std::size_t worker)> work;
  // Task `task` handed on, on the calling thread, once it and every task before it are done or
  // one of them failed; false when handing it on failed (a page could not be written), which
  // ends the run as a failed task does.
  std::function<bool(std::size_t task)> finish;
};

// Runs tasks 0 to count - 1 on `workers` threads (at least 1): prepares them in order, one ahead
// of what the workers have in hand (never more than `workers` + 1 prepared and not yet done), so
// that a worker goes on at once; finishes them in order. After a failure no later task
// is prepared or started, the tasks already started end, and `finish` is called up to and
// including the failed task (or the one whose finish failed). Returns the failed task, or `count`
// when none failed. An exception out of a step (memory run out, say) ends the run as a failure
// does, with nothing further finished: the tasks in work end, the workers are joined, and the
// first such exception is thrown from here. Throws std::system_error when no thread can be
// started.
std::size_t RunOrdered(std::size_t count, std::size_t workers, const OrderedWork& steps);

} // namespace tessavo::tools
