// SPDX-License-Identifier: GPL-3.0-or-later
#include "EngineTestSupport.h"

#include "ocr/engine/CKOVASetup.h"
#include "ocr/output/CDocumentOutput.h"
#include "ocr/output/OutputParameters.h"
#include "tests/support/PageRenderer.h"

namespace tessavo::test {
namespace {

using KOVA::CKOVAError;
using Kind = KOVA::CKOVAError::Kind;
using ::testing::HasSubstr;

// Runs the action and expects a CKOVAError of this kind whose message contains the text. A missing
// exception is recorded without ending the test, so the checks after it still run. Only CKOVAError
// is caught; another exception type leaves the helper and fails the whole test.
template <class Action> void ExpectFailure(Action action, Kind kind, const std::string& text) {
  try {
    action();
    ADD_FAILURE() << "no exception; expected one saying: " << text;
  } catch (const CKOVAError& error) {
    EXPECT_EQ(error.GetKind(), kind) << error.what();
    EXPECT_THAT(error.what(), HasSubstr(text));
  }
}

TEST(Handles, BuiltFromNothingAreEmptyAndSayWhichWhenUsed) {
  KOVA::CKOVA engine;
  KOVA::CImage image;
  KOVA::CPage page;
  KOVA::COcrContext context;
  KOVA::CPageRecognition recognition;
  KOVA::CDeskew deskew;
  EXPECT_TRUE(engine.IsEmpty() && image.IsEmpty() && page.IsEmpty() && context.IsEmpty() &&
              recognition.IsEmpty() && deskew.IsEmpty());

  // These three calls pass the empty engine as an argument, so the message names the engine; the
  // calls after them use an empty object itself and name that object.
  ExpectFailure([&] { KOVA::CPage::Create(engine); }, Kind::EmptyHandle,
                "the engine handle is empty");
  ExpectFailure([&] { KOVA::CImage::Create(engine, "x.bmp", 0); }, Kind::EmptyHandle,
                "the engine handle is empty");
  ExpectFailure([&] { KOVA::DOCUMENT_OUTPUT::CDocumentOutput::Create(engine); }, Kind::EmptyHandle,
                "the engine handle is empty");
  ExpectFailure([&] { image.GetResolution(); }, Kind::EmptyHandle, "the picture handle is empty");
  ExpectFailure([&] { page.GetLayout(); }, Kind::EmptyHandle, "the page handle is empty");
  ExpectFailure([&] { recognition.SetOrientationDetection(1, 1); }, Kind::EmptyHandle,
                "the page recognition handle is empty");
  ExpectFailure([&] { context.GetModels(); }, Kind::EmptyHandle,
                "the recognition context handle is empty");

  // From here the engine, page and recognition are real while the context stays empty, so each
  // failure below comes from the next thing still missing.
  engine = KOVA::CKOVA::Create();
  page = KOVA::CPage::Create(engine);
  recognition = KOVA::CPageRecognition::Create(engine);
  ExpectFailure([&] { recognition.SetContext(context); }, Kind::EmptyHandle,
                "the recognition context handle is empty");
  // The refused SetContext left nothing behind, so recognition still stops for want of a context.
  ExpectFailure([&] { recognition.RecognizePage(page, 0, std::nullopt, 1); }, Kind::EmptyHandle,
                "has no recognition context");
  // With a context set, the check moves on to the page, and the kind changes from EmptyHandle to
  // InvalidArgument: the page handle is real but has no picture.
  recognition.SetContext(KOVA::COcrContext::Create(Codes({0}), 0, 2, 0, 0));
  ExpectFailure([&] { recognition.RecognizePage(page, 0, std::nullopt, 1); }, Kind::InvalidArgument,
                "the page holds no picture");
  ExpectFailure([&] { KOVA::CDeskew::Create(engine).Deskew(page); }, Kind::InvalidArgument,
                "the page holds no picture");
  // Both recognition attempts above failed, so the page still has no layout to give.
  ExpectFailure([&] { page.GetLayout(); }, Kind::InvalidArgument, "has not been recognised");
}

TEST(Handles, CopiesShareWhatTheyHandle) {
  TempDir dir;
  PageSpec spec;
  spec.lines = {"x"};
  // Differs from the 300 set later, so the first check can only pass with the value stored in the
  // file.
  spec.storedResolution = 72;
  RenderPage(spec, dir / "page.bmp");
  const KOVA::CKOVA engine = KOVA::CKOVA::Create();
  const KOVA::CImage image = KOVA::CImage::Create(engine, dir / "page.bmp", 0);
  KOVA::CImage copy = image;
  EXPECT_EQ(image.GetResolution(), 72U);
  // Set through the copy and read through the const original: 72 becomes 300 for both because they
  // stand for one picture.
  copy.SetResolution(300);
  EXPECT_EQ(image.GetResolution(), 300U);
  ExpectFailure([&] { copy.SetResolution(0); }, Kind::InvalidArgument, "outside 1 to 9600");
}

// One row of the table: how to prepare the file, which page to ask for, and the end of the message
// expected.
struct BadPicture {
  const char* name;
  std::function<void(const std::filesystem::path&)> make; // makes the file, or not
  // Counted from 0, while messages count from 1: asking for index 1 is reported as page 2.
  unsigned pageIndex;
  const char* reason;
};

class UnreadablePicture : public ::testing::TestWithParam<BadPicture> {};

TEST_P(UnreadablePicture, IsRefusedWithTheReason) {
  TempDir dir;
  // The name ends in .bmp for every row, even where the bytes are a PNG, so the reason has to come
  // from the content.
  const std::filesystem::path path = dir / "picture.bmp";
  GetParam().make(path);
  const KOVA::CKOVA engine = KOVA::CKOVA::Create();
  ExpectFailure([&] { KOVA::CImage::Create(engine, path, GetParam().pageIndex); },
                Kind::UnreadablePicture,
                "cannot read the picture '" + path.string() + "': " + GetParam().reason);
}

// A real picture file, then spoilt by `spoil`.
std::function<void(const std::filesystem::path&)> Spoilt(std::function<void(std::string&)> spoil) {
  // The change is captured by value because the returned function runs later, inside the test,
  // when this function's parameter is gone.
  return [spoil](const std::filesystem::path& path) {
    // The good picture gets a name of its own, picture.bmp.png, and only the spoilt bytes go to
    // the path under test.
    const std::filesystem::path good = path.string() + ".png";
    RenderLines(good, {"a few words"});
    std::string bytes = ReadFile(good);
    spoil(bytes);
    WriteFile(path, bytes);
  };
}

// A real BMP file whose header then claims `width` x `height` pixels.
std::function<void(const std::filesystem::path&)> SpoiltBmp(std::int32_t width,
                                                            std::int32_t height) {
  return [=](const std::filesystem::path& path) {
    const std::filesystem::path good = path.string() + ".bmp";
    RenderLines(good, {"a few words"});
    std::string bytes = ReadFile(good);
    // A BMP header keeps the width at byte 18 and the height at byte 22, four bytes each, lowest
    // first: 100000 is 0x000186A0 and is written A0 86 01 00. The unsigned cast keeps the two's
    // complement pattern of a negative height, so -40000 becomes C0 63 FF FF, and the minus sign
    // marks rows stored top first.
    for (int n = 0; n < 4; ++n) {
      bytes[static_cast<size_t>(18 + n)] =
          static_cast<char>(static_cast<std::uint32_t>(width) >> (8 * n));
      bytes[static_cast<size_t>(22 + n)] =
          static_cast<char>(static_cast<std::uint32_t>(height) >> (8 * n));
    }
    WriteFile(path, bytes);
  };
}

INSTANTIATE_TEST_SUITE_P(
    Files, UnreadablePicture,
    ::testing::Values(
        BadPicture{"Missing", [](const auto&) {}, 0, "the file does not exist"},
        BadPicture{"Folder", [](const auto& path) { std::filesystem::create_directory(path); }, 0,
                   "it is not a file"},
        BadPicture{"Text", [](const auto& path) { WriteFile(path, "just some words"); }, 0,
                   "it is not a picture"},
        BadPicture{"Empty", [](const auto& path) { WriteFile(path, ""); }, 0,
                   "it is not a picture"},
        BadPicture{"Truncated", Spoilt([](std::string& png) { png.resize(png.size() / 2); }), 0,
                   "its picture data is damaged"},
        // The header claims 100000 x 100000 pixels: refused before anything is decoded.
        BadPicture{"Gigantic", Spoilt([](std::string& png) {
                     // Bytes 16 to 23 of a PNG hold width and height, highest byte first, and 00
                     // 01 86 A0 is 100000. The length 8 must be given, since the text begins with
                     // a zero byte and would otherwise count as empty.
                     png.replace(16, 8, "\0\x01\x86\xa0\0\x01\x86\xa0", 8);
                   }),
                   0, "its size 100000 x 100000 pixels is outside 1 to 32767 pixels a side"},
        // The same for a BMP, whose size is read from its header, also when stored top row first.
        BadPicture{"GiganticBmp", SpoiltBmp(100000, 100000), 0,
                   "its size 100000 x 100000 pixels is outside 1 to 32767 pixels a side"},
        BadPicture{"GiganticTopDownBmp", SpoiltBmp(40, -40000), 0,
                   "its size 40 x 40000 pixels is outside 1 to 32767 pixels a side"},
        BadPicture{"NoSecondPage", [](const auto& path) { RenderLines(path, {"one page"}); }, 1,
                   "it has no page 2 (it has 1)"}),
    [](const auto& param) { return std::string(param.param.name); });

TEST(Handles, DocumentParametersTakeTheValuesTheWritersSupport) {
  using namespace KOVA::DOCUMENT_OUTPUT;
  CRtfOutputParameters rtf = CRtfOutputParameters::Create(2);
  rtf.SetColumnMode(1);
  EXPECT_EQ(rtf.GetFormat(), DocumentFormat::Rtf);
  EXPECT_EQ(rtf.GetSettings().columnMode, 1);
  CXlsxOutputParameters xlsx = CXlsxOutputParameters::Create(1);
  xlsx.SetIgnoreAllTextOutsideTables(0);
  xlsx.SetCreateOneWorksheetPerTable(0);
  EXPECT_FALSE(xlsx.GetSettings().ignoreTextOutsideTables);
  CPdfLumoParameters lumo = CPdfLumoParameters::Create();
  // The second number is the quality factor, as the refused 9 below shows; it is the 3 read back
  // through the PDF parameters.
  lumo.SetCompressionParameters(0, 3);
  CPdfOutputParameters pdf = CPdfOutputParameters::Create(3, 0);
  pdf.SetLumoParameters(lumo);
  // Reading through the base class shows that the format and the settings made on the PDF class
  // are visible without knowing the concrete type.
  const COutputParameters& general = pdf;
  EXPECT_EQ(general.GetFormat(), DocumentFormat::Pdf);
  EXPECT_EQ(general.GetSettings().qualityFactor, 3);
  EXPECT_TRUE(general.GetSettings().hasPictureCompression);
  EXPECT_EQ(CTextOutputParameters::Create(1).GetSettings().textFormat, 1);
  EXPECT_EQ(CDocxOutputParameters::Create(2).GetFormat(), DocumentFormat::Docx);

  ExpectFailure([] { CTextOutputParameters::Create(7); }, Kind::InvalidArgument,
                "text format 7 is not supported");
  // Mode 1 was accepted on this same object above, so the refusal is about the value 2.
  ExpectFailure([&] { rtf.SetColumnMode(2); }, Kind::InvalidArgument, "column mode 2");
  ExpectFailure([&] { lumo.SetCompressionParameters(0, 9); }, Kind::InvalidArgument,
                "quality factor 9");
  // The argument is properly created, so the empty handle complained of is the default-built PDF
  // object itself.
  ExpectFailure([] { CPdfOutputParameters().SetLumoParameters(CPdfLumoParameters::Create()); },
                Kind::EmptyHandle, "the output parameters handle is empty");
}

} // namespace
} // namespace tessavo::test
