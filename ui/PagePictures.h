// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QPixmap>

namespace tessavo {

class InterfaceResources;

// Picture `id` of the serving resources (the loaded module, else the program's own) for a screen
// of device pixel ratio `ratio`: the double-size picture where the ratio is above 1 and the
// resources have it, else the normal one. A null pixmap when the resources lack the picture.
QPixmap LoadPicture(const InterfaceResources& resources, int id, qreal ratio);

// The same from the program's own resources, whatever module is loaded.
QPixmap LoadOwnPicture(const InterfaceResources& resources, int id, qreal ratio);

} // namespace tessavo
