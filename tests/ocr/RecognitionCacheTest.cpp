// SPDX-License-Identifier: GPL-3.0-or-later
#include "ocr/RecognitionCache.h"

#include <gtest/gtest.h>

namespace tessavo {
namespace {

// A result told apart from others by its engine handle.
RecognisedPage Result() { return {KOVA::CKOVA::Create(), {}, {}, {}}; }

TEST(RecognitionCache, FindsOnlyTheSamePageRevisionAndLanguages) {
  RecognitionCache cache(4);
  const RecognisedPage kept = Result();
  cache.Store({7, 3, {1, 2}}, kept);
  ASSERT_TRUE(cache.Find({7, 3, {1, 2}}));
  EXPECT_EQ(cache.Find({7, 3, {1, 2}})->engine, kept.engine);
  for (const RecognitionKey& other : {RecognitionKey{8, 3, {1, 2}}, RecognitionKey{7, 4, {1, 2}},
                                      RecognitionKey{7, 3, {2, 1}}, RecognitionKey{7, 3, {1}}})
    EXPECT_FALSE(cache.Find(other)) << other.page << " " << other.revision;
}

TEST(RecognitionCache, APageHoldsOneResultAndTheLeastRecentlyUsedGoesFirst) {
  RecognitionCache cache(2);
  cache.Store({1, 1, {1}}, Result());
  cache.Store({1, 2, {1}}, Result()); // the page changed: its old result can never be asked for
  EXPECT_EQ(cache.Size(), 1U);
  EXPECT_FALSE(cache.Find({1, 1, {1}}));
  // A recognition of the page as it was, finishing late, does not replace the newer result.
  EXPECT_FALSE(cache.Store({1, 1, {1}}, Result()));
  EXPECT_TRUE(cache.Contains({1, 2, {1}}));
  EXPECT_FALSE(cache.Contains({1, 1, {1}}));

  cache.Store({2, 1, {1}}, Result());
  ASSERT_TRUE(cache.Find({1, 2, {1}})); // page 1 is now the most recently used
  cache.Store({3, 1, {1}}, Result());
  EXPECT_EQ(cache.Size(), 2U);
  EXPECT_TRUE(cache.Find({1, 2, {1}}));
  EXPECT_FALSE(cache.Find({2, 1, {1}}));
  EXPECT_TRUE(cache.Find({3, 1, {1}}));

  cache.Forget(3);
  EXPECT_FALSE(cache.Find({3, 1, {1}}));
  cache.Clear();
  EXPECT_EQ(cache.Size(), 0U);
}

} // namespace
} // namespace tessavo
