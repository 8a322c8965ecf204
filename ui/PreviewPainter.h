// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "page/PageReduction.h"

#include <QPoint>
#include <QRect>
#include <QSize>

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>

class QPainter;
class QPixmap;
class QString;

namespace tessavo {

// The page image as the scan controller holds it (see page::PixelRows).
using PageImageView = page::PixelRows;

// Where a picture is shown in the preview: `scale` (s) is picture pixels (after the pending scale)
// per preview pixel; `displayed` (D) is the rectangle it covers, top always 0.
struct PreviewGeometry {
  float scale = 0;
  QRect displayed;
};

// Fits a picture of width x height pixels with the pending scale into a client area of `client`:
// aspect kept, never enlarged, centred across, at the top. The float arithmetic and truncations
// are the page's own, so trimming maps preview points back to the same picture pixels. A picture
// that is less than a pixel after its scale, or an empty client, gives scale 0 and an empty D.
PreviewGeometry FitPicture(int width, int height, float xScale, float yScale, QSize client);

// Draws the page preview. Cheap enough to run after every block of a live scan: it keeps a copy of
// the page reduced by whole factors, which a block only extends by the rows it added, and scales
// that copy by area averaging to the fitted size. What it shows is the page scaled down by area
// averaging in one step (a smooth scaling of the whole page) up to a slight softening of sharp
// edges: per colour channel a mean difference below 2, 99.9 % of values within 40, all within 80
// on a printed page of text and shading. It keeps its memory (some 9 MB for an A4 page at 300 dpi)
// from one page to the next. Single-threaded, like the window that owns it.
class PreviewPainter {
public:
  PreviewPainter();
  ~PreviewPainter();
  PreviewPainter(const PreviewPainter&) = delete;
  PreviewPainter& operator=(const PreviewPainter&) = delete;

  // The page image changed; call after every change, before the next Draw. `rowsAdded`: the only
  // change is rows added at the bottom of the picture since the page last drawn (a block of the
  // same scan), so the rows already taken stay valid; otherwise anything may have changed (an
  // edit, a load, a new scan). A new scan drops the page without a word from the controller:
  // its first block is not rows added. A page that is seen to differ in a way added rows cannot
  // explain (fewer rows, another width or depth) is taken anew all the same.
  void PageChanged(bool rowsAdded);

  // Draws the whole preview, `client` in size (preview coordinates): without a picture in `page`,
  // `background` at (0, 0); with one, grey RGB(171, 171, 171) over the background's area (which
  // hides the background, so that it is not drawn) and the picture fitted (FitPicture) into D.
  // Then the 1-pixel red outline of `trim` (first: the start point, included; second: the end
  // point, excluded; in either order; pass it only while trimming with both points set), and
  // `busyPicture` when `busy`, where BusyPlace puts it. Pixmaps are placed at their device-independent size; the
  // picture is resampled for the painter's device pixels. `page` is read during the call only.
  // Returns s and D (scale 0 and an empty D without a picture).
  PreviewGeometry Draw(QPainter& painter, const PageImageView& page, QSize client,
                       const QPixmap& background, const QPixmap& busyPicture, bool busy,
                       std::optional<std::pair<QPoint, QPoint>> trim);

  // Draws `note` in a light box across the bottom of a preview of size `client`, over whatever
  // the preview shows: the text wrapped to the box, its last line (after the last line end; a
  // command to type) on a line of its own in a fixed-pitch font. The box grows upwards with the
  // text, up to the preview's height. Nothing for an empty note.
  static void DrawNote(QPainter& painter, QSize client, const QString& note);

  // Where the busy picture of `picture` size goes in a preview of size `client` showing a page
  // at `displayed` (empty: none): centred without a page; with one, never over it (the page being
  // scanned stays in sight), but centred in the widest strip beside or below it, shrunk with its
  // aspect kept where the strip is smaller. Empty when no strip holds it at a quarter of its size.
  static QRect BusyPlace(QSize client, const QRect& displayed, QSize picture);

private:
  class ReducedPage;
  std::unique_ptr<ReducedPage> reduced_;
};

} // namespace tessavo
