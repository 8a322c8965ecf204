// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

class QTextDocument;

namespace tessavo::guide {

// The width of a guide's text on its A4 page, in 1/96 inch: the widest a picture is shown.
double GuideTextWidth();

// Writes `guide` as an A4 PDF to `path`, which is replaced only once the whole file is written.
// Margins of 20 mm at the sides; the guide's title and "page / pages" at the foot of every page;
// a heading never ends a page without the text it heads. The PDF's title is the guide's title.
// Returns the number of pages. Throws GuideError (kCannotWrite) when the file cannot be written.
int WriteGuidePdf(QTextDocument& guide, const QString& path);

} // namespace tessavo::guide
