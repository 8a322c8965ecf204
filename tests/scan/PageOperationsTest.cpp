#include "scan/CScanner_FreeImage.h"

#include "tests/scan/ScanFixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>

#include <sys/resource.h>
#include <unistd.h>

namespace tessavo::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

struct Unload {
  void operator()(FIBITMAP* image) const { FreeImage_Unload(image); }
};
using Bitmap = std::unique_ptr<FIBITMAP, Unload>;

// A copy of the page's pixels, rows top-down.
std::vector<std::vector<std::uint8_t>> Rows(const CScanner_FreeImage& scanner) {
  std::vector<std::vector<std::uint8_t>> rows;
  for (int y = 0; y < scanner.Height(); ++y)
    rows.push_back(TopRow(scanner.Image(), static_cast<unsigned>(y)));
  return rows;
}

// The pixel at column x, row y (from the top) of the page, as its bytes.
std::vector<std::uint8_t> Pixel(const CScanner_FreeImage& scanner, int x, int y) {
  const int size = scanner.BitsPerPixel() / 8;
  const auto row = TopRow(scanner.Image(), static_cast<unsigned>(y));
  return {row.begin() + x * size, row.begin() + (x + 1) * size};
}

class PageOperationsTest : public ScanFixture {
protected:
  // A scanned page of `picture` from a scanner with the given firmware.
  void Scan(const scansim::ScanPicture& picture, const char* firmware = kNewerFirmware,
            bool colour = true) {
    auto& device = AddScanner(firmware);
    MakeController();
    ASSERT_TRUE(colour ? controller->SetColorMode() : controller->SetGrayMode());
    scansim::ScanOptions options;
    options.linesPerBlock = 500;
    device.StartScan(picture, options);
    ASSERT_TRUE(controller->StartScan());
    RunPoll();
    ASSERT_TRUE(controller->Done());
    page.changes = 0;
  }

  // Writes `image` (released here) as a file of `format` and returns its path.
  std::string Write(FIBITMAP* image, FREE_IMAGE_FORMAT format, const std::string& name,
                    int flags = 0) {
    const std::string path = (dir / name).string();
    EXPECT_TRUE(FreeImage_Save(format, image, path.c_str(), flags)) << name;
    FreeImage_Unload(image);
    return path;
  }

  TempDir dir;
};

TEST_F(PageOperationsTest, RotationsTurnThePageAndUndoEachOther) {
  Scan(PatternPicture(7, 5));
  const auto original = Rows(*controller);
  const auto bottomLeft = Pixel(*controller, 0, 4);
  controller->RotateRight();
  EXPECT_EQ(controller->Width(), 5);
  EXPECT_EQ(controller->Height(), 7);
  EXPECT_EQ(controller->PageWidth(), 5);
  EXPECT_EQ(controller->LengthHint(), 7);
  EXPECT_EQ(Pixel(*controller, 0, 0), bottomLeft); // clockwise
  EXPECT_EQ(controller->Bits(), FreeImage_GetBits(controller->Image()));
  controller->RotateLeft();
  EXPECT_EQ(Rows(*controller), original);
  for (int i = 0; i < 4; ++i) controller->RotateRight();
  EXPECT_EQ(Rows(*controller), original);
  EXPECT_EQ(page.changes, 6);
}

TEST_F(PageOperationsTest, FlipsAndMirrorsUndoThemselves) {
  Scan(PatternPicture(6, 4), kNewerFirmware, false);
  const auto original = Rows(*controller);
  controller->FlipPage();
  EXPECT_EQ(TopRow(controller->Image(), 0), original[3]);
  controller->FlipPage();
  EXPECT_EQ(Rows(*controller), original);
  controller->MirrorPage();
  auto mirrored = original[0];
  std::reverse(mirrored.begin(), mirrored.begin() + 6);
  EXPECT_EQ(TopRow(controller->Image(), 0), mirrored);
  controller->MirrorPage();
  EXPECT_EQ(Rows(*controller), original);
  EXPECT_EQ(controller->Width(), 6);
  EXPECT_EQ(controller->PageWidth(), 6);
  EXPECT_EQ(page.changes, 4);
}

TEST_F(PageOperationsTest, TrimKeepsTheRectangleFromItsTopLeft) {
  Scan(PatternPicture(300, 300));
  const auto corner = Pixel(*controller, 10, 20);
  controller->TrimPage(10, 20, 110, 70);
  EXPECT_EQ(controller->Width(), 100);
  EXPECT_EQ(controller->Height(), 50);
  EXPECT_EQ(controller->PageWidth(), 100);
  EXPECT_EQ(controller->LengthHint(), 50);
  EXPECT_EQ(Pixel(*controller, 0, 0), corner);
  EXPECT_EQ(page.changes, 1);
  // A rectangle beyond the page leaves none.
  controller->TrimPage(0, 0, 101, 10);
  EXPECT_EQ(controller->Bits(), nullptr);
  EXPECT_EQ(page.changes, 2);
}

TEST_F(PageOperationsTest, OlderScannersPageIsStretchedOnceAtTheFirstEdit) {
  Scan(PatternPicture(1000, 3000, 4), kOlderFirmware, false);
  EXPECT_EQ(controller->Height(), 3000);
  controller->RotateRight();
  EXPECT_EQ(controller->Width(), 6000);
  EXPECT_EQ(controller->Height(), 1000);
  EXPECT_EQ(controller->XScale(), 1.0f);
  EXPECT_EQ(controller->YScale(), 1.0f);
  controller->RotateRight();
  EXPECT_EQ(controller->Width(), 1000);
  EXPECT_EQ(controller->Height(), 6000);
  EXPECT_EQ(controller->BitsPerPixel(), 8);
}

TEST_F(PageOperationsTest, WithoutAPageOnlyTheOwnerIsTold) {
  MakeController();
  controller->RotateRight();
  controller->RotateLeft();
  controller->FlipPage();
  controller->MirrorPage();
  EXPECT_FALSE(controller->SaveBmp((dir / "none.bmp").string()));
  EXPECT_FALSE(controller->SaveJpg((dir / "none.jpg").string()));
  EXPECT_EQ(page.changes, 6);
  controller->TrimPage(0, 0, 1, 1);
  EXPECT_EQ(page.changes, 6);
  EXPECT_EQ(controller->Bits(), nullptr);
  EXPECT_TRUE(std::filesystem::is_empty(dir.Path()));
}

TEST_F(PageOperationsTest, SavedBmpHoldsThePagePixels) {
  Scan(PatternPicture(13, 9));
  const std::string path = (dir / "page.bmp").string();
  ASSERT_TRUE(controller->SaveBmp(path));
  EXPECT_EQ(page.changes, 1);
  Bitmap saved(FreeImage_Load(FIF_BMP, path.c_str(), 0));
  ASSERT_TRUE(saved);
  EXPECT_EQ(FreeImage_GetBPP(saved.get()), 24u);
  EXPECT_EQ(FreeImage_GetDotsPerMeterX(saved.get()), 11811u);
  for (unsigned y = 0; y < 9; ++y)
    EXPECT_EQ(TopRow(saved.get(), y), TopRow(controller->Image(), y));
  // Saving again replaces the file; a folder that does not exist gets nothing.
  ASSERT_TRUE(controller->SaveJpg(path));
  EXPECT_EQ(FreeImage_GetFileType(path.c_str(), 0), FIF_JPEG);
  EXPECT_FALSE(controller->SaveJpg((dir / "missing" / "page.jpg").string()));
  // Through a link, the file it names is replaced and the link kept.
  TempDir elsewhere;
  std::filesystem::create_symlink(elsewhere / "target.bmp", dir / "link.bmp");
  ASSERT_TRUE(controller->SaveBmp((dir / "link.bmp").string()));
  EXPECT_TRUE(std::filesystem::is_symlink(dir / "link.bmp"));
  EXPECT_EQ(FreeImage_GetFileType((elsewhere / "target.bmp").c_str(), 0), FIF_BMP);
  std::filesystem::remove(dir / "link.bmp");
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.Path()))
    names.push_back(entry.path().filename().string());
  EXPECT_THAT(names, ElementsAre("page.bmp"));
}

// /dev/stdout names whatever the standard output is, here a pipe: the picture goes into it.
TEST_F(PageOperationsTest, SavingToStandardOutputWritesIntoThePipe) {
  Scan(PatternPicture(13, 9));
  int pipeEnds[2];
  ASSERT_EQ(::pipe(pipeEnds), 0);
  const int standardOutput = ::dup(STDOUT_FILENO);
  ::dup2(pipeEnds[1], STDOUT_FILENO);
  ::close(pipeEnds[1]);
  const bool saved = controller->SaveBmp("/dev/stdout");
  ::dup2(standardOutput, STDOUT_FILENO);
  ::close(standardOutput);
  std::string written;
  char chunk[4096];
  ssize_t got = 0;
  while ((got = ::read(pipeEnds[0], chunk, sizeof chunk)) > 0)
    written.append(chunk, static_cast<std::size_t>(got));
  ::close(pipeEnds[0]);
  EXPECT_TRUE(saved);
  EXPECT_EQ(written.substr(0, 2), "BM");
  EXPECT_TRUE(std::filesystem::is_symlink("/dev/stdout"));
}

// Saving over a file keeps its permissions; a write that fails part-way (a full disk, here the
// process's file size limit) fails the save, leaves the old file as it was and no partial file.
TEST_F(PageOperationsTest, SavingKeepsPermissionsAndAFailedWriteLeavesTheOldFile) {
  namespace fs = std::filesystem;
  Scan(PatternPicture(200, 150));
  const fs::path path = dir / "page.bmp";
  // Modes no umask gives a new file, so only a kept mode matches.
  for (const auto mode : {fs::perms(0604), fs::perms(0700)}) {
    WriteFile(path, "old");
    fs::permissions(path, mode);
    ASSERT_TRUE(controller->SaveBmp(path.string()));
    EXPECT_EQ(fs::status(path).permissions(), mode);
    EXPECT_EQ(FreeImage_GetFileType(path.c_str(), 0), FIF_BMP);
  }

  WriteFile(path, "old");
  rlimit limit{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &limit), 0);
  const rlimit small{4096, limit.rlim_max};
  const auto previous = std::signal(SIGXFSZ, SIG_IGN); // a write beyond it fails with EFBIG
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  const bool bmp = controller->SaveBmp(path.string());
  const bool jpg = controller->SaveJpg(path.string());
  ::setrlimit(RLIMIT_FSIZE, &limit);
  std::signal(SIGXFSZ, previous);
  EXPECT_FALSE(bmp);
  EXPECT_FALSE(jpg);
  EXPECT_EQ(ReadFile(path), "old");
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir.Path()))
    names.push_back(entry.path().filename().string());
  EXPECT_THAT(names, ElementsAre("page.bmp"));
}

FIBITMAP* Filled(int width, int height, int bpp, std::uint8_t value) {
  FIBITMAP* image = FreeImage_Allocate(width, height, bpp);
  for (int y = 0; y < height; ++y)
    std::memset(FreeImage_GetScanLine(image, y), value, FreeImage_GetLine(image));
  return image;
}

FIBITMAP* WithPalette(FIBITMAP* image, const std::function<RGBQUAD(unsigned)>& entry) {
  RGBQUAD* palette = FreeImage_GetPalette(image);
  for (unsigned i = 0; i < FreeImage_GetColorsUsed(image); ++i) palette[i] = entry(i);
  return image;
}

RGBQUAD BlackWhite(unsigned i) {
  return i == 0 ? RGBQUAD{0, 0, 0, 0} : RGBQUAD{255, 255, 255, 0};
}

RGBQUAD BlueThenWhite(unsigned i) {
  return i == 0 ? RGBQUAD{200, 10, 20, 0} : RGBQUAD{255, 255, 255, 0};
}

RGBQUAD SixteenGreys(unsigned i) {
  const auto value = static_cast<BYTE>(i * 17);
  return RGBQUAD{value, value, value, 0};
}

FIBITMAP* Grey16() {
  FIBITMAP* image = FreeImage_AllocateT(FIT_UINT16, 5, 3);
  for (int y = 0; y < 3; ++y) {
    auto* line = reinterpret_cast<std::uint16_t*>(FreeImage_GetScanLine(image, y));
    for (int x = 0; x < 5; ++x) line[x] = static_cast<std::uint16_t>(x * 1000);
  }
  return image;
}

FIBITMAP* Rgb565() {
  const Bitmap white(Filled(5, 3, 24, 0xFF));
  return FreeImage_ConvertTo16Bits565(white.get());
}

TEST_F(PageOperationsTest, PicturesOfEveryDepthLoadAsGreyOrColour) {
  const struct {
    const char* file;
    FREE_IMAGE_FORMAT format;
    std::function<FIBITMAP*()> make;
    int bitsPerPixel;                  // of the page after loading
    std::vector<std::uint8_t> topLeft; // its first pixel
  } cases[] = {
      {"1-bit.png",
       FIF_PNG,
       [] { return WithPalette(Filled(5, 3, 1, 0), BlackWhite); },
       24,
       {0, 0, 0}},
      {"1-bit.tif",
       FIF_TIFF,
       [] { return WithPalette(Filled(5, 3, 1, 0xFF), BlackWhite); },
       24,
       {255, 255, 255}},
      {"grey.png", FIF_PNG, [] { return Filled(5, 3, 8, 77); }, 8, {77}},
      {"4-bit-grey.bmp",
       FIF_BMP,
       [] { return WithPalette(Filled(5, 3, 4, 0x33), SixteenGreys); },
       8,
       {51}},
      {"palette.gif",
       FIF_GIF,
       [] { return WithPalette(Filled(5, 3, 8, 0), BlueThenWhite); },
       24,
       {200, 10, 20}},
      {"565.bmp", FIF_BMP, Rgb565, 24, {255, 255, 255}},
      {"see-through.png", FIF_PNG, [] { return Filled(5, 3, 32, 0); }, 24, {255, 255, 255}},
      {"grey16.png", FIF_PNG, Grey16, 8, {0}},
  };
  MakeController();
  for (const auto& c : cases) {
    const std::string path = Write(c.make(), c.format, c.file);
    page.changes = 0;
    ASSERT_TRUE(controller->LoadPicture(path)) << c.file;
    EXPECT_EQ(controller->BitsPerPixel(), c.bitsPerPixel) << c.file;
    EXPECT_EQ(FreeImage_GetBPP(controller->Image()), static_cast<unsigned>(c.bitsPerPixel));
    if (c.bitsPerPixel == 8) {
      EXPECT_EQ(FreeImage_GetColorType(controller->Image()), FIC_MINISBLACK) << c.file;
    }
    EXPECT_EQ(Pixel(*controller, 0, 0), c.topLeft) << c.file;
    EXPECT_EQ(controller->Width(), 5) << c.file;
    EXPECT_EQ(controller->Height(), 3) << c.file;
    EXPECT_EQ(controller->PageWidth(), 5) << c.file;
    EXPECT_EQ(controller->LengthHint(), 3) << c.file;
    EXPECT_EQ(controller->Bits(), FreeImage_GetBits(controller->Image()));
    EXPECT_EQ(page.changes, 1) << c.file;
    EXPECT_TRUE(controller->Done()) << c.file;
  }
}

// Inserts an EXIF segment that records `dpi` right after a JPEG's start marker.
std::string WithExifResolution(const std::string& jpeg, std::uint32_t dpi) {
  std::string tiff("II*\0\x08\0\0\0\x02\0", 10);
  const auto put = [&tiff](std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) tiff.push_back(static_cast<char>(value >> (8 * i)));
  };
  for (std::uint32_t tag : {0x011Au, 0x011Bu}) {
    put(tag, 2);
    put(5, 2);
    put(1, 4);
    put(8 + 2 + 2 * 12 + 4 + (tag - 0x011A) * 8, 4);
  }
  put(0, 4);
  for (int axis = 0; axis < 2; ++axis) {
    put(dpi, 4);
    put(1, 4);
  }
  const std::string payload = std::string("Exif\0\0", 6) + tiff;
  std::string segment = "\xFF\xE1";
  segment.push_back(static_cast<char>((payload.size() + 2) >> 8));
  segment.push_back(static_cast<char>((payload.size() + 2) & 0xFF));
  return jpeg.substr(0, 2) + segment + payload + jpeg.substr(2);
}

TEST_F(PageOperationsTest, SeventyTwoDpiPicturesGetTheResolutionTheFileRecords) {
  MakeController();
  FIBITMAP* image = Filled(8, 8, 24, 128);
  FreeImage_SetDotsPerMeterX(image, 2835);
  FreeImage_SetDotsPerMeterY(image, 2835);
  const std::string plain = Write(image, FIF_JPEG, "plain.jpg");
  const std::string exif = (dir / "exif.jpg").string();
  WriteFile(exif, WithExifResolution(ReadFile(plain), 300));
  const std::string gif = Write(Filled(8, 8, 8, 3), FIF_GIF, "plain.gif");
  image = Filled(8, 8, 8, 3);
  FreeImage_SetDotsPerMeterX(image, 11811);
  FreeImage_SetDotsPerMeterY(image, 11811);
  const std::string sharp = Write(image, FIF_PNG, "sharp.png");

  const struct {
    std::string path;
    unsigned dotsPerMetre;
  } cases[] = {{exif, 11811}, {plain, 2835}, {gif, 2835}, {sharp, 11811}};
  for (const auto& c : cases) {
    ASSERT_TRUE(controller->LoadPicture(c.path)) << c.path;
    EXPECT_EQ(FreeImage_GetDotsPerMeterX(controller->Image()), c.dotsPerMetre) << c.path;
    EXPECT_EQ(FreeImage_GetDotsPerMeterY(controller->Image()), c.dotsPerMetre) << c.path;
  }
}

TEST_F(PageOperationsTest, UnreadableFileLeavesNoPage) {
  Scan(PatternPicture(4, 4));
  const std::string notes = (dir / "notes.png").string();
  WriteFile(notes, "not a picture");
  // A PNG whose signature is right and whose data is not: FreeImage says why, naming the type.
  const std::string broken = (dir / "broken.png").string();
  WriteFile(broken, std::string("\x89PNG\r\n\x1A\n", 8) + std::string(40, '\x7F'));
  traces.Clear();
  EXPECT_FALSE(controller->LoadPicture(notes));
  EXPECT_FALSE(controller->LoadPicture((dir / "missing.png").string()));
  EXPECT_EQ(controller->Bits(), nullptr);
  EXPECT_EQ(controller->Image(), nullptr);
  EXPECT_THAT(traces.Lines(), ElementsAre("FreeImage_ConvertFromRawBits Failed",
                                          "FreeImage_ConvertFromRawBits Failed"));
  traces.Clear();
  EXPECT_FALSE(controller->LoadPicture(broken));
  EXPECT_GE(traces.Count("Format PNG\r\n"), 1u);
  EXPECT_EQ(traces.Lines().back(), "FreeImage_ConvertFromRawBits Failed");
  EXPECT_EQ(page.changes, 0);
}

// An 8-bit grey BMP of `width` x `height` whose pixel rows stop after `rows` of them.
std::string GreyBmp(std::int32_t width, std::int32_t height, std::int32_t rows) {
  std::string bytes;
  const auto put = [&](std::uint32_t value, int count) {
    for (int i = 0; i < count; ++i) bytes.push_back(static_cast<char>(value >> (8 * i)));
  };
  const std::uint32_t pitch = (static_cast<std::uint32_t>(width) + 3) / 4 * 4;
  bytes += "BM";
  put(0, 4);        // file size (not read)
  put(0, 4);        // reserved
  put(54 + 1024, 4); // pixels start behind the palette
  put(40, 4);
  put(static_cast<std::uint32_t>(width), 4);
  put(static_cast<std::uint32_t>(height), 4);
  put(1, 2);  // planes
  put(8, 2);  // bits per pixel
  put(0, 4);  // no compression
  put(0, 4);  // image size (not read)
  put(11811, 4);
  put(11811, 4);
  put(0, 4);
  put(0, 4);
  for (std::uint32_t i = 0; i < 256; ++i) put(i | i << 8 | i << 16, 4);
  bytes += std::string(static_cast<std::size_t>(pitch) * static_cast<std::size_t>(rows), '\x80');
  return bytes;
}

// A few bytes may promise an enormous picture: the header is read first and such a picture is
// refused before its pixels are decoded; the page that was there is gone, as for any picture
// that cannot be read.
TEST_F(PageOperationsTest, PicturesLargerThanAPageAreRefusedBeforeDecoding) {
  const struct {
    std::int32_t width, height, rows;
    bool read;
  } cases[] = {
      {30000, 2, 2, true},    {30001, 2, 0, false},    {2, 30001, 0, false},
      {40000, 40000, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
    Scan(PatternPicture(4, 4));
    const std::string path = (dir / "big.bmp").string();
    WriteFile(path, GreyBmp(c.width, c.height, c.rows));
    traces.Clear();
    EXPECT_EQ(controller->LoadPicture(path), c.read);
    EXPECT_TRUE(FieldsMatchImage(*controller));
    if (c.read) {
      EXPECT_EQ(controller->Width(), c.width);
      EXPECT_EQ(controller->Height(), c.height);
      continue;
    }
    EXPECT_EQ(controller->Image(), nullptr);
    const std::string size =
        std::to_string(std::abs(c.width)) + " x " + std::to_string(c.height) + " pixels";
    EXPECT_EQ(traces.Count("LoadPicture: " + path + " is " + size +
                           ", more than a page can be\r\n"),
              1u);
  }
}

// Scales come from the scanner; one that would make an absurd page, or none, leaves no page
// instead of asking for it.
TEST_F(PageOperationsTest, ScaleOutOfRangeLeavesNoPage) {
  const struct {
    std::uint32_t xScale;
    std::uint32_t yScale;
  } cases[] = {{0x10000, 0}, {0xFFFFFFFFu, 0xFFFFFFFFu}, {0x8000, 0x100}};
  for (const auto& c : cases) {
    auto& device = AddScanner();
    MakeController();
    scansim::ScanOptions options;
    options.xScale = c.xScale;
    options.yScale = c.yScale;
    device.StartScan(PatternPicture(300, 100), options);
    controller->StartScan();
    RunPoll();
    ASSERT_NE(controller->Bits(), nullptr);
    traces.Clear();
    controller->FlipPage();
    EXPECT_EQ(controller->Bits(), nullptr) << c.yScale;
    EXPECT_EQ(controller->Image(), nullptr);
    EXPECT_EQ(controller->YScale(), 1.0f);
    EXPECT_THAT(traces.Lines(), ElementsAre(::testing::StartsWith("ApplyPendingScale: scale ")));
  }
}

TEST_F(PageOperationsTest, LoadedPictureStopsTheFetchingAndDropsThePendingScale) {
  auto& device = AddScanner(kOlderFirmware);
  MakeController();
  scansim::ScanOptions options;
  options.linesPerBlock = 4;
  device.StartScan(PatternPicture(6, 40), options);
  controller->StartScan();
  timer->Fire();
  ASSERT_EQ(controller->YScale(), 2.0f);
  const std::string path = Write(Filled(9, 7, 24, 50), FIF_PNG, "loaded.png");
  ASSERT_TRUE(controller->LoadPicture(path));
  EXPECT_EQ(controller->YScale(), 1.0f);
  device.ClearRequests();
  for (int i = 0; i < 5; ++i) timer->Fire();
  EXPECT_THAT(device.RequestNames(), IsEmpty());
  EXPECT_EQ(controller->Width(), 9);
  EXPECT_EQ(controller->Height(), 7);
}

} // namespace
} // namespace tessavo::test
