/*
 * Builds font collections from temporary folders and checks how they are shared and ordered.
 * Collections are compared by pointer, so asking again for the same ordered folder list must
 * return the very same object.
 */
#include "kestrevane/fonts/font_cache.h"

#include <gtest/gtest.h>

#include "font_files.h"

namespace kestrevane::fonts {
namespace {

using testing::asset_font;
using testing::TempFolder;
using testing::write_file;

TEST(FontCache, OneCollectionPerFolderList) {
  TempFolder a, b;
  write_file(a.path() / "s.ttf", asset_font("Selawik-Regular.ttf"));
  write_file(b.path() / "n.ttf", asset_font("NotoSans-Regular.ttf"));
  const auto ab = font_collection_for_sources({{a.path()}, {b.path()}});
  // Appending an empty component adds a trailing separator, so the same folder spelled another way
  // must still find the shared collection.
  const auto ab_again = font_collection_for_sources({{a.path() / ""}, {b.path()}});
  const auto ba = font_collection_for_sources({{b.path()}, {a.path()}});
  EXPECT_EQ(ab.get(), ab_again.get());
  EXPECT_NE(ab.get(), ba.get());
  // Stops the test here on a short list, since the lines below index the slots directly.
  ASSERT_GE(ab->slots.size(), 2u);
  EXPECT_EQ(ab->slots[0].path(), a.path() / "s.ttf");
  EXPECT_EQ(ab->slots[1].path(), b.path() / "n.ttf");
  EXPECT_EQ(ba->slots[0].path(), b.path() / "n.ttf");
  // The system fonts follow the listed folders.
  EXPECT_EQ(ab->slots.size(), ba->slots.size());
  EXPECT_EQ(ab->slots.size(), system_font_collection()->slots.size() + 2);
  EXPECT_EQ(system_font_collection().get(), font_collection_for_sources(default_font_sources()).get());
}

TEST(FontCache, SystemFontsComeFromFontconfigFolders) {
  // fonts-noto-core is one of the packages the build machine installs.
  EXPECT_TRUE(system_font_collection()->book.contains_family("Noto Sans"));
}

}  // namespace
}  // namespace kestrevane::fonts
