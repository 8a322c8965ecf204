// SPDX-License-Identifier: GPL-3.0-or-later
#include "guide/render/GuidePdf.h"

#include "guide/render/GuideDocument.h"
#include "guide/render/GuideError.h"

#include <QAbstractTextDocumentLayout>
#include <QColor>
#include <QFont>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextLayout>

#include <cmath>

namespace tessavo::guide {
namespace {

constexpr int kResolution = 600; // of the PDF's device, in dots per inch
constexpr double kPaperWidthMm = 210;
constexpr double kSideMm = 20;
constexpr double kTopMm = 18;
constexpr double kBottomMm = 24;         // the footer sits in it
constexpr double kFooterBaselineMm = 13; // above the paper's lower edge
const QColor kInk(0x1E, 0x29, 0x3B);
const QColor kFooterInk(0x64, 0x74, 0x8B);
const QColor kFooterRule(0xCB, 0xD5, 0xE1);

// Text formats measure in 1/96 inch; the layout scales them to the device.
double MmToFormat(double mm) {
  return mm / 25.4 * 96;
}
double MmToDevice(double mm) {
  return mm / 25.4 * kResolution;
}

int PageOf(double y, double pageHeight) {
  return static_cast<int>(std::floor(y / pageHeight));
}

// Where the first line of `block` begins on the long strip of pages. A line that does not fit at
// the foot of a page goes to the next one, apart from the top of its block.
double FirstLineTop(const QTextBlock& block, QAbstractTextDocumentLayout& layout) {
  const QRectF box = layout.blockBoundingRect(block); // lays the block out
  const QTextLayout* lines = block.layout();
  if (!lines || lines->lineCount() == 0) return box.top();
  return lines->position().y() + lines->lineAt(0).y();
}

// Moves each heading that the layout left at the foot of a page, apart from the text it heads,
// to the top of the next page. Each move shifts what follows, so the layout is checked again.
void KeepHeadingsWithText(QTextDocument& guide, double pageHeight) {
  QAbstractTextDocumentLayout& layout = *guide.documentLayout();
  for (bool moved = true; moved;) {
    moved = false;
    for (QTextBlock block = guide.begin(); block.isValid() && !moved; block = block.next()) {
      QTextBlockFormat format = block.blockFormat();
      const QTextBlock next = block.next();
      if (format.headingLevel() == 0 || !next.isValid() ||
          format.pageBreakPolicy().testFlag(QTextFormat::PageBreak_AlwaysBefore))
        continue;
      if (PageOf(FirstLineTop(next, layout), pageHeight) >
          PageOf(FirstLineTop(block, layout), pageHeight)) {
        format.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
        QTextCursor(block).setBlockFormat(format);
        // Laid out again from the start: redone from the changed block alone, the layout may not
        // count the page that the move adds, and that page would go unprinted.
        guide.markContentsDirty(0, guide.characterCount());
        moved = true;
      }
    }
  }
}

void DrawFooter(QPainter& painter, const QSizeF& paper, const QString& title, int page, int pages) {
  QFont font(QStringLiteral("DejaVu Sans"));
  font.setPointSizeF(8);
  font.setLetterSpacing(QFont::AbsoluteSpacing, 1.0 / 64); // no ligatures, as in the text
  painter.setFont(font);
  const double left = MmToDevice(kSideMm);
  const double right = paper.width() - MmToDevice(kSideMm);
  const double baseline = paper.height() - MmToDevice(kFooterBaselineMm);
  painter.setPen(QPen(kFooterRule, MmToDevice(0.25)));
  const double rule = baseline - MmToDevice(5);
  painter.drawLine(QPointF(left, rule), QPointF(right, rule));
  painter.setPen(kFooterInk);
  const QRectF line(left, baseline - MmToDevice(4), right - left, MmToDevice(5));
  painter.drawText(line, Qt::AlignLeft | Qt::AlignBottom, title);
  painter.drawText(line, Qt::AlignRight | Qt::AlignBottom,
                   QStringLiteral("%1 / %2").arg(page).arg(pages));
}

} // namespace

double GuideTextWidth() {
  return MmToFormat(kPaperWidthMm - 2 * kSideMm);
}

int WriteGuidePdf(QTextDocument& guide, const QString& path) {
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) {
    throw GuideError(Failure::kCannotWrite,
                     QStringLiteral("cannot write %1: %2").arg(path, file.errorString()));
  }
  const QString title = GuideTitle(guide);
  int pages = 0;
  {
    QPdfWriter writer(&file);
    writer.setResolution(kResolution);
    writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                     QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter));
    writer.setTitle(title);
    writer.setCreator(QStringLiteral("Tessavo"));

    // Laid out on the PDF's own device, so that text is measured as it will be drawn. Every page
    // is the whole sheet; the root frame's margins keep the text off its edges on each of them.
    guide.documentLayout()->setPaintDevice(&writer);
    struct Release {
      QTextDocument& guide;
      ~Release() { guide.documentLayout()->setPaintDevice(nullptr); }
    } release{guide};
    QTextFrameFormat root = guide.rootFrame()->frameFormat();
    root.setLeftMargin(MmToFormat(kSideMm));
    root.setRightMargin(MmToFormat(kSideMm));
    root.setTopMargin(MmToFormat(kTopMm));
    root.setBottomMargin(MmToFormat(kBottomMm));
    guide.rootFrame()->setFrameFormat(root);
    const QSizeF paper(writer.width(), writer.height());
    guide.setPageSize(paper);
    KeepHeadingsWithText(guide, paper.height());
    pages = guide.pageCount();

    QPainter painter;
    if (!painter.begin(&writer)) {
      throw GuideError(Failure::kCannotWrite, QStringLiteral("cannot write %1").arg(path));
    }
    for (int page = 0; page < pages; ++page) {
      if (page > 0) writer.newPage();
      painter.save();
      const QRectF sheet(0, page * paper.height(), paper.width(), paper.height());
      painter.translate(0, -sheet.top());
      painter.setClipRect(sheet);
      QAbstractTextDocumentLayout::PaintContext context;
      context.clip = sheet;
      context.palette.setColor(QPalette::Text, kInk);
      guide.documentLayout()->draw(&painter, context);
      painter.restore();
      DrawFooter(painter, paper, title, page + 1, pages);
    }
    painter.end();
  }
  if (!file.commit()) {
    throw GuideError(Failure::kCannotWrite,
                     QStringLiteral("cannot write %1: %2").arg(path, file.errorString()));
  }
  return pages;
}

} // namespace tessavo::guide
