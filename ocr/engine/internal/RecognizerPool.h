// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <tesseract/baseapi.h>

#include <cstddef>
#include <filesystem>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// Initialising Tesseract for a set of models costs a noticeable fraction of a second, so
// initialised recognisers are kept and handed out again for the same models. A recogniser is on
// loan while a page is recognised; afterwards the page may keep it parked, holding the results
// for the PDF writer, until the page lets go or the pool needs it back.
namespace KOVA::internal {

class RecognizerPool;

class RecognizerLease {
public:
  RecognizerLease(const RecognizerLease&) = delete;
  RecognizerLease& operator=(const RecognizerLease&) = delete;
  // Hands the recogniser back to the pool (its image and results cleared).
  ~RecognizerLease();

  // The recogniser for exclusive use, no longer parked; nullptr when the pool took it back.
  tesseract::TessBaseAPI* Use();
  // Done using it; the results stay until the pool needs the recogniser for another page.
  void Park();

private:
  friend class RecognizerPool;
  RecognizerLease(RecognizerPool& pool, std::string key,
                  std::unique_ptr<tesseract::TessBaseAPI> api);

  RecognizerPool& pool_;
  std::string key_;
  std::unique_ptr<tesseract::TessBaseAPI> api_; // guarded by the pool's mutex
};

class RecognizerPool {
public:
  // The process's pool; lives until the process ends.
  static RecognizerPool& Instance();

  // A recogniser initialised with `models` ("deu", "script/Latin" ...) from `folder`, on loan
  // (in use) to the caller. Starts one when none is idle. Throws CKOVAError (EngineFailure) when
  // Tesseract cannot be initialised.
  std::shared_ptr<RecognizerLease> Acquire(const std::filesystem::path& folder,
                                           const std::vector<std::string>& models,
                                           tesseract::OcrEngineMode mode);

  // Ends every idle and parked recogniser; pages that parked one keep their layouts. Those in
  // use come back idle as usual.
  void Unload();

  // How often a recogniser was initialised since the process started, and how many wait idle.
  size_t StartCount() const;
  size_t IdleCount() const;

  // Recognisers kept per set of models, idle or parked, before parked results are given up,
  // the most recently parked first.
  static constexpr size_t kPerModels = 3;
  // Idle recognisers kept over all sets of models, or more: for each set as many as were ever in
  // use at once, so that pages recognised side by side find theirs again.
  static constexpr size_t kIdleLimit = 4;

private:
  friend class RecognizerLease;
  RecognizerPool() = default;
  void Return(RecognizerLease& lease);
  void Parked(RecognizerLease& lease);
  std::unique_ptr<tesseract::TessBaseAPI> TakeIdle(const std::string& key);
  std::unique_ptr<tesseract::TessBaseAPI> Reclaim(const std::string& key);

  struct Idle {
    std::string key;
    std::unique_ptr<tesseract::TessBaseAPI> api;
  };

  mutable std::mutex mutex_;
  std::list<Idle> idle_;               // least recently returned first
  std::list<RecognizerLease*> parked_; // least recently parked first
  size_t starts_ = 0;
  void InUse(const std::string& key, int change); // with the mutex held

  struct Use {
    size_t now = 0;  // on loan and not parked
    size_t most = 0; // the most there ever were at once
  };
  std::map<std::string, Use> inUse_; // by set of models
};

} // namespace KOVA::internal
