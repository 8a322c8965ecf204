// SPDX-License-Identifier: GPL-3.0-or-later
#include "document/DocumentIndex.h"

#include <gtest/gtest.h>

namespace tessavo::document {
namespace {

TEST(DocumentIndex, ReadsBackWhatItWrites) {
  const DocumentIndex index{{{{7, 0}, 120}, {{3, 2}, 99}}, {{{5, 1}, 4}}, 1};
  const std::string text = FormatIndex(index);
  EXPECT_EQ(text, "tessavo-document 1\ncurrent 1\npage 7 0 120\npage 3 2 99\nremoved 5 1 4\n");
  EXPECT_EQ(ParseIndex(text), index);
  EXPECT_EQ(ParseIndex(FormatIndex({})), DocumentIndex{});
}

TEST(DocumentIndex, RefusesWhatIsNotAnIndexOfOurs) {
  const char* const refused[] = {
      "",
      "tessavo-document 2\ncurrent 0\n",                          // a later format
      "tessavo-document 1\ncurrent 0\npage 1 0 10",               // cut short
      "tessavo-document 1\npage 1 0 10\n",                        // no current page
      "tessavo-document 1\ncurrent 1\npage 1 0 10\n",             // current beyond the end
      "tessavo-document 1\ncurrent 1\n",                          // current in an empty one
      "tessavo-document 1\ncurrent 0\ncurrent 0\npage 1 0 10\n",  // said twice
      "tessavo-document 1\ncurrent 0\npage 1 0 10\npage 1 1 10\n", // one page, two files
      "tessavo-document 1\ncurrent 0\npage 1 0 10\nremoved 1 0 10\n",
      "tessavo-document 1\ncurrent 0\npage 1 0 0\n",              // an empty page
      "tessavo-document 1\ncurrent 0\npage 1 0 99999999999\n",    // larger than any page
      "tessavo-document 1\ncurrent 0\npage -1 0 10\n",
      "tessavo-document 1\ncurrent 0\npage 1 0 10 4\n",
      "tessavo-document 1\ncurrent 0\npage 1  0 10\n",
      "tessavo-document 1\ncurrent 0\npage 1 4294967296 10\n",   // revision out of range
      "tessavo-document 1\ncurrent 0\n\n",
      "tessavo-document 1\ncurrent 0\npicture 1 0 10\n",
  };
  for (const char* text : refused) EXPECT_FALSE(ParseIndex(text).has_value()) << text;
}

TEST(DocumentIndex, PageFileNamesAreOnlyOurs) {
  EXPECT_EQ(PageFileName({12, 3}), "page-12-3.page");
  EXPECT_EQ(PageOfFileName("page-12-3.page"), (PageKey{12, 3}));
  for (const char* name : {"page-12.page", "page-012-3.page", "page-12-3.png", "page-12-3.page~",
                           ".page-12-3.page.Ab12", "page--3.page", "page-1-x.page", "index"})
    EXPECT_FALSE(PageOfFileName(name).has_value()) << name;
}

} // namespace
} // namespace tessavo::document
