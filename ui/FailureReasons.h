// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <exception>

namespace tessavo {

class InterfaceResources;

// Why something failed in the layers below the window, in the interface language: a document
// that could not be written (the file and the cause), a missing recognition model (the package
// that mends it), a recogniser that failed, no memory. What the layers only say in English (the
// system's own words for a rare cause) stays as they say it.
QString FailureReason(InterfaceResources& resources, const std::exception& error);
// The same for a failure carried from a worker; empty when there is none.
QString FailureReason(InterfaceResources& resources, const std::exception_ptr& error);

} // namespace tessavo
