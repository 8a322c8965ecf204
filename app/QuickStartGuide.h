// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>

namespace tessavo {

// The quick-start guide: the first of "quick_start_guide_en.pdf", "_nl", "_de", "_pt", "_ru",
// "_br", "_es", "_fr", "_it" that exists, in the first folder of `folders` that holds one;
// empty when none does. The order does not follow the interface language.
QString FindQuickStartGuide(const QStringList& folders);

// The guide Help opens while interface language `code` is in use: the guide of that language in
// the folder of `guide` (the one FindQuickStartGuide found) when there is one, else `guide`
// itself. Chinese and Japanese have no guide of their own.
QString QuickStartGuideFor(const QString& guide, int code);

// Where the guide is looked for: the program's own folder, then the data folder of an installed
// program ("<prefix>/share/tessavo" beside "<prefix>/bin").
QStringList QuickStartGuideFolders(const QString& programFolder);

} // namespace tessavo
