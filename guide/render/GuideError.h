// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <stdexcept>

namespace tessavo::guide {

// Why a guide could not be made. The renderer's exit status tells the kinds apart.
enum class Failure {
  kUsage = 2,       // wrong command line
  kBadInput = 3,    // a source, a picture or a font that cannot be used
  kCannotWrite = 5, // an output file that cannot be written
};

class GuideError : public std::runtime_error {
public:
  GuideError(Failure failure, const QString& message)
      : std::runtime_error(message.toStdString()), failure_(failure) {}
  Failure Kind() const { return failure_; }

private:
  Failure failure_;
};

} // namespace tessavo::guide
