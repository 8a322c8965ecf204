// SPDX-License-Identifier: GPL-3.0-or-later
#include "ocr/engine/internal/Recognition.h"

#include "base/Trace.h"
#include "ocr/engine/CKOVAError.h"
#include "ocr/engine/internal/MissedWords.h"
#include "ocr/engine/internal/Models.h"
#include "ocr/engine/internal/Pictures.h"
#include "ocr/engine/internal/WordInk.h"
#include "ocr/engine/ParagraphShape.h"
#include "ocr/engine/TextStyle.h"

#include <omp.h>
#include <tesseract/ocrclass.h>
#include <tesseract/resultiterator.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <memory>
#include <string>

namespace KOVA::internal {
namespace {

// Below this margin Tesseract's orientation guess is no better than chance on short texts.
constexpr float kMinTurnConfidence = 1.5F;
// Characters orientation detection tries first, Tesseract's own number, and the margin from which
// the first answer stands.
constexpr int kQuickTurnCharacters = 20;
constexpr int kFullTurnCharacters = 50;
constexpr float kSureTurnConfidence = 5.0F;
// Tesseract goes over up to five times the characters it is told to try.
constexpr std::size_t kLookedAtPerCharacterToTry = 5;
// Regions of leftover ink recognised again on one page, top to bottom, at a few milliseconds
// each. Far more than a table's missed cells: a page with more is one whose layout analysis left
// out a drawing or a texture for good reason, and the rest is left aside.
constexpr size_t kMaxMissedRegions = 100;
// A first look at the page as it is shows it upright when it reads at least this many letters
// in lines that run across the page, at this confidence on average (weighted by letters), and no
// more than a tenth as many in lines that run up it. Upright print reads at 85 to 96, the same
// page upside down at 15 to 30: letters turned over are no letters the recogniser knows.
// Tesseract reads a page turned a quarter by itself, its lines running up the page.
constexpr double kMinUprightLetters = 20;
constexpr double kMinUprightConfidence = 70;
constexpr int kLineRunsAlong = 2; // its length at least twice its height

// Debian's Tesseract runs each step of its networks on four OpenMP threads whatever the machine
// has: on two busy cores the spinning threads make a page take several times longer, and
// OpenMP's dynamic adjustment asks the system for its load at every one of those thousands of
// steps, a fifth of a page's time. A recognition runs on one thread (this setting is the calling
// thread's own); pages are recognised side by side instead.
void RecogniseOnThisThreadOnly() {
  omp_set_dynamic(0);
  omp_set_max_active_levels(0);
}

// Letters of a word as the upright test counts them: code points of letters or ideographs, not
// digits, punctuation or symbols, which read much alike either way up ("0", "8", "69", "-").
size_t Letters(const std::string& text) {
  size_t letters = 0;
  for (size_t at = 0; at < text.size();) {
    const auto lead = static_cast<unsigned char>(text[at]);
    const size_t length = lead < 0x80 ? 1 : (lead & 0xE0) == 0xC0 ? 2 : (lead & 0xF0) == 0xE0 ? 3 : 4;
    char32_t c = length == 1 ? char32_t{lead} : char32_t{lead} & (char32_t{0x7F} >> length);
    for (size_t n = 1; n < length && at + n < text.size(); ++n)
      c = (c << 6) | (static_cast<unsigned char>(text[at + n]) & 0x3F);
    at += length;
    const bool latin = (c >= U'A' && c <= U'Z') || (c >= U'a' && c <= U'z');
    // Beyond ASCII: letters of every script, less the punctuation, symbols and forms blocks.
    const bool other = c >= 0xC0 && c != 0xD7 && c != 0xF7 && !(c >= 0x2000 && c <= 0x2BFF) &&
                       !(c >= 0x3000 && c <= 0x303F) && !(c >= 0xFE30 && c <= 0xFE4F) &&
                       !(c >= 0xFF00 && c <= 0xFF20) && !(c >= 0xFF3B && c <= 0xFF40) &&
                       !(c >= 0xFF5B && c <= 0xFF65) && !(c >= 0xFFE0);
    if (latin || other) ++letters;
  }
  return letters;
}

struct DeleteText {
  void operator()(char* text) const { delete[] text; }
};

CRect BoxAt(const tesseract::PageIterator& it, tesseract::PageIteratorLevel level) {
  CRect box;
  it.BoundingBox(level, &box.left, &box.top, &box.right, &box.bottom);
  return box;
}

CBlock::Kind KindOf(tesseract::PolyBlockType type) {
  if (type == tesseract::PT_TABLE) return CBlock::Kind::Table;
  if (PTIsImageType(type)) return CBlock::Kind::Picture;
  if (PTIsLineType(type)) return CBlock::Kind::Other;
  return CBlock::Kind::Text;
}

float PointSize(const tesseract::ResultIterator& it, unsigned resolution) {
  bool bold = false, italic = false, underlined = false, monospace = false, serif = false,
       smallCaps = false;
  int points = 0;
  int fontId = 0;
  it.WordFontAttributes(&bold, &italic, &underlined, &monospace, &serif, &smallCaps, &points,
                        &fontId);
  if (points > 0) return static_cast<float>(points);
  // The LSTM models carry no font information; the text line's height tells the size.
  float rowHeight = 0, descenders = 0, ascenders = 0;
  it.RowAttributes(&rowHeight, &descenders, &ascenders);
  const float height = rowHeight - descenders; // descenders are negative
  return std::round(height * 72.0F / static_cast<float>(resolution) * 2.0F) / 2.0F;
}

// The height of the small letters of the word's line in pixels, as the recogniser fitted it:
// the line's height less its ascenders' rise and its descenders' drop (negative).
float XHeight(const tesseract::ResultIterator& it) {
  float rowHeight = 0, descenders = 0, ascenders = 0;
  it.RowAttributes(&rowHeight, &descenders, &ascenders);
  return std::max(rowHeight - ascenders + descenders, 0.0F);
}

// The text line a word belongs to, as far as the iterator shows it: its box and the recogniser's
// fit of its heights. The iterator visits a line's words one after the other, so a word whose
// line differs from the previous word's begins a line.
struct LineSeen {
  CRect box;
  float height = 0, descenders = 0, ascenders = 0;
  bool operator==(const LineSeen&) const = default;
};

LineSeen LineOf(const tesseract::PageIterator& it) {
  LineSeen line{BoxAt(it, tesseract::RIL_TEXTLINE)};
  it.RowAttributes(&line.height, &line.descenders, &line.ascenders);
  return line;
}

// The result iterator reads each line in its reading order, which it works out again from the
// line's words at every step and every word's text, some hundred thousand instructions a word.
// Where no word reads right to left (nor mixes directions), the reading order is the order the
// words are stored in and no direction marks are added: then the walk steps through the stored
// order and takes each word's text as it is, which reads the same blocks for a fraction. A page
// with a word of another direction is walked in its reading order.
template <bool kStoredOrder>
bool WalkBlocks(tesseract::ResultIterator& it, unsigned resolution, std::vector<CBlock>& blocks) {
  const auto next = [&it](tesseract::PageIteratorLevel level) {
    return kStoredOrder ? it.PageIterator::Next(level) : it.Next(level);
  };
  LineSeen previousLine;
  bool linePrevious = false; // whether previousLine holds the line of the previous word
  while (!it.Empty(tesseract::RIL_BLOCK)) {
    const tesseract::PolyBlockType type = it.BlockType();
    if (type == tesseract::PT_NOISE || PTIsImageType(type) || PTIsLineType(type)) {
      if (type != tesseract::PT_NOISE)
        blocks.push_back({KindOf(type), BoxAt(it, tesseract::RIL_BLOCK), {}});
      linePrevious = false;
      if (!next(tesseract::RIL_BLOCK)) break;
      continue;
    }
    if (kStoredOrder && !it.Empty(tesseract::RIL_WORD)) {
      const tesseract::StrongScriptDirection direction = it.WordDirection();
      if (direction == tesseract::DIR_RIGHT_TO_LEFT || direction == tesseract::DIR_MIX)
        return false;
    }
    const bool inTextBlock = !blocks.empty() && (blocks.back().kind == CBlock::Kind::Text ||
                                                 blocks.back().kind == CBlock::Kind::Table);
    // In the reading order, asking the iterator where it stands costs as much as a step: a line
    // begins where the line seen changes, and only there is it asked whether a paragraph or a
    // block begins too.
    bool beginsLine = false;
    if constexpr (kStoredOrder) {
      beginsLine = it.PageIterator::IsAtBeginningOf(tesseract::RIL_TEXTLINE);
    } else {
      const LineSeen line = LineOf(it);
      beginsLine = !linePrevious || line != previousLine;
      previousLine = line;
      linePrevious = true;
    }
    const auto begins = [&it](tesseract::PageIteratorLevel level) {
      return kStoredOrder ? it.PageIterator::IsAtBeginningOf(level) : it.IsAtBeginningOf(level);
    };
    const bool beginsParagraph = beginsLine && begins(tesseract::RIL_PARA);
    const bool beginsBlock = beginsParagraph && begins(tesseract::RIL_BLOCK);
    if (beginsBlock || !inTextBlock)
      blocks.push_back({KindOf(type), BoxAt(it, tesseract::RIL_BLOCK), {}});
    CBlock& block = blocks.back();
    if (beginsParagraph || block.paragraphs.empty())
      block.paragraphs.push_back(
          {BoxAt(it, tesseract::RIL_PARA), kStoredOrder || it.ParagraphIsLtr(), {}});
    CParagraph& paragraph = block.paragraphs.back();
    if (beginsLine || paragraph.lines.empty())
      paragraph.lines.push_back(
          {kStoredOrder ? BoxAt(it, tesseract::RIL_TEXTLINE) : previousLine.box, {}});
    CTextLine& textLine = paragraph.lines.back();

    if (!it.Empty(tesseract::RIL_WORD)) {
      const std::unique_ptr<char, DeleteText> text(
          kStoredOrder ? it.LTRResultIterator::GetUTF8Text(tesseract::RIL_WORD)
                       : it.GetUTF8Text(tesseract::RIL_WORD));
      if (text && text.get()[0] != '\0') {
        CWord word{text.get(), BoxAt(it, tesseract::RIL_WORD), it.Confidence(tesseract::RIL_WORD),
                   PointSize(it, resolution)};
        word.xHeight = XHeight(it);
        textLine.words.push_back(std::move(word));
      }
    }
    if (!next(tesseract::RIL_WORD)) break;
  }
  return true;
}

} // namespace

std::vector<CBlock> ReadBlocks(tesseract::TessBaseAPI& api, unsigned resolution,
                               bool inReadingOrder) {
  std::vector<CBlock> blocks;
  std::unique_ptr<tesseract::ResultIterator> it(api.GetIterator());
  if (!it) return blocks;
  if (inReadingOrder || !WalkBlocks<true>(*it, resolution, blocks)) {
    blocks.clear();
    it.reset(api.GetIterator());
    if (!it) return blocks;
    WalkBlocks<false>(*it, resolution, blocks);
  }
  // A word that was only blanks may leave a line, a paragraph or a block without content.
  for (CBlock& block : blocks) {
    for (CParagraph& paragraph : block.paragraphs)
      std::erase_if(paragraph.lines, [](const CTextLine& line) { return line.words.empty(); });
    std::erase_if(block.paragraphs,
                  [](const CParagraph& paragraph) { return paragraph.lines.empty(); });
  }
  std::erase_if(blocks, [](const CBlock& block) {
    return block.paragraphs.empty() && block.kind != CBlock::Kind::Picture &&
           block.kind != CBlock::Kind::Other;
  });
  return blocks;
}

namespace {

void CheckArea(const std::optional<CRect>& area, int width, int height) {
  if (!area) return;
  if (area->left < 0 || area->top < 0 || area->right > width || area->bottom > height ||
      area->Width() <= 0 || area->Height() <= 0)
    throw CKOVAError(CKOVAError::Kind::InvalidArgument,
                     "the area (" + std::to_string(area->left) + ", " + std::to_string(area->top) +
                         ") to (" + std::to_string(area->right) + ", " +
                         std::to_string(area->bottom) + ") is not inside the page of " +
                         std::to_string(width) + " x " + std::to_string(height) + " pixels");
}

void Shift(CRect& box, int dx, int dy) {
  box.left += dx;
  box.right += dx;
  box.top += dy;
  box.bottom += dy;
}

void Shift(std::vector<CBlock>& blocks, int dx, int dy) {
  for (CBlock& block : blocks) {
    Shift(block.box, dx, dy);
    for (CParagraph& paragraph : block.paragraphs) {
      Shift(paragraph.box, dx, dy);
      for (CTextLine& line : paragraph.lines) {
        Shift(line.box, dx, dy);
        for (CWord& word : line.words) Shift(word.box, dx, dy);
      }
    }
  }
}

// The words of one region of leftover ink, read as a single line by `api`, in the page's pixels.
std::vector<CWord> ReadRegion(tesseract::TessBaseAPI& api, const PixHandle& ink,
                              const CRect& region, unsigned resolution) {
  std::vector<CWord> words;
  Box* box = boxCreate(region.left, region.top, region.Width(), region.Height());
  const PixHandle crop = AdoptPix(pixClipRectangle(ink.get(), box, nullptr));
  boxDestroy(&box);
  if (!crop) return words;
  api.SetPageSegMode(tesseract::PSM_SINGLE_LINE);
  api.SetImage(crop.get());
  api.SetSourceResolution(static_cast<int>(resolution));
  if (api.Recognize(nullptr) != 0) return words;
  std::unique_ptr<tesseract::ResultIterator> it(api.GetIterator());
  if (!it || it->Empty(tesseract::RIL_WORD)) return words;
  do {
    const std::unique_ptr<char, DeleteText> text(it->GetUTF8Text(tesseract::RIL_WORD));
    if (!text || text.get()[0] == '\0') continue;
    CWord word{text.get(), BoxAt(*it, tesseract::RIL_WORD), it->Confidence(tesseract::RIL_WORD),
               PointSize(*it, resolution)};
    word.xHeight = XHeight(*it);
    Shift(word.box, region.left, region.top);
    if (WorthAdding(word)) words.push_back(std::move(word));
  } while (it->Next(tesseract::RIL_WORD));
  return words;
}

// Recognises again the ink that the first pass did not turn into words, adds the words found to
// `blocks` and returns them. `binary` is the first pass's thresholded picture. The words are read
// on `spare`, the first pass's recogniser whose results are no longer wanted, or else on a second
// recogniser of the same models, so that the first one's results stay for the PDF writer's text
// layer.
std::vector<CWord> RecoverMissedWords(const PixHandle& binary, std::vector<CBlock>& blocks,
                                      unsigned resolution, const RecognitionRun& run,
                                      tesseract::TessBaseAPI* spare) {
  const Leftovers leftovers = FindLeftovers(binary, blocks);
  const size_t regions = std::min(leftovers.regions.size(), kMaxMissedRegions);
  std::vector<CWord> recovered;
  if (regions > 0) {
    try {
      std::shared_ptr<RecognizerLease> lease;
      tesseract::TessBaseAPI* api = spare;
      if (!api) {
        lease = RecognizerPool::Instance().Acquire(run.context->modelFolder, run.context->loadNames,
                                                   tesseract::OEM_LSTM_ONLY);
        api = lease->Use();
      }
      for (size_t n = 0; n < regions; ++n) {
        std::vector<CWord> words =
            ReadRegion(*api, leftovers.ink, leftovers.regions[n], resolution);
        recovered.insert(recovered.end(), words.begin(), words.end());
        MergeWords(blocks, std::move(words));
      }
    } catch (const CKOVAError& error) {
      // The page is recognised; what the second look would have added is not worth failing it.
      tessavo::TraceF("ocr: leftover ink not recognised again: %s\r\n", error.what());
    }
  }
  if (regions < leftovers.regions.size()) {
    tessavo::TraceF("ocr: %zu regions of leftover ink recognised again, %zu words added, %zu "
                    "more left aside\r\n",
                    regions, recovered.size(), leftovers.regions.size() - regions);
  } else {
    tessavo::TraceF("ocr: %zu regions of leftover ink recognised again, %zu words added\r\n",
                    regions, recovered.size());
  }
  return recovered;
}

// Tesseract's monitor around ours: its progress (0 to 100 over the reading) mapped into the share
// the reading has of the whole page, told only when it rises, and its cancel question passed on.
class TesseractMonitor {
public:
  explicit TesseractMonitor(RecognitionMonitor* monitor) : monitor_(monitor) {
    if (!monitor_) return;
    desc_.cancel = &TesseractMonitor::Cancel;
    desc_.cancel_this = this;
    desc_.progress_callback2 = &TesseractMonitor::Progress;
  }
  TesseractMonitor(const TesseractMonitor&) = delete;
  TesseractMonitor& operator=(const TesseractMonitor&) = delete;

  // What Recognize is given: null without a monitor, so that Tesseract keeps its fast path.
  tesseract::ETEXT_DESC* Desc() { return monitor_ ? &desc_ : nullptr; }

private:
  static bool Cancel(void* self, int /*words*/) {
    return static_cast<TesseractMonitor*>(self)->monitor_->Cancelled();
  }
  static bool Progress(tesseract::ETEXT_DESC* desc, int, int, int, int) {
    auto* self = static_cast<TesseractMonitor*>(desc->cancel_this);
    const int read = std::clamp(static_cast<int>(desc->progress), 0, 100);
    const int percent = kTurnFoundPercent + read * (kReadPercent - kTurnFoundPercent) / 100;
    if (percent > self->told_) {
      self->told_ = percent;
      self->monitor_->Progress(percent);
    }
    return true;
  }

  RecognitionMonitor* monitor_;
  tesseract::ETEXT_DESC desc_;
  int told_ = kTurnFoundPercent;
};

} // namespace

void StopWhenCancelled(const RecognitionMonitor* monitor) {
  if (monitor && monitor->Cancelled())
    throw CKOVAError(CKOVAError::Kind::Cancelled, "the recognition was cancelled");
}

Recognised FirstLook(const PixHandle& picture, unsigned resolution, const RecognitionRun& run,
                     RecognitionMonitor* monitor) {
  const int width = pixGetWidth(picture.get());
  const int height = pixGetHeight(picture.get());
  CheckArea(run.area, width, height);
  // An area is cut out rather than handed to SetRectangle: Tesseract 5.3 reads nothing in a
  // rectangle as wide as the picture.
  PixHandle part = picture;
  if (run.area) {
    Box* box = boxCreate(run.area->left, run.area->top, run.area->Width(), run.area->Height());
    part = AdoptPix(pixClipRectangle(picture.get(), box, nullptr));
    boxDestroy(&box);
    if (!part) throw CKOVAError(CKOVAError::Kind::EngineFailure, "the area could not be cut out");
  }

  Recognised result;
  result.lease = RecognizerPool::Instance().Acquire(
      run.context->modelFolder, run.context->loadNames, tesseract::OEM_LSTM_ONLY);
  tesseract::TessBaseAPI* api = result.lease->Use();
  RecogniseOnThisThreadOnly();
  api->SetPageSegMode(run.segmentation);
  // Tesseract reads the lines of a colour picture in their grey (the same as this one), but
  // thresholds each colour on its own and makes that grey itself: given the grey, it thresholds
  // once, and the words read the same for a seventh less work on a colour page. The ink found
  // differs by a pixel here and there, which moves the edges of words and lines that RTF and DOCX
  // place (where the type is measured), and a PDF shows Tesseract's own picture (where the
  // results are kept): those get the colours.
  const PixHandle input = !run.keepResults && !run.measureType && pixGetDepth(part.get()) == 32
                              ? AdoptPix(pixConvertRGBToLuminance(part.get()))
                              : part;
  if (!input) throw CKOVAError(CKOVAError::Kind::EngineFailure, "the page could not be read");
  pixCopyResolution(input.get(), part.get());
  api->SetImage(input.get());
  api->SetSourceResolution(static_cast<int>(resolution));
  TesseractMonitor tesseractMonitor(monitor);
  const int failed = api->Recognize(tesseractMonitor.Desc());
  // A cancelled reading leaves half-made results: the lease hands the recogniser back cleared.
  StopWhenCancelled(monitor);
  if (failed != 0)
    throw CKOVAError(CKOVAError::Kind::EngineFailure, "the page could not be recognised");

  result.layout.width = width;
  result.layout.height = height;
  result.layout.resolution = resolution;
  result.layout.blocks = ReadBlocks(*api, resolution);
  result.part = std::move(part);
  return result;
}

void RecogniseLeftovers(Recognised& result, const RecognitionRun& run,
                        RecognitionMonitor* monitor) {
  const bool recover = run.recoverMissedWords && run.segmentation == tesseract::PSM_AUTO;
  // The recogniser's black and white page serves the second look at the ink and the measures of
  // each word's ink (weight, face, colour).
  PixHandle binary = AdoptPix(result.lease->Use()->GetThresholdedImage());
  const PixHandle part = std::move(result.part);
  // Only a picture in the layout's pixels can be compared with the words' boxes (those of the
  // area where one was recognised).
  if (binary && part &&
      (pixGetWidth(binary.get()) != pixGetWidth(part.get()) ||
       pixGetHeight(binary.get()) != pixGetHeight(part.get())))
    binary.reset();
  if (run.keepResults) result.lease->Park();
  if (monitor) monitor->Progress(kReadPercent);
  if (recover) {
    StopWhenCancelled(monitor);
    result.recovered = RecoverMissedWords(binary, result.layout.blocks, result.layout.resolution,
                                          run, run.keepResults ? nullptr : result.lease->Use());
  }
  // Handed back cleared: nobody reads these results, and the pool lends the recogniser on.
  if (!run.keepResults) result.lease.reset();
  if (binary && part && run.measureType) {
    const PixHandle colours = pixGetColormap(part.get()) != nullptr
                                  ? AdoptPix(pixRemoveColormap(part.get(), REMOVE_CMAP_BASED_ON_SRC))
                                  : part;
    if (colours) MeasureWordInk(*colours, *binary, result.layout.blocks);
  }
  if (run.area) {
    Shift(result.layout.blocks, run.area->left, run.area->top);
    for (CWord& word : result.recovered) Shift(word.box, run.area->left, run.area->top);
  }
  DecideTypeFaces(result.layout);
  MendMiddleDots(result.layout);
  if (monitor) monitor->Progress(100);
}

Recognised Recognise(const PixHandle& picture, unsigned resolution, const RecognitionRun& run,
                     RecognitionMonitor* monitor) {
  Recognised result = FirstLook(picture, resolution, run, monitor);
  RecogniseLeftovers(result, run, monitor);
  return result;
}

bool ReadsUpright(const CPageLayout& layout) {
  double across = 0;
  double up = 0;
  double confidence = 0;
  for (const CBlock& block : layout.blocks) {
    for (const CParagraph& paragraph : block.paragraphs) {
      for (const CTextLine& line : paragraph.lines) {
        const long length = line.box.Width();
        const long height = line.box.Height();
        for (const CWord& word : line.words) {
          const auto letters = static_cast<double>(Letters(word.text));
          if (length >= kLineRunsAlong * height) {
            across += letters;
            confidence += letters * static_cast<double>(word.confidence);
          } else if (height >= kLineRunsAlong * length) {
            up += letters;
          }
        }
      }
    }
  }
  return across >= kMinUprightLetters && up * 10 <= across &&
         confidence >= kMinUprightConfidence * across;
}

std::optional<int> LetterTurn(const PixHandle& picture, unsigned resolution,
                              const PixHandle& sampleInk) {
  const PixHandle ink = sampleInk ? sampleInk : SampleInk(picture, resolution);
  // A band of the page tells a page of text; where it does not (a photo, a letterhead in the
  // middle), the whole page is looked at.
  const PixHandle area = InkArea(ink);
  const PixHandle band = LetterBand(area);
  std::optional<int> turn = LatinTextTurn(band);
  if (!turn && band != area) turn = LatinTextTurn(area);
  if (turn) tessavo::TraceF("ocr: page turned %d degrees, told by its Latin letters\r\n", *turn);
  return turn;
}

int DetectTurn(const std::filesystem::path& modelFolder, const PixHandle& picture,
               unsigned resolution) {
  const std::string osd = RequireModel(modelFolder, "osd");
  unsigned sampleResolution = resolution;
  const PixHandle sample = OrientationSample(picture, resolution, sampleResolution);
  PixHandle ink;
  const std::shared_ptr<RecognizerLease> lease =
      RecognizerPool::Instance().Acquire(modelFolder, {osd}, tesseract::OEM_TESSERACT_ONLY);
  tesseract::TessBaseAPI* api = lease->Use();
  RecogniseOnThisThreadOnly();
  api->SetPageSegMode(tesseract::PSM_OSD_ONLY);
  api->SetImage(sample.get());
  api->SetSourceResolution(static_cast<int>(sampleResolution));
  int degrees = 0;
  float confidence = 0;
  const char* script = nullptr;
  float scriptConfidence = 0;
  // Tesseract looks at up to five times the characters it is told to try; on a page of text 20
  // instead of its usual 50 tell the orientation as surely in half the time. An answer that is
  // not sure is asked again as Tesseract would by itself.
  bool told = false;
  for (const int characters : {kQuickTurnCharacters, kFullTurnCharacters}) {
    if (characters == kFullTurnCharacters) {
      // A page with no more characters than the quick look takes in was seen whole: a longer
      // look would go over the same ones again (a table of figures, a few lines).
      if (!ink) ink = Ink(sample);
      const std::size_t quickLook = kLookedAtPerCharacterToTry * kQuickTurnCharacters;
      if (ink && CharacterLikeMarks(ink, quickLook) <= quickLook) break;
      tessavo::Trace("ocr: orientation looked for again among more characters\r\n");
    }
    api->SetVariable("min_characters_to_try", std::to_string(characters).c_str());
    told = api->DetectOrientationScript(&degrees, &confidence, &script, &scriptConfidence);
    if (told && confidence >= kSureTurnConfidence) break;
  }
  if (!told) {
    tessavo::Trace("ocr: too little text to tell the page's orientation\r\n");
    return 0;
  }
  tessavo::TraceF("ocr: page turned %d degrees (confidence %.2f), script %s\r\n", degrees,
                  static_cast<double>(confidence), script ? script : "unknown");
  if (confidence < kMinTurnConfidence) return 0;
  return ((degrees % 360) + 360) % 360 / 90 * 90;
}

tesseract::TessBaseAPI& PageResults(PageData& page) {
  if (!page.layout || !page.picture || !page.run.context)
    throw CKOVAError(CKOVAError::Kind::InvalidArgument, "the page has not been recognised");
  if (page.results) {
    if (tesseract::TessBaseAPI* api = page.results->Use()) return *api;
  }
  // Only Tesseract's own results are wanted here; the page's layout stays as it is.
  tessavo::Trace("ocr: page recognised again for Tesseract's own results\r\n");
  RecognitionRun run = page.run;
  run.recoverMissedWords = false;
  run.keepResults = true;
  Recognised again = Recognise(page.picture, page.layout->resolution, run);
  page.results = std::move(again.lease);
  return *page.results->Use();
}

} // namespace KOVA::internal
