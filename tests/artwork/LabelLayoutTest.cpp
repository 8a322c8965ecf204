// SPDX-License-Identifier: GPL-3.0-or-later
#include "artwork/render/LabelLayout.h"

#include <QFontMetricsF>

#include <gtest/gtest.h>

#include <string>

namespace tessavo::artwork {
namespace {

const QString kLatin = QStringLiteral("DejaVu Sans");
const QString kJapanese = QStringLiteral("Noto Sans CJK JP");

LabelBox EditingButtonBox() {
  LabelBox box;
  box.width = 86;
  box.height = 36;
  return box; // 13 px at most, 12 px before wrapping, 9 px at least
}

// What every laid-out label must satisfy: nothing clipped at 1x nor at 2x.
void ExpectInside(const LabelLayout& layout, const LabelBox& box, const QString& text) {
  EXPECT_LE(layout.font.pixelSize(), box.largestPx) << text.toStdString();
  EXPECT_GE(layout.font.pixelSize(), box.smallestPx) << text.toStdString();
  // The height of all lines together has to fit, so two lines in a box 36 high may be at most 18
  // each.
  EXPECT_LE(QFontMetricsF(layout.font).height() * static_cast<qreal>(layout.lines.size()),
            box.height)
      << text.toStdString();
  for (const QString& line : layout.lines) {
    EXPECT_LE(LineWidth(layout.font, line, 1), box.width) << line.toStdString();
    // Text measured at double scale need not be exactly twice as wide, so half a pixel is allowed:
    // a box 86 wide accepts up to 172.5.
    EXPECT_LE(LineWidth(layout.font, line, 2), 2 * box.width + 0.5) << line.toStdString();
  }
}

// A label may shrink from 13 to 12 px to stay on one line, as "Text kopieren" does. If 12 px is
// still too wide, it wraps and starts again from the largest size, so "Text speichern" gets two
// lines at 13 px. A line break in the text itself is kept.
TEST(LabelLayout, ShortLabelsStayWholeAndLongOnesShrinkThenWrap) {
  const struct {
    const char* text;
    const char* family;
    int px;            // 0: whatever fits; the font decides
    const char* lines; // the lines joined by '|'
  } cases[] = {
      {"Word", "DejaVu Sans", 13, "Word"},
      {"Save Image", "DejaVu Sans", 13, "Save Image"},
      {"Copy Text", "DejaVu Sans", 13, "Copy Text"},
      {"Text kopieren", "DejaVu Sans", 12, "Text kopieren"},
      {"Text speichern", "DejaVu Sans", 13, "Text|speichern"},
      {"Copy Rich Text", "DejaVu Sans", 13, "Copy|Rich Text"},
      {"Einstellungen", "DejaVu Sans", 0, "Einstellungen"},
      {"Сохранить изображение", "DejaVu Sans", 0, "Сохранить|изображение"},
      {"Copier avec mise en forme", "DejaVu Sans", 0, "Copier avec|mise en forme"},
      {"テキストを\nコピー", "Noto Sans CJK JP", 0, "テキストを|コピー"},
      {"設定", "Noto Sans CJK JP", 13, "設定"},
  };
  const LabelBox box = EditingButtonBox();
  for (const auto& c : cases) {
    const QString text = QString::fromUtf8(c.text);
    const auto layout = FitLabel(text, QString::fromLatin1(c.family), box);
    // Stops the test on a refused label, since the lines below read the layout without checking
    // again.
    ASSERT_TRUE(layout.has_value()) << c.text;
    EXPECT_EQ(layout->lines.join(u'|').toStdString(), std::string(c.lines)) << c.text;
    if (c.px != 0) {
      EXPECT_EQ(layout->font.pixelSize(), c.px) << c.text;
    }
    ExpectInside(*layout, box, text);
  }
}

TEST(LabelLayout, WordsWithoutSpacesWrapBetweenCharactersButNotBeforeClosingMarks) {
  const LabelBox box = EditingButtonBox();
  // Twelve characters: the even cut, six and six, would start the second line with "。".
  const QString text = QString::fromUtf8("書式付き文書。をコピーす");
  const auto layout = FitLabel(text, kJapanese, box);
  ASSERT_TRUE(layout.has_value());
  ASSERT_EQ(layout->lines.size(), 2);
  // There is no space at the break to drop, so joining the lines with nothing between them must
  // give back the text.
  EXPECT_EQ(layout->lines.join(QString()), text) << "nothing lost at the break";
  EXPECT_FALSE(layout->lines[1].startsWith(QString::fromUtf8("。")))
      << layout->lines.join(u'|').toStdString();
  ExpectInside(*layout, box, text);
}

// Three ways to fail: a single word too wide to fit and without a place to break, too many words
// for the height, and three forced lines of short words. The answer is an empty result, not a
// clipped label.
TEST(LabelLayout, WhatFitsNowhereIsRefused) {
  const LabelBox box = EditingButtonBox();
  for (const char* text :
       {"Superkalifragilistikexpialigetisch",
        "eins zwei drei vier fünf sechs sieben acht neun zehn elf zwölf", "one\ntwo\nthree"}) {
    EXPECT_FALSE(FitLabel(QString::fromUtf8(text), kLatin, box).has_value()) << text;
  }
}

// At 454 by 45 the sentence fits on one line at the full 15 px, so neither the shrinking to 13 px
// nor the wrapping may set in.
TEST(LabelLayout, ALongerBoxKeepsTheLargestSize) {
  LabelBox hint;
  hint.width = 454;
  hint.height = 45;
  hint.largestPx = 15;
  hint.comfortablePx = 13;
  const QString text = QStringLiteral("Slide the scanner over a page");
  const auto layout = FitLabel(text, kLatin, hint);
  ASSERT_TRUE(layout.has_value());
  EXPECT_EQ(layout->font.pixelSize(), 15);
  EXPECT_EQ(layout->lines, QStringList{text});
}

} // namespace
} // namespace tessavo::artwork
