// SPDX-License-Identifier: GPL-3.0-or-later
#include "scan/CScanner_FreeImage.h"

#include "tests/scan/ScanFixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>

#include <sys/resource.h>
#include <unistd.h>
#include <sys/stat.h>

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
    rows.push_back(TopRow(page::BitmapOf(scanner.Page()), static_cast<unsigned>(y)));
  return rows;
}

// The pixel at column x, row y (from the top) of the page, as its bytes.
std::vector<std::uint8_t> Pixel(const CScanner_FreeImage& scanner, int x, int y) {
  const int size = scanner.BitsPerPixel() / 8;
  const auto row = TopRow(page::BitmapOf(scanner.Page()), static_cast<unsigned>(y));
  return {row.begin() + x * size, row.begin() + (x + 1) * size};
}

class PageOperationsTest : public ScanFixture {
protected:
  // A scanned page of `picture` from a scanner with the given firmware.
  void Scan(const scansim::ScanPicture& picture, const char* firmware = kNewerFirmware,
            bool colour = true) {
    // The scanner has to exist before the controller is made, and the scan must be running on the
    // device before the controller starts fetching.
    auto& device = AddScanner(firmware);
    MakeController();
    ASSERT_TRUE(colour ? controller->SetColorMode() : controller->SetGrayMode());
    scansim::ScanOptions options;
    options.linesPerBlock = 500;
    device.StartScan(picture, options);
    ASSERT_TRUE(controller->StartScan());
    RunPoll();
    ASSERT_TRUE(controller->Done());
    // Drops the notices of the scan itself, so a test counts just those of its own actions.
    page.changes = 0;
  }

  // Writes `image` (released here) as a file of `format` and returns its path.
  std::string Write(FIBITMAP* image, FREE_IMAGE_FORMAT format, const std::string& name,
                    int flags = 0) {
    // The format comes from the argument, not from the name. The image is freed even if saving
    // fails, so callers must not use it afterwards.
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
  EXPECT_EQ(controller->Bits(), FreeImage_GetBits(page::BitmapOf(controller->Page())));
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
  EXPECT_EQ(TopRow(page::BitmapOf(controller->Page()), 0), original[3]);
  controller->FlipPage();
  EXPECT_EQ(Rows(*controller), original);
  controller->MirrorPage();
  auto mirrored = original[0];
  std::reverse(mirrored.begin(), mirrored.begin() + 6);
  EXPECT_EQ(TopRow(page::BitmapOf(controller->Page()), 0), mirrored);
  controller->MirrorPage();
  EXPECT_EQ(Rows(*controller), original);
  EXPECT_EQ(controller->Width(), 6);
  EXPECT_EQ(controller->PageWidth(), 6);
  EXPECT_EQ(page.changes, 4);
}

// Right and bottom are exclusive: 110 - 10 = 100 columns and 70 - 20 = 50 rows.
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

// The scan keeps its 3000 lines until the first edit, which doubles them to 6000 and then turns
// the page. Both scales go back to 1, and without that the second turn would stretch the page
// again.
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

// The turns, flip, mirror and both saves each send a notice even with no page, six in all, while a
// trim sends none. A failed save must not create a file.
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
    EXPECT_EQ(TopRow(saved.get(), y), TopRow(page::BitmapOf(controller->Page()), y));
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
    // Starts each round with known content, so finding a BMP afterwards proves that the save wrote
    // it.
    WriteFile(path, "old");
    fs::permissions(path, mode);
    ASSERT_TRUE(controller->SaveBmp(path.string()));
    EXPECT_EQ(fs::status(path).permissions(), mode);
    EXPECT_EQ(FreeImage_GetFileType(path.c_str(), 0), FIF_BMP);
  }

  WriteFile(path, "old");
  rlimit limit{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &limit), 0);
  // Just the soft limit is lowered; keeping the hard one lets the process raise it again
  // afterwards. The page has 200 x 150 x 3 = 90000 pixel bytes, far beyond 4096.
  const rlimit small{4096, limit.rlim_max};
  // The default action of this signal ends the process, so it must be ignored before the limit is
  // lowered.
  const auto previous = std::signal(SIGXFSZ, SIG_IGN); // a write beyond it fails with EFBIG
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  // The results are stored and checked after the limit is restored, since the limit applies to any
  // file the test process writes, its own output included.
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

// The value fills raw bytes, not pixels: at 4 bits 0x33 gives two pixels of index 3, and at 1 bit
// 0xFF gives eight of index 1. The caller owns the image.
FIBITMAP* Filled(int width, int height, int bpp, std::uint8_t value) {
  FIBITMAP* image = FreeImage_Allocate(width, height, bpp);
  for (int y = 0; y < height; ++y)
    std::memset(FreeImage_GetScanLine(image, y), value, FreeImage_GetLine(image));
  return image;
}

// Changes the palette in place and returns the same image, so ownership passes straight through to
// the caller.
FIBITMAP* WithPalette(FIBITMAP* image, const std::function<RGBQUAD(unsigned)>& entry) {
  RGBQUAD* palette = FreeImage_GetPalette(image);
  for (unsigned i = 0; i < FreeImage_GetColorsUsed(image); ++i) palette[i] = entry(i);
  return image;
}

RGBQUAD BlackWhite(unsigned i) {
  return i == 0 ? RGBQUAD{0, 0, 0, 0} : RGBQUAD{255, 255, 255, 0};
}

// The bytes are blue, green, red, so entry 0 is a strong blue. Being no grey, it forces a colour
// page.
RGBQUAD BlueThenWhite(unsigned i) {
  return i == 0 ? RGBQUAD{200, 10, 20, 0} : RGBQUAD{255, 255, 255, 0};
}

// Steps of 17 spread 16 entries over 0 to 255; index 3 becomes 51, the value expected of the
// loaded page.
RGBQUAD SixteenGreys(unsigned i) {
  const auto value = static_cast<BYTE>(i * 17);
  return RGBQUAD{value, value, value, 0};
}

// 16-bit samples rising by 1000 per column, so the first pixel is 0 at any depth.
FIBITMAP* Grey16() {
  FIBITMAP* image = FreeImage_AllocateT(FIT_UINT16, 5, 3);
  for (int y = 0; y < 3; ++y) {
    auto* line = reinterpret_cast<std::uint16_t*>(FreeImage_GetScanLine(image, y));
    for (int x = 0; x < 5; ++x) line[x] = static_cast<std::uint16_t>(x * 1000);
  }
  return image;
}

// The 24-bit source is freed here; the converted copy goes to the caller.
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
    EXPECT_EQ(FreeImage_GetBPP(page::BitmapOf(controller->Page())), static_cast<unsigned>(c.bitsPerPixel));
    if (c.bitsPerPixel == 8) {
      EXPECT_EQ(FreeImage_GetColorType(page::BitmapOf(controller->Page())), FIC_MINISBLACK) << c.file;
    }
    EXPECT_EQ(Pixel(*controller, 0, 0), c.topLeft) << c.file;
    EXPECT_EQ(controller->Width(), 5) << c.file;
    EXPECT_EQ(controller->Height(), 3) << c.file;
    EXPECT_EQ(controller->PageWidth(), 5) << c.file;
    EXPECT_EQ(controller->LengthHint(), 3) << c.file;
    EXPECT_EQ(controller->Bits(), FreeImage_GetBits(page::BitmapOf(controller->Page())));
    EXPECT_EQ(page.changes, 1) << c.file;
    EXPECT_TRUE(controller->Done()) << c.file;
  }
}

// Inserts an EXIF segment that records `dpi` right after a JPEG's start marker.
std::string WithExifResolution(const std::string& jpeg, std::uint32_t dpi) {
  // A little-endian TIFF header whose directory starts at offset 8 and has two entries. The length
  // is given because the text contains zero bytes.
  std::string tiff("II*\0\x08\0\0\0\x02\0", 10);
  const auto put = [&tiff](std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) tiff.push_back(static_cast<char>(value >> (8 * i)));
  };
  // Two 12-byte entries, horizontal and vertical resolution: type 5 (rational), one value, and
  // where it lies. The values follow the directory, at 8 + 2 + 24 + 4 = 38 and, 8 bytes on, 46.
  for (std::uint32_t tag : {0x011Au, 0x011Bu}) {
    put(tag, 2);
    put(5, 2);
    put(1, 4);
    put(8 + 2 + 2 * 12 + 4 + (tag - 0x011A) * 8, 4);
  }
  // No further directory follows.
  put(0, 4);
  // Each rational is two words, dpi over 1.
  for (int axis = 0; axis < 2; ++axis) {
    put(dpi, 4);
    put(1, 4);
  }
  const std::string payload = std::string("Exif\0\0", 6) + tiff;
  // The segment length is big-endian and counts its own two bytes: 6 + 54 bytes of payload give
  // 62, written 00 3E.
  std::string segment = "\xFF\xE1";
  segment.push_back(static_cast<char>((payload.size() + 2) >> 8));
  segment.push_back(static_cast<char>((payload.size() + 2) & 0xFF));
  // The first two bytes are the start marker; the segment goes between it and the rest.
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
    EXPECT_EQ(FreeImage_GetDotsPerMeterX(page::BitmapOf(controller->Page())), c.dotsPerMetre) << c.path;
    EXPECT_EQ(FreeImage_GetDotsPerMeterY(page::BitmapOf(controller->Page())), c.dotsPerMetre) << c.path;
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
  EXPECT_EQ(page::BitmapOf(controller->Page()), nullptr);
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
  // BMP rows are padded to 4 bytes: width 2 takes 4, width 30001 takes 30004.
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
  // A grey palette: equal blue, green and red in the low three bytes, with the fourth byte 0.
  for (std::uint32_t i = 0; i < 256; ++i) put(i | i << 8 | i << 16, 4);
  // With no rows the file ends after 54 + 1024 = 1078 bytes, however large the size in its header.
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
    EXPECT_EQ(page::BitmapOf(controller->Page()), nullptr);
    const std::string size =
        std::to_string(std::abs(c.width)) + " x " + std::to_string(c.height) + " pixels";
    EXPECT_EQ(traces.Count("LoadPicture: " + path + " is " + size +
                           ", more than a page can be\r\n"),
              1u);
  }
}

// Little- and big-endian fields for hand-made headers.
std::string Le(std::uint32_t value, int bytes) {
  std::string out;
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>(value >> (8 * i)));
  return out;
}

std::string Be(std::uint32_t value, int bytes) {
  std::string out;
  for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<char>(value >> (8 * i)));
  return out;
}

std::string PngChunk(const std::string& kind, const std::string& data) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (const char byte : kind + data) {
    crc ^= static_cast<std::uint8_t>(byte);
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return Be(static_cast<std::uint32_t>(data.size()), 4) + kind + data + Be(~crc, 4);
}

// Headers of a few dozen bytes that promise a picture larger than a page, each of a type whose
// decoder would first allocate all it promises. 10000 x 10000 is within the sides' bound and
// beyond the pixels'; the HDR picture's 7000 x 7000 has pixels few enough, but decoded as
// floating point they take more than half a gigabyte.
TEST_F(PageOperationsTest, HeadersPromisingMoreThanAPageAreRefusedInEveryFormat) {
  const std::uint32_t side = 10000;
  const std::string tga =
      Le(0, 2) + Le(2, 1) + std::string(9, '\0') + Le(side, 2) + Le(side, 2) + Le(24, 1) + Le(0, 1);
  const std::string psd = "8BPS" + Be(1, 2) + std::string(6, '\0') + Be(3, 2) + Be(side, 4) +
                          Be(side, 4) + Be(8, 2) + Be(3, 2) + std::string(12, '\0') + Be(0, 2);
  const std::string png =
      std::string("\x89PNG\r\n\x1A\n", 8) +
      PngChunk("IHDR", Be(side, 4) + Be(side, 4) + std::string("\x01\0\0\0\0", 5)) +
      PngChunk("IDAT", std::string("\x78\x9C\x03\0\0\0\0\x01", 8)) + PngChunk("IEND", "");
  const std::string gif = "GIF89a" + Le(side, 2) + Le(side, 2) + std::string("\x80\0\0", 3) +
                          std::string("\0\0\0\xFF\xFF\xFF", 6) + "\x2C" + Le(0, 4) + Le(side, 2) +
                          Le(side, 2) + std::string("\0\x02\x02\x44\x01\0\x3B", 7);
  const std::string j2k = Be(0xFF4FFF51, 4) + Be(41, 2) + Be(0, 2) + Be(side, 4) + Be(side, 4) +
                          Be(0, 4) + Be(0, 4) + Be(side, 4) + Be(side, 4) + Be(0, 4) + Be(0, 4) +
                          Be(1, 2) + std::string("\x07\x01\x01", 3) +
                          std::string("\xFF\x52\0\x0C\0\0\0\x01\0\x05\x04\x04\0\0\xFF\xD9", 16);
  std::string sgi = Be(474, 2) + Le(0, 1) + Le(1, 1) + Be(3, 2) + Be(side, 2) + Be(side, 2) +
                    Be(3, 2) + Be(0, 4) + Be(255, 4);
  sgi.resize(512, '\0');
  const struct {
    const char* file;
    std::string bytes;
    std::uint32_t width, height;
  } cases[] = {
      {"huge.ppm", "P6\n10000 10000\n255\n", side, side},
      {"huge.bmp", GreyBmp(side, side, 0), side, side},
      {"huge.tga", tga, side, side},
      {"huge.psd", psd, side, side},
      {"huge.hdr", "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y 7000 +X 7000\n", 7000, 7000},
      {"huge.png", png, side, side},
      {"huge.gif", gif, side, side},
      {"huge.j2k", j2k, side, side},
      {"huge.sgi", sgi, side, side},
  };
  Scan(PatternPicture(4, 4));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string path = (dir / c.file).string();
    WriteFile(path, c.bytes);
    traces.Clear();
    EXPECT_FALSE(controller->LoadPicture(path));
    EXPECT_EQ(page::BitmapOf(controller->Page()), nullptr);
    const std::string size = std::to_string(c.width) + " x " + std::to_string(c.height) + " pixels";
    EXPECT_EQ(controller->LoadFailure().rfind("it is " + size + ", more than a page can be", 0), 0u)
        << controller->LoadFailure();
    EXPECT_EQ(
        traces.Count("LoadPicture: " + path + " is " + size + ", more than a page can be\r\n"), 1u);
  }
  // A type whose size cannot be read before it is decoded is not opened at all.
  const std::string xbm = (dir / "small.xbm").string();
  WriteFile(xbm, "#define a_width 8\n#define a_height 2\nstatic char a_bits[] = {0x00, 0xFF};\n");
  EXPECT_FALSE(controller->LoadPicture(xbm));
  EXPECT_THAT(controller->LoadFailure(),
              ::testing::HasSubstr("pictures of type XBM are not opened"));
}

// A file that stops before its pixel data does: refused in every type, also those whose
// decoders hand back the missing rows as blank; the whole file still reads. (A PSD is read as a
// BMP is, but FreeImage's PSD reader leaks at every load, which the sanitizer build reports.)
TEST_F(PageOperationsTest, PicturesCutShortAreRefused) {
  const struct {
    const char* file;
    FREE_IMAGE_FORMAT format;
    int bitsPerPixel;
    int flags;
  } cases[] = {
      {"page.bmp", FIF_BMP, 24, 0},
      {"page.ppm", FIF_PPMRAW, 24, 0},
      {"page.pgm", FIF_PGMRAW, 8, 0},
      {"page.tga", FIF_TARGA, 24, 0},
      {"rle.tga", FIF_TARGA, 24, TARGA_SAVE_RLE},
      {"page.jpg", FIF_JPEG, 24, 0},
      {"page.png", FIF_PNG, 24, 0},
      {"page.tif", FIF_TIFF, 24, 0},
      {"page.gif", FIF_GIF, 8, 0},
  };
  MakeController();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    FIBITMAP* picture = FreeImage_Allocate(300, 200, c.bitsPerPixel);
    BYTE* bits = FreeImage_GetBits(picture);
    for (unsigned i = 0; i < FreeImage_GetPitch(picture) * 200; ++i)
      bits[i] = static_cast<BYTE>((i * 7) ^ (i >> 5));
    if (c.bitsPerPixel == 8) {
      RGBQUAD* palette = FreeImage_GetPalette(picture);
      for (int i = 0; i < 256; ++i)
        palette[i] = {static_cast<BYTE>(i), static_cast<BYTE>(255 - i), static_cast<BYTE>(i), 0};
    }
    const std::string path = Write(picture, c.format, c.file, c.flags);
    EXPECT_TRUE(controller->LoadPicture(path)) << controller->LoadFailure();
    const std::string whole = ReadFile(path);
    for (const std::size_t kept : {whole.size() / 3, whole.size() * 9 / 10}) {
      WriteFile(path, whole.substr(0, kept));
      EXPECT_FALSE(controller->LoadPicture(path)) << kept << " bytes";
      EXPECT_EQ(page::BitmapOf(controller->Page()), nullptr);
    }
  }
  // The PPM of a header and nothing more, the smallest such file.
  const std::string empty = (dir / "empty.ppm").string();
  WriteFile(empty, "P6\n100 100\n255\n");
  EXPECT_FALSE(controller->LoadPicture(empty));
  EXPECT_EQ(controller->LoadFailure(),
            "its picture data is missing or cut short (the file is incomplete)");
}

// Only a regular file is read: a pipe would block the reader for ever and a device would be
// read without end. A link to a picture is followed.
TEST_F(PageOperationsTest, OnlyRegularFilesAreRead) {
  MakeController();
  const std::string picture = Write(Filled(40, 30, 24, 0x80), FIF_BMP, "page.bmp");
  const std::string fifo = (dir / "fifo.bmp").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string link = (dir / "link.bmp").string();
  std::filesystem::create_symlink(picture, link);
  const std::string loop = (dir / "loop.bmp").string();
  std::filesystem::create_symlink(loop, loop);
  using page::LoadFailure;
  const struct {
    std::string path;
    const char* failure;
    LoadFailure kind;
  } cases[] = {
      {fifo, "it is not a regular file (a pipe, a device or a socket)",
       LoadFailure::NotARegularFile},
      {"/dev/zero", "it is not a regular file (a pipe, a device or a socket)",
       LoadFailure::NotARegularFile},
      {dir.Path().string(), "it is a folder", LoadFailure::Folder},
      {(dir / "missing.bmp").string(), "the file does not exist", LoadFailure::Missing},
      {loop, "its symbolic links lead round in a loop", LoadFailure::LinkLoop},
      {(dir / "missing.bmp" / "page.bmp").string(), "the file does not exist",
       LoadFailure::Missing},
      {(picture + "/page.bmp"), "the file does not exist", LoadFailure::PathNotAFolder},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(controller->LoadPicture(c.path)) << c.path;
    EXPECT_EQ(controller->LoadFailure(), c.failure);
    EXPECT_EQ(controller->LoadFailureKind(), c.kind) << c.path;
  }
  EXPECT_TRUE(controller->LoadPicture(link));
  EXPECT_EQ(controller->LoadFailureKind(), LoadFailure::None);
  EXPECT_TRUE(controller->LoadPicture(link));
  EXPECT_EQ(controller->Width(), 40);
}

// Each picture of a multi-page file is a page to be had by its number, checked on its own: a
// page beyond the bounds is refused while the others load.
TEST_F(PageOperationsTest, PagesOfAMultiPageFileLoadOneByOne) {
  MakeController();
  const std::string path = (dir / "pages.tif").string();
  FIMULTIBITMAP* file = FreeImage_OpenMultiBitmap(FIF_TIFF, path.c_str(), TRUE, FALSE);
  ASSERT_NE(file, nullptr);
  for (FIBITMAP* picture :
       {Filled(40, 30, 24, 0x80), Filled(10000, 10000, 1, 0), Filled(50, 60, 8, 7)}) {
    FreeImage_AppendPage(file, picture);
    FreeImage_Unload(picture);
  }
  ASSERT_TRUE(FreeImage_CloseMultiBitmap(file, 0));
  EXPECT_EQ(controller->PictureFilePages(path), 3);
  ASSERT_TRUE(controller->LoadPicture(path));
  EXPECT_EQ(controller->PicturePages(), 3);
  EXPECT_EQ(controller->Width(), 40);
  EXPECT_FALSE(controller->LoadPicture(path, 1));
  EXPECT_EQ(controller->LoadFailure().rfind("it is 10000 x 10000 pixels, more than a page", 0), 0u);
  ASSERT_TRUE(controller->LoadPicture(path, 2));
  EXPECT_EQ(controller->Width(), 50);
  EXPECT_EQ(controller->Height(), 60);
  EXPECT_FALSE(controller->LoadPicture(path, 3));
  EXPECT_EQ(controller->LoadFailure(), "it holds no page 4");
  const std::string single = Write(Filled(40, 30, 24, 0x80), FIF_PNG, "one.png");
  EXPECT_EQ(controller->PictureFilePages(single), 1);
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
    EXPECT_EQ(page::BitmapOf(controller->Page()), nullptr);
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
  // One tick fetches the first block of 4 lines out of 40, so the scan is still under way when the
  // picture is loaded.
  timer->Fire();
  ASSERT_EQ(controller->YScale(), 2.0f);
  const std::string path = Write(Filled(9, 7, 24, 50), FIF_PNG, "loaded.png");
  ASSERT_TRUE(controller->LoadPicture(path));
  // Had the older scanner's factor of 2 stayed pending, the first edit would stretch the loaded
  // picture.
  EXPECT_EQ(controller->YScale(), 1.0f);
  // From here on a single request would mean that the controller still polls the scanner, whose
  // next block would overwrite the loaded picture.
  device.ClearRequests();
  for (int i = 0; i < 5; ++i) timer->Fire();
  EXPECT_THAT(device.RequestNames(), IsEmpty());
  EXPECT_EQ(controller->Width(), 9);
  EXPECT_EQ(controller->Height(), 7);
}

} // namespace
} // namespace tessavo::test
