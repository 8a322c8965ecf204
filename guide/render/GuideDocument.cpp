// SPDX-License-Identifier: GPL-3.0-or-later
#include "guide/render/GuideDocument.h"

#include "guide/render/GuideError.h"

#include <QBrush>
#include <QColor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QFontInfo>
#include <QImage>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>
#include <QUrl>

#include <algorithm>
#include <vector>

namespace tessavo::guide {
namespace {

// Fonts of Debian's fonts-dejavu-core: the regular and bold faces cover every guide's script.
const QString kTextFamily = QStringLiteral("DejaVu Sans");
const QString kCodeFamily = QStringLiteral("DejaVu Sans Mono");
constexpr double kTextPoints = 10;
constexpr double kCodePoints = 9;

// The window's colours: ink, teal accent, quiet frames and plates.
const QColor kInk(0x1E, 0x29, 0x3B);
const QColor kAccent(0x0F, 0x76, 0x6E);
const QColor kFrame(0xCB, 0xD5, 0xE1);
const QColor kHeaderPlate(0xE6, 0xF2, 0xF1);
const QColor kCodePlate(0xF1, 0xF5, 0xF9);
const QColor kNotePlate(0xFF, 0xF4, 0xE6);

// Block margins and paddings in 1/96 inch.
constexpr double kParagraphGap = 4;

QFont Font(const QString& family, double points, bool bold = false) {
  QFont font(family);
  font.setPointSizeF(points);
  font.setBold(bold);
  font.setHintingPreference(QFont::PreferNoHinting);
  // A hair of letter spacing turns Qt's optional ligatures off: a PDF reader would give "fi" back
  // as one character, and searching or copying the guide's words would fail.
  font.setLetterSpacing(QFont::AbsoluteSpacing, 1.0 / 64);
  return font;
}

// A font that is not installed would be replaced by whatever the machine has, which may lack
// the guide's letters: better no guide than one with holes.
void RequireFont(const QString& family) {
  const QFontInfo found(Font(family, kTextPoints));
  if (found.family() != family) {
    throw GuideError(Failure::kBadInput,
                     QStringLiteral("the font \"%1\" is not installed (it was replaced by \"%2\"; "
                                    "Debian package fonts-dejavu-core)")
                         .arg(family, found.family()));
  }
}

// Applies `change` to the character format of every fragment of `block`, and to the block's own
// character format (which an empty block shows).
template <typename Change> void ChangeCharacters(const QTextBlock& block, Change change) {
  QTextCursor cursor(block);
  QTextCharFormat own = cursor.blockCharFormat();
  change(own);
  cursor.setBlockCharFormat(own);
  // Collected first: setting a format may merge fragments under a running iterator.
  struct Span {
    int position;
    int length;
    QTextCharFormat format;
  };
  std::vector<Span> spans;
  for (auto it = block.begin(); !it.atEnd(); ++it) {
    const QTextFragment fragment = it.fragment();
    if (fragment.isValid())
      spans.push_back({fragment.position(), fragment.length(), fragment.charFormat()});
  }
  for (Span& span : spans) {
    change(span.format);
    cursor.setPosition(span.position);
    cursor.setPosition(span.position + span.length, QTextCursor::KeepAnchor);
    cursor.setCharFormat(span.format);
  }
}

void StyleHeading(const QTextBlock& block, int level) {
  static constexpr double kPoints[] = {22, 15, 12, 11};
  const double points = kPoints[std::clamp(level, 1, 4) - 1];
  QTextBlockFormat format = block.blockFormat();
  format.setTopMargin(level == 1 ? 0 : level == 2 ? 16 : 10);
  format.setBottomMargin(level == 1 ? 10 : 5);
  QTextCursor(block).setBlockFormat(format);
  ChangeCharacters(block, [&](QTextCharFormat& chars) {
    chars.clearProperty(QTextFormat::FontSizeAdjustment);
    chars.setFont(Font(kTextFamily, points, true), QTextCharFormat::FontPropertiesAll);
    chars.setForeground(level <= 2 ? kAccent : kInk);
  });
}

bool IsCode(const QTextBlockFormat& format) {
  return format.hasProperty(QTextFormat::BlockCodeFence) ||
         format.hasProperty(QTextFormat::BlockCodeLanguage);
}
bool IsNote(const QTextBlockFormat& format) {
  return format.hasProperty(QTextFormat::BlockQuoteLevel);
}

void StyleCodeBlock(const QTextBlock& block) {
  QTextBlockFormat format = block.blockFormat();
  format.setTopMargin(0);
  format.setBottomMargin(0);
  format.setLineHeight(115, QTextBlockFormat::ProportionalHeight);
  QTextCursor(block).setBlockFormat(format);
  ChangeCharacters(block, [](QTextCharFormat& chars) {
    chars.setFont(Font(kCodeFamily, kCodePoints), QTextCharFormat::FontPropertiesAll);
    chars.setForeground(kInk);
  });
}

void StyleParagraph(const QTextBlock& block) {
  QTextBlockFormat format = block.blockFormat();
  if (IsNote(format)) {
    // The note's plate (below) sets it apart; the quote's own indent would only narrow it.
    format.setLeftMargin(0);
    format.setRightMargin(0);
    format.setTopMargin(0);
  }
  format.setBottomMargin(block.textList() ? 2 : kParagraphGap);
  format.setLineHeight(118, QTextBlockFormat::ProportionalHeight);
  QTextCursor(block).setBlockFormat(format);
  ChangeCharacters(block, [](QTextCharFormat& chars) {
    if (chars.isImageFormat()) return;
    const bool code = chars.fontFixedPitch();
    const bool bold = chars.fontWeight() >= QFont::DemiBold;
    chars.setFont(code ? Font(kCodeFamily, kCodePoints) : Font(kTextFamily, kTextPoints, bold),
                  QTextCharFormat::FontPropertiesAll);
    if (code) chars.setBackground(kCodePlate);
    chars.setForeground(kInk);
  });
}

// Puts each run of code lines and each note on a plate of its own: a frame with a tinted
// background and some room inside.
void PutOnPlates(QTextDocument& guide) {
  struct Run {
    int start;
    int end;
    QColor plate;
  };
  std::vector<Run> runs;
  int lastNumber = -2;
  for (QTextBlock block = guide.begin(); block.isValid(); block = block.next()) {
    const QTextBlockFormat format = block.blockFormat();
    if (QTextCursor(block).currentFrame() != guide.rootFrame()) continue;
    const bool code = IsCode(format);
    if (!code && !IsNote(format)) continue;
    const QColor plate = code ? kCodePlate : kNotePlate;
    const int end = block.position() + block.length() - 1;
    if (!runs.empty() && runs.back().plate == plate && lastNumber == block.blockNumber() - 1)
      runs.back().end = end;
    else
      runs.push_back({block.position(), end, plate});
    lastNumber = block.blockNumber();
  }
  // From the last run back: a frame moves every position after it.
  for (auto run = runs.rbegin(); run != runs.rend(); ++run) {
    QTextFrameFormat frame;
    frame.setBackground(run->plate);
    frame.setPadding(6);
    frame.setBorder(0);
    frame.setTopMargin(2);
    frame.setBottomMargin(8);
    QTextCursor cursor(&guide);
    cursor.setPosition(run->start);
    cursor.setPosition(run->end, QTextCursor::KeepAnchor);
    cursor.insertFrame(frame);
  }
}

// A frame (a plate or a table) keeps an empty paragraph before or after it, which would show as a
// blank line: the frame's own margins are the space it needs.
void FlattenAroundFrames(QTextDocument& guide) {
  const auto flatten = [&guide](int position) {
    const QTextBlock block = guide.findBlock(position);
    QTextCursor cursor(block);
    if (!block.isValid() || !block.text().isEmpty() || cursor.currentFrame() != guide.rootFrame())
      return;
    QTextBlockFormat format = block.blockFormat();
    format.setLineHeight(0, QTextBlockFormat::FixedHeight);
    format.setTopMargin(0);
    format.setBottomMargin(0);
    cursor.setBlockFormat(format);
  };
  for (QTextFrame* frame : guide.rootFrame()->childFrames()) {
    flatten(frame->firstPosition() - 1);
    flatten(frame->lastPosition() + 1);
  }
}

// Loads every picture the guide shows, sizes it to the text width and centres its paragraph.
void PlacePictures(QTextDocument& guide, const QString& folder, double textWidth) {
  struct Picture {
    int position;
    QTextImageFormat format;
  };
  std::vector<Picture> pictures;
  for (QTextBlock block = guide.begin(); block.isValid(); block = block.next()) {
    for (auto it = block.begin(); !it.atEnd(); ++it) {
      const QTextFragment fragment = it.fragment();
      if (fragment.isValid() && fragment.charFormat().isImageFormat())
        pictures.push_back({fragment.position(), fragment.charFormat().toImageFormat()});
    }
  }
  for (Picture& picture : pictures) {
    const QString name = picture.format.name();
    const QString path = QDir(folder).filePath(QUrl(name).path());
    const QImage image(path);
    if (image.isNull()) {
      throw GuideError(Failure::kBadInput, QStringLiteral("cannot load the picture %1").arg(path));
    }
    guide.addResource(QTextDocument::ImageResource, QUrl(name), image);
    const double scale = std::min(1.0, textWidth / image.width());
    picture.format.setWidth(image.width() * scale);
    picture.format.setHeight(image.height() * scale);
    // An inline picture is one character.
    QTextCursor cursor(&guide);
    cursor.setPosition(picture.position);
    cursor.setPosition(picture.position + 1, QTextCursor::KeepAnchor);
    cursor.setCharFormat(picture.format);
    QTextBlockFormat paragraph = cursor.blockFormat();
    paragraph.setAlignment(Qt::AlignHCenter);
    paragraph.setLineHeight(100, QTextBlockFormat::SingleHeight);
    paragraph.setTopMargin(4);
    paragraph.setBottomMargin(8);
    cursor.setBlockFormat(paragraph);
  }
}

void StyleTables(QTextDocument& guide) {
  for (QTextFrame* frame : guide.rootFrame()->childFrames()) {
    auto* table = qobject_cast<QTextTable*>(frame);
    if (!table) continue;
    QTextTableFormat format = table->format();
    format.setBorder(0.75);
    format.setBorderBrush(kFrame);
    format.setBorderStyle(QTextFrameFormat::BorderStyle_Solid);
    format.setBorderCollapse(true);
    format.setCellPadding(3);
    format.setCellSpacing(0);
    format.setWidth(QTextLength(QTextLength::PercentageLength, 100));
    format.setTopMargin(2);
    format.setBottomMargin(8);
    format.setHeaderRowCount(1);
    table->setFormat(format);
    for (int column = 0; column < table->columns(); ++column) {
      QTextTableCell cell = table->cellAt(0, column);
      QTextCharFormat cellFormat = cell.format();
      cellFormat.setBackground(kHeaderPlate);
      cell.setFormat(cellFormat);
      for (QTextBlock block = cell.firstCursorPosition().block();
           block.isValid() && block.position() < cell.lastCursorPosition().position() + 1;
           block = block.next()) {
        ChangeCharacters(block, [](QTextCharFormat& chars) { chars.setFontWeight(QFont::Bold); });
      }
    }
  }
}

} // namespace

std::unique_ptr<QTextDocument> LoadGuide(const QString& markdownPath, double textWidth) {
  QFile file(markdownPath);
  if (!file.open(QIODevice::ReadOnly)) {
    throw GuideError(Failure::kBadInput,
                     QStringLiteral("cannot read %1: %2").arg(markdownPath, file.errorString()));
  }
  return MakeGuide(QString::fromUtf8(file.readAll()), QFileInfo(markdownPath).absolutePath(),
                   textWidth);
}

std::unique_ptr<QTextDocument> MakeGuide(const QString& markdown, const QString& folder,
                                         double textWidth) {
  RequireFont(kTextFamily);
  RequireFont(kCodeFamily);
  auto guide = std::make_unique<QTextDocument>();
  guide->setDefaultFont(Font(kTextFamily, kTextPoints));
  QTextOption option = guide->defaultTextOption();
  option.setUseDesignMetrics(true);
  guide->setDefaultTextOption(option);
  guide->setMarkdown(markdown, QTextDocument::MarkdownDialectGitHub);

  // Paragraphs first: the tables' header cells are made bold over the paragraph style.
  for (QTextBlock block = guide->begin(); block.isValid(); block = block.next()) {
    const QTextBlockFormat format = block.blockFormat();
    if (format.headingLevel() > 0) {
      StyleHeading(block, format.headingLevel());
    } else if (IsCode(format)) {
      StyleCodeBlock(block);
    } else {
      StyleParagraph(block);
    }
  }
  StyleTables(*guide);
  PutOnPlates(*guide);
  FlattenAroundFrames(*guide);
  PlacePictures(*guide, folder, textWidth);
  guide->setMetaInformation(QTextDocument::DocumentTitle, GuideTitle(*guide));
  return guide;
}

QString GuideTitle(const QTextDocument& guide) {
  for (QTextBlock block = guide.begin(); block.isValid(); block = block.next()) {
    if (block.blockFormat().headingLevel() == 1) return block.text().trimmed();
  }
  return {};
}

} // namespace tessavo::guide
