// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <stdexcept>

namespace tessavo::artwork {

// Why a picture could not be made. The renderer's exit status tells the kinds apart.
enum class Failure {
  kUsage = 2,        // wrong command line
  kBadInput = 3,     // an SVG, a label table or a font that cannot be used
  kLabelTooLong = 4, // a label that fits its box in no size and no wrapping allowed
  kCannotWrite = 5,  // an output file that cannot be written
};

class ArtworkError : public std::runtime_error {
public:
  ArtworkError(Failure failure, const QString& message)
      : std::runtime_error(message.toStdString()), failure_(failure) {}
  Failure Kind() const { return failure_; }

private:
  Failure failure_;
};

} // namespace tessavo::artwork
