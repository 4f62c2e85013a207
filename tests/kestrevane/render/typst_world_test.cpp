/*
 * Compiles small Typst worlds built in memory and checks which files the engine can reach, which
 * fonts it gets and how errors come back. A test either hands markup and a file list to
 * compile_markup, or sets up a TypstWorld::Builder, builds the world and passes it to a compile
 * function. The laid-out text is then read back with all_text or a LayoutSnapshot. The lazy font
 * tests start from one bundled face, found by libertinus_regular, and follow the loader's calls
 * through shared pointers. Fonts, slots and the loader go in before build(), which consumes the
 * builder.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <future>
#include <stdexcept>
#include <string>
#include <thread>

#include "kestrevane/render/typst_frames.h"
#include "kestrevane/render/typst_world.h"
#include "test_support.h"

namespace kestrevane::render {
namespace {

using testing::bytes_of;
using testing::compile_markup;
using testing::Files;

// QV_FIXTURES has to be a string macro set by the build, as it is the root of the fixture path.
std::vector<std::uint8_t> pixel_png() {
  return testing::read_bytes(std::string(QV_FIXTURES) + "/typst/picture_folder/pixel.png");
}

// The href goes into the attribute unescaped, so it must hold no quote, ampersand or angle
// bracket.
std::string svg_linking(const std::string& href) {
  return "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" width=\"20\" "
         "height=\"20\"><image xlink:href=\"" + href + "\" width=\"10\" height=\"10\"/></svg>";
}

// Every text item of the document, concatenated.
std::string all_text(const LaidOutDocument& document) {
  // A failed snapshot gives an empty string, the same result as a document without text.
  auto snapshot = LayoutSnapshot::take(document);
  std::string text;
  if (!snapshot) return text;
  for (const LayoutItem& item : snapshot->items()) {
    // Items are joined in snapshot order with nothing between them, so a word split over two items
    // still reads as one.
    if (item.kind == ItemKind::Text) text += item.text;
  }
  return text;
}

TEST(TypstWorld, NothingOutsideTheWorldIsRead) {
  const testing::TempDir dir;
  const std::string secret = (dir.path() / "secret.png").string();
  testing::write_bytes(secret, pixel_png());  // a picture the engine could load, were it asked
  // The absolute path is appended to a run of parent steps, so the result climbs first and then
  // descends to the real file.
  const std::string relative_secret = "../../../../../../.." + secret;

  struct Case {
    std::string markup;
    Files files;
  };
  // The first four cases name an outside file straight from the markup, through image and read.
  // The last four go through pic.svg, which the world does hold, and put the outside path in its
  // href: as a file URL, as an absolute path and as a relative climb.
  const std::vector<Case> cases = {
      {"#image(\"/etc/hostname\")", {}},
      {"#read(\"/etc/hostname\")", {}},
      {"#image(\"" + secret + "\")", {}},
      {"#read(\"" + relative_secret + "\")", {}},
      {"#image(\"pic.svg\")", {{"pic.svg", bytes_of(svg_linking("file:///etc/hostname"))}}},
      {"#image(\"pic.svg\")", {{"pic.svg", bytes_of(svg_linking("file://" + secret))}}},
      {"#image(\"pic.svg\")", {{"pic.svg", bytes_of(svg_linking(secret))}}},
      {"#image(\"pic.svg\")", {{"pic.svg", bytes_of(svg_linking(relative_secret))}}},
  };
  for (const Case& c : cases) {
    auto document = compile_markup(c.markup, c.files);
    EXPECT_FALSE(document) << c.markup;
    if (!document) {
      // With start position 0, rfind can match only at the beginning, so a result of 0 means the
      // message starts with this prefix.
      EXPECT_EQ(document.error().rfind("Typst compilation failed: ", 0), 0u) << document.error();
    }
  }
}

TEST(TypstWorld, PicturesAreServedByName) {
  // linked.svg points at pixel.png, so a picture's own link has to be looked up among the same
  // files. The markup names the SVG with a leading slash, the root of the world, and still reaches
  // the entry stored without one.
  const Files files = {{"pixel.png", pixel_png()}, {"linked.svg", bytes_of(svg_linking("pixel.png"))}};
  auto document = compile_markup("#image(\"pixel.png\") #image(\"/linked.svg\")", files);
  EXPECT_TRUE(document) << document.error();
}

TEST(TypstWorld, MissingPictureNamesThePath) {
  auto document = compile_markup("#image(\"absent.png\")", {{"pixel.png", pixel_png()}});
  ASSERT_FALSE(document);
  // The whole message is pinned, with the path as the markup wrote it and no folder before it.
  EXPECT_EQ(document.error(), "Typst compilation failed: file not found (searched at absent.png)");
}

TEST(TypstWorld, LaterFileOfTheSameNameWins) {
  auto document = compile_markup("#read(\"note.txt\")", {{"note.txt", bytes_of("first")}, {"note.txt", bytes_of("second")}});
  ASSERT_TRUE(document) << document.error();
  EXPECT_EQ(all_text(*document), "second");
}

TEST(TypstWorld, MainSourceReadsAsItsOwnText) {
  // The markup reads itself under the name main.typ and prints its length, 23 here. Typst's len()
  // counts UTF-8 bytes, as size() does, so the two numbers can be compared.
  const std::string markup = "#read(\"main.typ\").len()";
  auto document = compile_markup(markup);
  ASSERT_TRUE(document) << document.error();
  EXPECT_EQ(all_text(*document), std::to_string(markup.size()));
}

// Returns a pointer into bundled_fonts(), or null when no face matches, which is why callers
// assert before they dereference it. The comparison with a default FontVariant keeps out the
// family's other variants.
const Font* libertinus_regular() {
  for (const Font& font : bundled_fonts()) {
    const FontInfo info = font.info();
    if (info.family() == "Libertinus Serif" && info.variant() == FontVariant{}) return &font;
  }
  return nullptr;
}

TEST(TypstWorld, LazyFontsLoadThroughTheLoader) {
  ASSERT_NE(libertinus_regular(), nullptr);
  const Font& font = *libertinus_regular();
  const std::vector<std::uint8_t> data(font.data().begin(), font.data().end());
  // The loader holds a copy of this pointer, so its count reaches the test wherever the callable
  // is stored or copied.
  auto calls = std::make_shared<std::atomic<int>>(0);

  TypstWorld::Builder builder("#set text(font: \"Libertinus Serif\")\nLazy");
  // Only the description and the key 42 are registered here; the bytes come when the loader is
  // called with that key.
  builder.add_lazy_font(font.info(), 42);
  builder.set_font_loader([calls, data](std::uint64_t key) -> std::optional<LoadedFontFile> {
    ++*calls;
    if (key != 42) return std::nullopt;
    return LoadedFontFile{data, 0};
  });
  auto world = std::move(builder).build();
  ASSERT_TRUE(world) << world.error();
  auto document = compile_document(*world);
  ASSERT_TRUE(document) << document.error();
  EXPECT_EQ(calls->load(), 1);  // the world keeps the loaded face

  auto snapshot = LayoutSnapshot::take(*document);
  ASSERT_TRUE(snapshot) << snapshot.error();
  // Without this flag the loop would also pass on a layout with no text items at all.
  bool found = false;
  for (const LayoutItem& item : snapshot->items()) {
    if (item.kind != ItemKind::Text) continue;
    found = true;
    EXPECT_EQ(snapshot->font(item.font).info().family(), "Libertinus Serif");
  }
  EXPECT_TRUE(found);
}

TEST(TypstWorld, ABookGivenWholeListsTheFacesInTheirOrder) {
  ASSERT_NE(libertinus_regular(), nullptr);
  const Font& font = *libertinus_regular();
  const std::vector<std::uint8_t> data(font.data().begin(), font.data().end());
  FontBook book;
  book.push(font.info());
  // The same face under a second family name. Only the book carries the name Office Face, as the
  // font file still has its own.
  book.push(font.info().with_family("Office Face"));
  auto keys = std::make_shared<std::vector<std::uint64_t>>();

  TypstWorld::Builder builder("#set text(font: \"Office Face\")\nBooked");
  // Two slots from 40 get the keys 40 and 41, matched to the book's faces by position.
  builder.add_lazy_slots(40, 2).take_book(book);
  builder.set_font_loader([keys, data](std::uint64_t key) -> std::optional<LoadedFontFile> {
    keys->push_back(key);
    return LoadedFontFile{data, 0};
  });
  auto world = std::move(builder).build();
  ASSERT_TRUE(world) << world.error();
  auto document = compile_document(*world);
  ASSERT_TRUE(document) << document.error();
  EXPECT_EQ(*keys, std::vector<std::uint64_t>{41});  // the book's second face, the second slot
  EXPECT_EQ(all_text(*document), "Booked");

  // A book of other faces than the world's would give the layout faces it did not choose.
  TypstWorld::Builder short_of_faces("Text");
  // Three slots stand against the book's two faces, so build() must refuse the world.
  short_of_faces.add_lazy_slots(0, 3).take_book(book);
  EXPECT_FALSE(std::move(short_of_faces).build());
}

TEST(TypstWorld, FacesLoadedAheadLoadOnceBeforeTheLayoutAsks) {
  ASSERT_NE(libertinus_regular(), nullptr);
  const Font& font = *libertinus_regular();
  const std::vector<std::uint8_t> data(font.data().begin(), font.data().end());
  auto calls = std::make_shared<std::atomic<int>>(0);
  auto first_load = std::make_shared<std::promise<void>>();
  std::future<void> loaded = first_load->get_future();

  TypstWorld::Builder builder("#set text(font: \"Libertinus Serif\")\nAhead");
  builder.add_lazy_font(font.info(), 7).load_ahead();
  builder.set_font_loader([calls, data, first_load](std::uint64_t key) -> std::optional<LoadedFontFile> {
    // A promise throws on a second set_value, so only the first call signals.
    if (++*calls == 1) first_load->set_value();
    if (key != 7) return std::nullopt;
    return LoadedFontFile{data, 0};
  });
  auto world = std::move(builder).build();
  ASSERT_TRUE(world) << world.error();
  // The signal comes before the loader returns, so the compile below may start while the face is
  // still loading. It must then take up that load and not begin another, which the count of 1
  // checks.
  loaded.wait();  // with nothing compiled yet
  auto document = compile_document(*world);
  ASSERT_TRUE(document) << document.error();
  EXPECT_EQ(calls->load(), 1);
  EXPECT_EQ(all_text(*document), "Ahead");
}

TEST(TypstWorld, AWorldFreedAtOnceWaitsForTheFacesItLoadsAhead) {
  // The loader belongs to the caller, who may free it as soon as the world is gone.
  ASSERT_NE(libertinus_regular(), nullptr);
  const Font& font = *libertinus_regular();
  const std::vector<std::uint8_t> data(font.data().begin(), font.data().end());
  auto started = std::make_shared<std::atomic<int>>(0);
  auto finished = std::make_shared<std::atomic<int>>(0);
  // Whether a load is still running when the world goes depends on timing, so the case is
  // repeated. The counters carry over from round to round, since only their equality matters.
  for (int round = 0; round < 8; ++round) {
    {
      TypstWorld::Builder builder("Unused");
      for (std::uint64_t key = 0; key < 4; ++key) builder.add_lazy_font(font.info(), key).load_ahead();
      builder.set_font_loader([started, finished, data](std::uint64_t) -> std::optional<LoadedFontFile> {
        ++*started;
        LoadedFontFile file{data, 0};
        // Counted last, so a load still in progress shows as started being ahead of finished.
        ++*finished;
        return file;
      });
      auto world = std::move(builder).build();
      ASSERT_TRUE(world) << world.error();
    }
    EXPECT_EQ(started->load(), finished->load()) << round;
  }
}

TEST(TypstWorld, FailingLoaderLeavesTheFaceMissing) {
  // A throwing loader must not cross into the engine: the face is simply missing,
  // and the text it would have shaped is not drawn.
  ASSERT_NE(libertinus_regular(), nullptr);
  auto calls = std::make_shared<std::atomic<int>>(0);
  TypstWorld::Builder builder("#set text(font: \"Libertinus Serif\")\nMissing");
  builder.add_lazy_font(libertinus_regular()->info(), 1);
  builder.set_font_loader([calls](std::uint64_t) -> std::optional<LoadedFontFile> {
    ++*calls;
    throw std::runtime_error("gone");
  });
  auto world = std::move(builder).build();
  ASSERT_TRUE(world) << world.error();
  auto document = compile_document(*world);
  ASSERT_TRUE(document) << document.error();
  // The number of attempts on a face that fails to load is left open; the loader just has to be
  // reached.
  EXPECT_GE(calls->load(), 1);
  EXPECT_EQ(all_text(*document), "");
}

TEST(TypstWorld, CompilationsRunOnSeveralThreads) {
  ASSERT_NE(libertinus_regular(), nullptr);
  const Font& font = *libertinus_regular();
  const std::vector<std::uint8_t> data(font.data().begin(), font.data().end());
  auto loader = [data](std::uint64_t) -> std::optional<LoadedFontFile> { return LoadedFontFile{data, 0}; };

  constexpr int kThreads = 4;
  // Sized before the threads start, so each one writes its own element and the vector never
  // reallocates under them.
  std::vector<std::string> texts(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // The index is captured by value because the loop goes on changing t. The rest is by
    // reference, which holds because the threads are joined before these locals go.
    threads.emplace_back([&, t] {
      TypstWorld::Builder builder("#set text(font: \"Libertinus Serif\")\nThread" + std::to_string(t));
      builder.add_lazy_font(font.info(), 0);
      builder.set_font_loader(loader);
      auto world = std::move(builder).build();
      // A failure leaves the thread's string empty, and the comparison after the join reports it.
      if (!world) return;
      auto document = compile_document(*world);
      if (document) texts[static_cast<std::size_t>(t)] = all_text(*document);
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(texts[static_cast<std::size_t>(t)], "Thread" + std::to_string(t));
}

// A compile on its own worker lays out what the shared pool lays out, several page runs
// included, and fails with the same message.
TEST(TypstWorld, CompileAloneMatchesTheSharedPoolCompile) {
  struct Case {
    std::string markup;
    bool compiles;
  };
  // The second case mixes explicit pages, one of another width, with a page break. The failing
  // pair covers a field missing on a number and, after a good page, an unknown name.
  const std::vector<Case> cases{
      {"One", true},
      {"#page[A]#page[B]#page(width: 200pt)[C]#pagebreak()D", true},
      {"#let x = 1\n#x.nope", false},
      {"#page[A]#undefined-name", false},
  };
  for (const Case& c : cases) {
    auto world = TypstWorld::Builder(c.markup).build();
    ASSERT_TRUE(world) << world.error();
    const auto shared = compile_document(*world);
    const auto alone = compile_document_alone(*world);
    // These checks are fatal because the lines below read error() or the document depending on
    // c.compiles.
    ASSERT_EQ(shared.ok(), c.compiles) << c.markup;
    ASSERT_EQ(alone.ok(), c.compiles) << c.markup;
    if (!c.compiles) {
      EXPECT_EQ(alone.error(), shared.error()) << c.markup;
      EXPECT_TRUE(alone.error().starts_with("Typst compilation failed: ")) << alone.error();
      continue;
    }
    EXPECT_EQ(alone->page_count(), shared->page_count()) << c.markup;
    EXPECT_EQ(all_text(*alone), all_text(*shared)) << c.markup;
  }
}

TEST(TypstWorld, InvalidMainSourceIsRefused) {
  // Neither byte can occur in UTF-8. The world is refused at build(), before any compile, so the
  // message has no compilation prefix.
  const std::string bad = "\xff\xfe";
  auto world = TypstWorld::Builder(bad).build();
  ASSERT_FALSE(world);
  EXPECT_EQ(world.error(), "main.typ is not valid UTF-8");
}

}  // namespace
}  // namespace kestrevane::render
