// SPDX-License-Identifier: GPL-3.0-or-later
#include "artwork/render/SvgTemplate.h"

#include "artwork/render/ArtworkError.h"
#include "tests/support/TestSupport.h"

#include <QSvgRenderer>

#include <gtest/gtest.h>

namespace tessavo::artwork {
namespace {

// "UNUSED" occurs in none of the templates: a value that is not needed must not count as an error.
const Substitutions kValues{{QStringLiteral("PLATE"), QStringLiteral("#FFFFFF")},
                            {QStringLiteral("ICON"), QStringLiteral("#0E7C86")},
                            {QStringLiteral("UNUSED"), QStringLiteral("x")}};

// Only a known form between two @ signs is replaced. Lower-case names, mail addresses and a lone @
// pass through unchanged, and two placeholders may touch.
TEST(SvgTemplate, PlaceholdersTakeTheirValues) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"<rect fill=\"@PLATE@\" stroke=\"@ICON@\"/>", "<rect fill=\"#FFFFFF\" stroke=\"#0E7C86\"/>"},
      {"@PLATE@@PLATE@", "#FFFFFF#FFFFFF"},
      {"no placeholder", "no placeholder"},
      {"mail@example.org, @lower@, a lone @", "mail@example.org, @lower@, a lone @"},
      {"<text>Größe @ICON@</text>", "<text>Größe #0E7C86</text>"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Substitute(QByteArray(c.in), kValues, QStringLiteral("t.svg")), QByteArray(c.out))
        << c.in;
  }
}

// The first placeholder has a value and the second has not, so the message must pick out the one
// that failed.
TEST(SvgTemplate, APlaceholderWithoutValueIsAnErrorNamingTheFile) {
  try {
    Substitute("<rect fill=\"@PLATE@\" stroke=\"@BORDER@\"/>", kValues,
               QStringLiteral("plate.svg"));
    FAIL() << "no error";
  } catch (const ArtworkError& error) {
    EXPECT_EQ(error.Kind(), Failure::kBadInput);
    EXPECT_STREQ(error.what(), "plate.svg: placeholder @BORDER@ has no value");
  }
}

TEST(SvgTemplate, FilesThatCannotServeAreErrors) {
  const test::TempDir dir;
  test::WriteFile(dir / "good.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 4 2\">"
                                    "<rect width=\"4\" height=\"2\" fill=\"@PLATE@\"/></svg>");
  test::WriteFile(dir / "broken.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\"><rect");
  test::WriteFile(dir / "unset.svg",
                  "<svg xmlns=\"http://www.w3.org/2000/svg\"><rect fill=\"@FACE@\"/></svg>");
  const auto path = [&](const char* name) { return QString::fromStdString((dir / name).string()); };

  // The view box of 4 by 2 shows that the filled-in text was really parsed as a picture.
  EXPECT_EQ(LoadSvg(path("good.svg"), kValues)->viewBoxF(), QRectF(0, 0, 4, 2));
  // The three names fail at different stages: reading the file, parsing the SVG and filling in the
  // values.
  for (const char* name : {"missing.svg", "broken.svg", "unset.svg"}) {
    try {
      LoadSvg(path(name), kValues);
      // Records the failure without leaving the test, so the remaining names are still tried.
      ADD_FAILURE() << name << ": no error";
    } catch (const ArtworkError& error) {
      EXPECT_EQ(error.Kind(), Failure::kBadInput) << name;
      EXPECT_NE(std::string(error.what()).find(name), std::string::npos) << error.what();
    }
  }
}

} // namespace
} // namespace tessavo::artwork
