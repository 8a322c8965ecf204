// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>

#include <memory>

class QSvgRenderer;

namespace tessavo::artwork {

// Values for the placeholders of an SVG template: "PLATE" -> "#FFFFFF" fills every "@PLATE@".
using Substitutions = QMap<QString, QString>;

// `text` with every "@NAME@" replaced by the value of NAME. Values nobody asks for are ignored.
// Throws ArtworkError (kBadInput) naming `origin` when a placeholder has no value.
QByteArray Substitute(const QByteArray& text, const Substitutions& values, const QString& origin);

// The SVG file at `path` after substitution, ready to render. Throws ArtworkError (kBadInput)
// when the file cannot be read, a placeholder has no value, or the result is no valid SVG.
std::unique_ptr<QSvgRenderer> LoadSvg(const QString& path, const Substitutions& values = {});

} // namespace tessavo::artwork
