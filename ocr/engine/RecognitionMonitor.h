// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace KOVA {

// Watches a recognition from the thread that runs it: how far it has come, and whether it should
// stop. Both are called on the recognising thread, often (Tesseract asks after every word), so
// they must be quick and must not block.
class RecognitionMonitor {
public:
  virtual ~RecognitionMonitor() = default;
  // The share of the page done, in percent from 0 to 100, never falling within one recognition.
  virtual void Progress(int percent) = 0;
  // True once the recognition should stop: it then throws CKOVAError (Cancelled) at the next
  // point where it can.
  virtual bool Cancelled() const = 0;
};

} // namespace KOVA
