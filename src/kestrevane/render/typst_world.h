// The environment one compilation sees: main.typ, pictures by name from memory, and
// the fonts given here. Nothing else: no disk, no packages, no network, no date.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.h"
#include "kestrevane/render/typst_fonts.h"

struct TbEarlyParts;
struct TbWorld;
struct TbWorldBuilder;

namespace kestrevane::render {

struct LoadedFontFile {
  std::vector<std::uint8_t> data;
  std::uint32_t face_index = 0;
  // When set, the engine takes this face as it is and `data` is not read: no copy.
  std::optional<Font> font;
};

// Loads a lazily registered face by its key; none when it cannot be had. Called from
// any engine thread, possibly at the same time, so it must be thread-safe. Exceptions
// are swallowed at the boundary and count as none.
using FontFileLoader = std::function<std::optional<LoadedFontFile>(std::uint64_t key)>;

// Runs of the main source parsed on the engine's workers while the rest is written.
// Dropped without a world, the parses still running finish unseen.
class EarlyParts {
 public:
  EarlyParts();
  EarlyParts(EarlyParts&&) noexcept = default;
  EarlyParts& operator=(EarlyParts&&) noexcept = default;
  ~EarlyParts();

  // Starts parsing the run the main source will read as its `index`th part.
  void add(std::size_t index, std::string_view run);

 private:
  friend class TypstWorld;
  struct Free {
    void operator()(TbEarlyParts* parts) const;
  };
  std::unique_ptr<TbEarlyParts, Free> handle_;
};

class TypstWorld {
 public:
  class Builder;

  TypstWorld(TypstWorld&&) noexcept = default;
  TypstWorld& operator=(TypstWorld&&) noexcept = default;
  ~TypstWorld();

  const TbWorld* handle() const { return handle_.get(); }
  // The parts its main source is read in, none when it is read whole; until compiled once.
  std::size_t part_count() const;

 private:
  struct Free {
    void operator()(TbWorld* world) const;
  };
  TypstWorld(TbWorld* handle, std::shared_ptr<FontFileLoader> loader)
      : loader_(std::move(loader)), handle_(handle) {}
  // Declared first so that it outlives the engine's world.
  std::shared_ptr<FontFileLoader> loader_;
  std::unique_ptr<TbWorld, Free> handle_;
};

// Fonts take book indices in the order they are added (eager or lazy alike).
class TypstWorld::Builder {
 public:
  explicit Builder(std::string_view main_source);
  Builder(Builder&&) noexcept = default;
  Builder& operator=(Builder&&) noexcept = default;
  ~Builder();

  // Reads the main source in parts where it may: runs of whole top-level blocks, as byte
  // offsets [begin, end) in order, each including what the main source's first
  // `definitions_end` bytes bind. Kept whole wherever a part would not stand on its own.
  Builder& read_in_parts(std::size_t definitions_end, std::span<const std::pair<std::size_t, std::size_t>> runs);
  // Those parts already parsed, taken where the main source holds the same runs.
  Builder& take_early_parts(EarlyParts parts);
  // A later file of the same name replaces the earlier one.
  Builder& add_file(std::string_view name, std::span<const std::uint8_t> data);
  Builder& add_font(const Font& font);
  Builder& add_lazy_font(const FontInfo& info, std::uint64_t key);
  // The face added last is loaded while the markup is read and evaluated, not when the
  // layout first asks for it.
  Builder& load_ahead();
  // Faces the loader gives by the keys first_key .. first_key + count - 1, which only the
  // book given to take_book lists.
  Builder& add_lazy_slots(std::uint64_t first_key, std::size_t count);
  // The book of every face added, in their order, instead of one made from their infos;
  // the build fails when it lists another number of faces.
  Builder& take_book(FontBook book);
  Builder& set_font_loader(FontFileLoader loader);

  qv::base::Result<TypstWorld> build() &&;

 private:
  struct Free {
    void operator()(TbWorldBuilder* builder) const;
  };
  std::shared_ptr<FontFileLoader> loader_;
  std::unique_ptr<TbWorldBuilder, Free> handle_;
  std::optional<qv::base::Error> error_;
};

}  // namespace kestrevane::render
