// SPDX-License-Identifier: GPL-3.0-or-later
// The guide renderer: pictures sized to the text, missing pictures refused, the title, and the
// PDF's pages, read back with poppler's pdftotext as a reader of the file would see them.
#include "guide/render/GuideDocument.h"
#include "guide/render/GuideError.h"
#include "guide/render/GuidePdf.h"
#include "tests/support/TestSupport.h"

#include <QColor>
#include <QImage>
#include <QProcess>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>

#include <gmock/gmock.h>

#include <map>

namespace tessavo::guide {
namespace {

using ::testing::HasSubstr;

QString Q(const std::filesystem::path& path) {
  return QString::fromStdString(path.string());
}

void WritePicture(const std::filesystem::path& path, int width, int height) {
  std::filesystem::create_directories(path.parent_path());
  QImage picture(width, height, QImage::Format_RGB32);
  picture.fill(QColor(0x0F, 0x76, 0x6E));
  ASSERT_TRUE(picture.save(Q(path)));
}

// The size each picture of `guide` is shown at, by its name.
std::map<QString, QSizeF> PictureSizes(const QTextDocument& guide) {
  std::map<QString, QSizeF> sizes;
  for (QTextBlock block = guide.begin(); block.isValid(); block = block.next()) {
    for (auto it = block.begin(); !it.atEnd(); ++it) {
      const QTextCharFormat format = it.fragment().charFormat();
      if (!format.isImageFormat()) continue;
      const QTextImageFormat picture = format.toImageFormat();
      sizes[picture.name()] = QSizeF(picture.width(), picture.height());
    }
  }
  return sizes;
}

// The text of page `page` (from 1) of the PDF, as pdftotext reads it.
QString PageText(const QString& pdf, int page) {
  QProcess reader;
  reader.start(QStringLiteral("pdftotext"),
               {QStringLiteral("-f"), QString::number(page), QStringLiteral("-l"),
                QString::number(page), QStringLiteral("-layout"), pdf, QStringLiteral("-")});
  if (!reader.waitForFinished(60000) || reader.exitCode() != 0) return QStringLiteral("<unread>");
  return QString::fromUtf8(reader.readAllStandardOutput());
}

TEST(GuideRenderTest, PicturesAreShownAtMostTheTextWide) {
  test::TempDir folder;
  WritePicture(folder / "images/wide.png", 1000, 500);
  WritePicture(folder / "images/small.png", 200, 100);
  const auto guide =
      MakeGuide(QStringLiteral(
                    "# Guide\n\n![wide](images/wide.png)\n\nText.\n\n![small](images/small.png)\n"),
                Q(folder.Path()), 500);
  const auto sizes = PictureSizes(*guide);
  ASSERT_EQ(sizes.size(), 2u);
  EXPECT_EQ(sizes.at(QStringLiteral("images/wide.png")), QSizeF(500, 250));  // scaled, in shape
  EXPECT_EQ(sizes.at(QStringLiteral("images/small.png")), QSizeF(200, 100)); // its own size
  EXPECT_EQ(GuideTitle(*guide), QStringLiteral("Guide"));
}

TEST(GuideRenderTest, SourcesThatCannotBeMadeIntoAGuide) {
  test::TempDir folder;
  test::WriteFile(folder / "broken.png", "not a picture");
  const struct {
    const char* what;
    QString markdown;
    QString named; // in the message
  } cases[] = {
      {"missing picture", QStringLiteral("# Guide\n\n![gone](images/gone.png)\n"),
       Q(folder / "images/gone.png")},
      {"unreadable picture", QStringLiteral("# Guide\n\n![broken](broken.png)\n"),
       Q(folder / "broken.png")},
  };
  for (const auto& c : cases) {
    try {
      MakeGuide(c.markdown, Q(folder.Path()), 500);
      ADD_FAILURE() << c.what << ": no error";
    } catch (const GuideError& error) {
      EXPECT_EQ(error.Kind(), Failure::kBadInput) << c.what;
      EXPECT_THAT(error.what(), HasSubstr(c.named.toStdString())) << c.what;
    }
  }
  try {
    LoadGuide(Q(folder / "absent.md"), 500);
    ADD_FAILURE() << "absent source: no error";
  } catch (const GuideError& error) {
    EXPECT_EQ(error.Kind(), Failure::kBadInput);
    EXPECT_THAT(error.what(), HasSubstr("absent.md"));
  }
}

TEST(GuideRenderTest, TitleIsTheFirstLevelOneHeading) {
  test::TempDir folder;
  EXPECT_EQ(GuideTitle(*MakeGuide(QStringLiteral("## Part\n\n# Руководство\n\n# Second\n"),
                                  Q(folder.Path()), 500)),
            QStringLiteral("Руководство"));
  EXPECT_EQ(GuideTitle(*MakeGuide(QStringLiteral("Text only.\n"), Q(folder.Path()), 500)),
            QString());
}

// Wherever the text before a heading ends, the heading starts a page with its text or stays with
// it: no page ends with a heading, and what a moved heading pushes onto a new page is printed.
TEST(GuideRenderTest, HeadingsStayWithTheirText) {
  test::TempDir folder;
  const QString pdf = Q(folder / "guide.pdf");
  const int sections[] = {9, 14, 11, 17, 13, 19, 8}; // items under each heading
  // Each lead item moves every heading down by less than a line of text, so across the runs
  // headings meet the foot of a page at every offset.
  for (int lead = 0; lead <= 20; ++lead) {
    QString markdown = QStringLiteral("# Guide\n\n");
    for (int item = 1; item <= lead; ++item) markdown += QStringLiteral("- Lead %1\n").arg(item);
    for (const int items : sections) {
      markdown += QStringLiteral("\n## Heading %1\n\n").arg(items);
      for (int item = 1; item <= items; ++item)
        markdown += QStringLiteral("- Item %1 of %2\n").arg(item).arg(items);
    }
    markdown += QStringLiteral("\nThe end.\n");
    const auto guide = MakeGuide(markdown, Q(folder.Path()), GuideTextWidth());
    const int pages = WriteGuidePdf(*guide, pdf);
    QString all;
    for (int page = 1; page <= pages; ++page) {
      QStringList lines;
      for (const QString& line : PageText(pdf, page).split(u'\n'))
        if (!line.trimmed().isEmpty()) lines.append(line);
      ASSERT_GE(lines.size(), 2) << lead << " lead items, page " << page;
      // The last line is the footer: the title and "page / pages" (which the reader may close up).
      EXPECT_THAT(lines.back().toStdString(),
                  ::testing::ContainsRegex(
                      QStringLiteral("^ *Guide .* %1 ?/ ?%2$").arg(page).arg(pages).toStdString()));
      EXPECT_THAT(lines[lines.size() - 2].toStdString(),
                  ::testing::Not(::testing::ContainsRegex("Heading")))
          << lead << " lead items, page " << page;
      all += lines.join(u'\n');
    }
    for (const int items : sections)
      EXPECT_THAT(all.toStdString(),
                  HasSubstr(QStringLiteral("Item %1 of %1").arg(items).toStdString()))
          << lead << " lead items";
    EXPECT_THAT(all.toStdString(), HasSubstr("The end.")) << lead << " lead items";
  }
}

} // namespace
} // namespace tessavo::guide
