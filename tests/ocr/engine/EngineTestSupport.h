// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ocr/engine/CDeskew.h"
#include "ocr/engine/CImage.h"
#include "ocr/engine/CKOVA.h"
#include "ocr/engine/CKOVAError.h"
#include "ocr/engine/COcrContext.h"
#include "ocr/engine/CPage.h"
#include "ocr/engine/CPageRecognition.h"
#include "tests/support/TestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

namespace tessavo::test {

inline const std::filesystem::path kSystemModels = "/usr/share/tesseract-ocr/5/tessdata";

// Sets an environment variable for the life of the object.
class ScopedEnv {
public:
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    ::setenv(name, value.c_str(), 1);
  }
  ~ScopedEnv() {
    if (old_)
      ::setenv(name_, old_->c_str(), 1);
    else
      ::unsetenv(name_);
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
  const char* name_;
  std::optional<std::string> old_;
};

// A models folder holding only the named system models, made the engine's for the object's life.
class ModelFolder {
public:
  explicit ModelFolder(std::initializer_list<const char*> models) {
    for (const char* model : models) {
      const std::string file = std::string(model) + ".traineddata";
      std::filesystem::create_symlink(kSystemModels / file, dir_ / file);
    }
    env_.emplace("TESSDATA_PREFIX", dir_.Path().string());
  }
  const std::filesystem::path& Path() const { return dir_.Path(); }

private:
  TempDir dir_;
  std::optional<ScopedEnv> env_;
};

// Engine language codes from plain numbers, as the tables of cases write them.
inline std::vector<KOVA::KOVA_LANGUAGE> Codes(const std::vector<int>& numbers) {
  std::vector<KOVA::KOVA_LANGUAGE> codes;
  for (const int number : numbers) codes.push_back(static_cast<KOVA::KOVA_LANGUAGE>(number));
  return codes;
}

// Runs the engine's chain on a picture file as the program does: deskew, orientation detection
// with turning upright, the whole page.
inline KOVA::CPage RecognisePicture(const std::filesystem::path& picture,
                                    const std::vector<int>& languages, bool measureType = true) {
  const KOVA::CKOVA engine = KOVA::CKOVA::Create();
  const KOVA::COcrContext context = KOVA::COcrContext::Create(Codes(languages), 0, 2, 0, 0);
  KOVA::CPageRecognition recognition = KOVA::CPageRecognition::Create(engine);
  recognition.SetContext(context);
  recognition.SetOrientationDetection(KOVA::CPageRecognition::kDetectOrientation,
                                      KOVA::CPageRecognition::kTurnUpright);
  recognition.SetTypeMeasured(measureType ? KOVA::CPageRecognition::kMeasureType : 0);
  const KOVA::CDeskew deskew = KOVA::CDeskew::Create(engine);
  const KOVA::CImage image = KOVA::CImage::Create(engine, picture, 0);
  KOVA::CPage page = KOVA::CPage::Create(engine);
  page.AdoptSourceImage(image, 1);
  deskew.Deskew(page);
  recognition.RecognizePage(page, KOVA::KOVA_ENGINE_DEFAULT, std::nullopt,
                            KOVA::CPageRecognition::kAnalyseLayout);
  return page;
}

inline bool Contains(const KOVA::CRect& outer, const KOVA::CRect& inner) {
  return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
         inner.bottom <= outer.bottom && inner.Width() > 0 && inner.Height() > 0;
}

// Every word sits in its line, every line in its paragraph, every paragraph in its block, every
// block on the page; lines run top to bottom and words left to right; confidences are 0 to 100
// and point sizes near `pointSize`.
inline void ExpectSoundStructure(const KOVA::CPageLayout& layout, double pointSize) {
  const KOVA::CRect page{0, 0, layout.width, layout.height};
  ASSERT_FALSE(layout.blocks.empty());
  for (const KOVA::CBlock& block : layout.blocks) {
    EXPECT_TRUE(Contains(page, block.box));
    for (const KOVA::CParagraph& paragraph : block.paragraphs) {
      EXPECT_TRUE(Contains(block.box, paragraph.box));
      ASSERT_FALSE(paragraph.lines.empty());
      for (size_t l = 0; l < paragraph.lines.size(); ++l) {
        const KOVA::CTextLine& line = paragraph.lines[l];
        EXPECT_TRUE(Contains(paragraph.box, line.box));
        if (l > 0) {
          EXPECT_GE(line.box.top, paragraph.lines[l - 1].box.top);
        }
        ASSERT_FALSE(line.words.empty());
        for (size_t w = 0; w < line.words.size(); ++w) {
          const KOVA::CWord& word = line.words[w];
          EXPECT_FALSE(word.text.empty());
          EXPECT_TRUE(Contains(line.box, word.box)) << word.text;
          if (w > 0) {
            EXPECT_GE(word.box.left, line.words[w - 1].box.right) << word.text;
          }
          EXPECT_GE(word.confidence, 0.0F);
          EXPECT_LE(word.confidence, 100.0F);
          EXPECT_NEAR(word.pointSize, pointSize, pointSize * 0.35) << word.text;
        }
      }
    }
  }
}

} // namespace tessavo::test
