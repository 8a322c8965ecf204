// SPDX-License-Identifier: GPL-3.0-or-later
// The pictures the build renders into the resource modules and the program's own resources: every
// id at both scales, at its size, and with the colours the buttons rely on.
#include "app/InterfaceResources.h"
#include "app/PictureIds.h"
#include "app/ResourceModule.h"
#include "tests/app/AppTestSupport.h"

#include <QImage>
#include <QtEndian>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace tessavo {
namespace {

namespace pid = picture_id;

// Opaque pure red. Pixels of a Format_RGB32 image have 0xFF in the top byte, so they can be
// compared with it as plain integers.
constexpr QRgb kKeyRed = 0xFFFF0000;

// Decides how closely CheckPicture looks at the pixels; the size is checked for every kind.
enum class Kind {
  kButton,   // opaque; pure red only outside the plate, where the button shows through
  kTitle,    // opaque and without pure red: drawn on the title strip as it is
  kOpaque,   // opaque
  kAnything, // may keep alpha
};

// The size is the one at scale 1; CheckPicture multiplies it.
struct Expected {
  int id;
  QSize size;
  Kind kind;
};

// Every picture a module holds, each id once (the title-strip buttons repeat theirs).
std::vector<Expected> ModulePictures() {
  std::vector<Expected> pictures = {
      {pid::kPreviewNormal, {502, 400}, Kind::kOpaque},
      {pid::kPreviewZoomed, {982, 760}, Kind::kOpaque},
      {pid::kBusy, {120, 120}, Kind::kAnything},
      {pid::kIcon, {256, 256}, Kind::kAnything},
      {pid::kCredit, {100, 72}, Kind::kAnything},
  };
  // Adds the pictures of a button's four states. An id already in the list is skipped, whether it
  // came from another button or another state of the same one, and keeps the size and kind it was
  // first given.
  const auto add = [&](const pid::ButtonPictures& button, QSize size, Kind kind) {
    for (const int id : {button.normal, button.hover, button.pressed, button.disabled}) {
      const bool known = std::any_of(pictures.cbegin(), pictures.cend(),
                                     [id](const Expected& e) { return e.id == id; });
      if (!known) pictures.push_back({id, size, kind});
    }
  };
  for (const auto& button :
       {pid::kWord, pid::kPdf, pid::kSaveText, pid::kSaveImage, pid::kPasteText,
        pid::kPasteOcrContent, pid::kSetting, pid::kPrintImage}) {
    add(button, {100, 100}, Kind::kButton);
  }
  for (const auto& button : {pid::kRotateLeft, pid::kRotateRight, pid::kFlip, pid::kMirror,
                             pid::kTrim, pid::kDownload}) {
    add(button, {58, 58}, Kind::kButton);
  }
  for (const auto& button : {pid::kExit, pid::kZoom, pid::kMinimize, pid::kHelp}) {
    add(button, {24, 20}, Kind::kTitle);
  }
  return pictures;
}

// Kept apart from ModulePictures because the modules must not contain them; only the program's own
// resources do.
const Expected kBackgrounds[] = {
    {pid::kBackgroundNormal, {800, 600}, Kind::kOpaque},
    {pid::kBackgroundZoomed, {1280, 960}, Kind::kOpaque},
};

// The size a PNG file states in its header; an empty size when the bytes are no PNG.
QSize PngSize(const QByteArray& file) {
  static const QByteArray signature("\x89PNG\r\n\x1a\n", 8);
  // The signature takes 8 bytes and the chunk length 4, so the type stands at offset 12, the width
  // at 16 and the height at 20. The length test comes first because the reads below go up to byte
  // 23.
  if (file.size() < 24 || !file.startsWith(signature) || file.mid(12, 4) != "IHDR") return {};
  // PNG stores numbers with the high byte first, whatever the machine does.
  return {qFromBigEndian<qint32>(file.constData() + 16),
          qFromBigEndian<qint32>(file.constData() + 20)};
}

// Counts the pure red pixels in an area. The image must have 32-bit pixels and the area must lie
// inside it, as the rows are read directly and nothing is checked here.
int RedPixels(const QImage& image, const QRect& area) {
  int count = 0;
  for (int y = area.top(); y <= area.bottom(); ++y) {
    const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    // right() is the last column inside the area, so the end of the range is one past it; bottom()
    // is inclusive in the same way, hence the <= above.
    count += static_cast<int>(std::count(row + area.left(), row + area.right() + 1, kKeyRed));
  }
  return count;
}

// Checks one picture file against what its id promises at `scale`.
void CheckPicture(const QByteArray& file, const Expected& expected, int scale,
                  const std::string& where) {
  // Names the picture in every failure below. A failed ASSERT leaves only this function, so the
  // caller goes on with the next picture.
  SCOPED_TRACE(where + ": picture " + std::to_string(expected.id) + " at " + std::to_string(scale) +
               "x");
  const QSize size = expected.size * scale;
  // Read from the raw header first, so that a missing file or one in another format fails here and
  // not in the decoder.
  ASSERT_EQ(PngSize(file), size);
  QImage image;
  ASSERT_TRUE(image.loadFromData(file, "PNG"));
  ASSERT_EQ(image.size(), size);
  if (expected.kind == Kind::kAnything) return;
  // Has to come before the conversion: Format_RGB32 has no alpha channel, so afterwards this would
  // hold for any picture.
  EXPECT_FALSE(image.hasAlphaChannel());
  image = image.convertToFormat(QImage::Format_RGB32);
  const QRect whole = image.rect();
  switch (expected.kind) {
  case Kind::kButton: {
    // The corners lie outside the plate, so they must be in the key colour.
    for (const QPoint corner :
         {whole.topLeft(), whole.topRight(), whole.bottomLeft(), whole.bottomRight()}) {
      EXPECT_EQ(image.pixel(corner), kKeyRed)
          << "see-through corner " << corner.x() << "," << corner.y();
    }
    // Inside the plate every pixel is drawn: pure red there would let the face show through.
    const int inset = 7 * scale;
    // The ring between the corners and the inset is not tested, as the edge of the plate may run
    // through it. At scale 1 a 58 by 58 button leaves the 44 by 44 area from (7,7) to (50,50).
    EXPECT_EQ(RedPixels(image, whole.adjusted(inset, inset, -inset, -inset)), 0);
    break;
  }
  case Kind::kTitle:
    EXPECT_EQ(RedPixels(image, whole), 0);
    break;
  default:
    break;
  }
}

TEST(Pictures, EveryModuleHoldsEveryPictureAtBothScalesButNoBackground) {
  const std::vector<Expected> pictures = ModulePictures();
  // Eight large and six small buttons give 14 * 4 = 56 pictures. The four title buttons fill 16
  // places with only 8 different ids, which makes 64.
  ASSERT_EQ(pictures.size(), 64u + 5u) << "64 button pictures, previews, busy, icon, credit";
  for (const char* name : test::kModuleFileNames) {
    const auto module =
        ResourceModule::Load(QString::fromStdString((test::BinDir() / name).string()));
    ASSERT_NE(module, nullptr) << name;
    for (const Expected& expected : pictures) {
      for (const int scale : {1, 2})
        CheckPicture(module->Picture(expected.id, scale), expected, scale, name);
    }
    for (const Expected& background : kBackgrounds) {
      EXPECT_TRUE(module->Picture(background.id).isEmpty()) << name << " " << background.id;
    }
  }
}

TEST(Pictures, TheOwnResourcesHoldTheEnglishModulePicturesAndTheBackgrounds) {
  const auto english =
      ResourceModule::Load(QString::fromStdString((test::BinDir() / "LangEng.rcc").string()));
  ASSERT_NE(english, nullptr);
  const InterfaceResources own(test::ProgramFolder().Path(), QLocale::c());
  for (const Expected& expected : ModulePictures()) {
    for (const int scale : {1, 2}) {
      // Compares the files byte by byte. Two empty results would be equal as well, but the test
      // above requires the English module to hold each of these pictures.
      EXPECT_EQ(own.LoadOwnPicture(expected.id, scale), english->Picture(expected.id, scale))
          << expected.id << " at " << scale << "x";
    }
  }
  for (const Expected& background : kBackgrounds) {
    for (const int scale : {1, 2}) {
      CheckPicture(own.LoadOwnPicture(background.id, scale), background, scale, "own");
    }
  }
}

// Where the window puts its buttons on a background: every place must show one flat colour, the
// one the buttons' see-through pixels are painted in.
struct Layout {
  int background;
  // This and the fields below are left or top edges in pixels at scale 1; the scale is applied
  // when the areas are built.
  int rightColumn;
  int firstRow;
  int bottomRow;
  int firstBottomButton;
  int firstTitleButton;
};

TEST(Pictures, BackgroundsAreFlatWhereTheButtonsSit) {
  // The alpha byte has to be 0xFF, because QImage::pixel returns opaque values for the converted
  // image.
  constexpr QRgb kCanvas = 0xFFEEF1F5;
  constexpr QRgb kTitleStrip = 0xFF1E293B;
  const Layout layouts[] = {
      {pid::kBackgroundNormal, 691, 76, 506, 226, 632},
      {pid::kBackgroundZoomed, 1171, 78, 866, 466, 1103},
  };
  const InterfaceResources own(test::ProgramFolder().Path(), QLocale::c());
  for (const Layout& layout : layouts) {
    std::vector<std::pair<QRect, QRgb>> places;
    // Four rows of large buttons on both sides, 100 high and 101 apart. On the normal background
    // they start at 76, 177, 278 and 379, so the last ends at 478, above the bottom row at 506.
    for (int row = 0; row < 4; ++row) {
      const int y = layout.firstRow + 101 * row;
      places.emplace_back(QRect(9, y, 100, 100), kCanvas);
      places.emplace_back(QRect(layout.rightColumn, y, 100, 100), kCanvas);
    }
    // Six small buttons, 58 wide and 59 apart: from 226 the last starts at 226 + 59 * 5 = 521 and
    // ends at 578.
    for (int i = 0; i < 6; ++i) {
      places.emplace_back(QRect(layout.firstBottomButton + 59 * i, layout.bottomRow, 58, 58),
                          kCanvas);
    }
    // The title buttons are 24 wide and 40 apart, so from 632 the last covers the columns 752 to
    // 775 of 800.
    for (int i = 0; i < 4; ++i) {
      places.emplace_back(QRect(layout.firstTitleButton + 40 * i, 6, 24, 20), kTitleStrip);
    }
    for (const int scale : {1, 2}) {
      QImage image;
      // Without a decoded image the pixel reads below would have nothing to read from, so the test
      // ends here.
      ASSERT_TRUE(image.loadFromData(own.LoadOwnPicture(layout.background, scale), "PNG"));
      image = image.convertToFormat(QImage::Format_RGB32);
      for (const auto& [place, colour] : places) {
        // Scales position and size, not the corners: a right edge at column 108 becomes 217 at
        // scale 2, while doubling it would give 216 and miss a column.
        const QRect area(place.topLeft() * scale, place.size() * scale);
        int others = 0;
        for (int y = area.top(); y <= area.bottom(); ++y) {
          // The comparison adds 1 for each pixel of another colour, so the sum must stay 0.
          for (int x = area.left(); x <= area.right(); ++x) others += image.pixel(x, y) != colour;
        }
        EXPECT_EQ(others, 0) << layout.background << " at " << scale << "x, place " << place.x()
                             << "," << place.y();
      }
    }
  }
}

TEST(Pictures, WordsAreInTheModulesLanguageAndPicturesWithoutWordsAreShared) {
  const auto load = [](const char* name) {
    return ResourceModule::Load(QString::fromStdString((test::BinDir() / name).string()));
  };
  const auto english = load("LangEng.rcc");
  ASSERT_NE(english, nullptr);
  for (const char* name : test::kModuleFileNames) {
    // The English module would be equal to itself and fail the check for different pictures.
    if (std::string(name) == "LangEng.rcc") continue;
    const auto module = load(name);
    ASSERT_NE(module, nullptr) << name;
    // These pictures contain words, so their bytes must differ from the English ones. A missing
    // picture would differ too; the first test of this file rules that out.
    for (const int id : {pid::kSaveText.normal, pid::kSaveText.disabled, pid::kPreviewNormal}) {
      for (const int scale : {1, 2}) {
        EXPECT_NE(module->Picture(id, scale), english->Picture(id, scale))
            << name << " " << id << " at " << scale << "x";
      }
    }
    // Samples of pictures without words, which must be the same bytes in each module.
    for (const int id : {pid::kRotateLeft.normal, pid::kExit.pressed, pid::kCredit}) {
      EXPECT_EQ(module->Picture(id), english->Picture(id)) << name << " " << id;
    }
  }
}

} // namespace
} // namespace tessavo
