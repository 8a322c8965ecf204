// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <memory>

class QTextDocument;

namespace tessavo::guide {

// A guide read from its Markdown source and styled for print: text in DejaVu Sans (which covers
// Latin, Greek and Cyrillic), headings in the window's teal, commands in DejaVu Sans Mono on a
// light plate, tables framed, notes (block quotes) on a tinted plate. Every picture is loaded
// from the source's folder and shown at most `textWidth` wide, in 1/96 inch, its proportions kept;
// a narrower picture keeps its size at 96 pixels per inch. Throws GuideError (kBadInput) for a
// source that cannot be read, a picture that cannot be loaded or a missing font.
std::unique_ptr<QTextDocument> LoadGuide(const QString& markdownPath, double textWidth);

// The same for a source already read; pictures are looked up relative to `folder`.
std::unique_ptr<QTextDocument> MakeGuide(const QString& markdown, const QString& folder,
                                         double textWidth);

// The text of the guide's first level-1 heading; empty when it has none.
QString GuideTitle(const QTextDocument& guide);

} // namespace tessavo::guide
