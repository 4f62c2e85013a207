/*
 * Feeds the icon picker with PNG files made on the spot, then decodes the saved icon to check its
 * size and looks at the settings answered and stored. A separate test captures what revealing a
 * missing path prints to standard error.
 */
#include "app/pickers.h"

#include <gtest/gtest.h>

#include "app/reveal.h"
#include "app_fixture.h"
#include "image/decode.h"
#include "image/encode.h"

namespace qv::app {
namespace {

using testing::AppTest;
using testing::write_file;

class Pickers : public AppTest {
 protected:
  std::filesystem::path picture(std::uint32_t w, std::uint32_t h, const char* name) {
    const auto pic = image::blank_picture(w, h, image::Layout::Rgb);
    const auto png = image::encode_png(pic);
    EXPECT_TRUE(png);
    const auto path = data_home_.path() / name;
    write_file(path, std::string(png->begin(), png->end()));
    return path;
  }
  // A failed decode is reported and gives a default size, so the comparison in the caller fails
  // too instead of reading an absent picture.
  image::ImageSize icon_size() {
    const auto icon = image::decode_image_file(data_dir() / "custom_icon.png");
    EXPECT_TRUE(icon);
    return icon ? icon->size() : image::ImageSize{};
  }
};

TEST_F(Pickers, IconIsFittedWithin256) {
  shell_.image_choice = picture(1024, 512, "wide.png");
  auto answer = invoke("pick_icon");
  ASSERT_TRUE(answer && answer->ok) << answer->value.dump();
  EXPECT_TRUE(answer->value["custom_icon"].get<bool>());
  // The longer side decides the scale: 1024 to 256 is a quarter, so 512 becomes 128.
  EXPECT_EQ(icon_size(), (image::ImageSize{256, 128}));

  shell_.image_choice = picture(100, 50, "small.png");
  answer = invoke("pick_icon");
  ASSERT_TRUE(answer && answer->ok);
  // A small picture is not kept at its own size: 100x50 times 2.56 is 256x128.
  EXPECT_EQ(icon_size(), (image::ImageSize{256, 128}));
  EXPECT_TRUE(load_settings().custom_icon);
}

TEST_F(Pickers, CancelledIconChangesNothing) {
  shell_.image_choice.reset();
  const auto answer = invoke("pick_icon");
  ASSERT_TRUE(answer && answer->ok);
  EXPECT_EQ(answer->value.dump(), settings_to_json(Settings{}));
  EXPECT_FALSE(std::filesystem::exists(data_dir() / "settings.json"));
}

TEST(Reveal, MissingPathOnlySaysSo) {
  ::testing::internal::CaptureStderr();
  // The capture has to be running before this call. The path is printed as it is, without quotes
  // around its space.
  reveal_in_explorer("/nowhere/at all.pdf");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Cannot reveal non-existent path: /nowhere/at all.pdf\n");
}

}  // namespace
}  // namespace qv::app
