// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <stdexcept>
#include <string>

namespace KOVA {

// Every failure of the engine layer. The text says what failed and, where the user can mend it,
// how (a missing model names its Debian package).
class CKOVAError : public std::runtime_error {
public:
  enum class Kind {
    EmptyHandle,       // an operation on a handle built from nothing
    InvalidArgument,   // a value the operation does not take
    MissingModel,      // a recognition model is not installed
    UnreadablePicture, // the picture file is missing, unreadable or not a picture
    EngineFailure,     // the recogniser itself failed
    WriteFailure,      // a document could not be written: folder missing, no permission, disk full
    Cancelled,         // the recognition's monitor asked it to stop
  };

  CKOVAError(Kind kind, const std::string& message) : std::runtime_error(message), kind_(kind) {}

  Kind GetKind() const noexcept { return kind_; }

private:
  Kind kind_;
};

} // namespace KOVA
