// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

namespace tessavo::document {

// Where the pages of the document in hand wait until they are saved: "Tessavo/document" in the
// user's state folder ($XDG_STATE_HOME, else ~/.local/state), where they outlive a crash but
// not the user's wish to be rid of them. Empty when neither variable says where that is.
std::string DefaultWorkFolder();

// Makes `folder` (and the folders above it) when missing and tells whether it is then fit for
// the user's pages: a real folder, not a link, of this user, that only this user may enter. A
// folder of ours left open to others is closed first; someone else's folder, or a link, is
// refused, since whoever controls it could read the pages or put pages of their own there.
// 0, or the errno value of the failure (EPERM for a folder that is not private).
int MakePrivateFolder(const std::string& folder);

} // namespace tessavo::document
