/*
 * Wraps the Typst bridge's handles for early-parsed parts, the world builder and the finished
 * world in owning C++ objects. Builder calls pass views or handles to the bridge and return the
 * builder for chaining, while a refused file name is held back until `build()`. Font loading runs
 * the other way: the engine calls `load_font_file` with a key and gets its answer through a sink.
 * The `FontFileLoader` behind that callback moves from the builder into the world, because the
 * bridge is given a raw pointer to it.
 */
#include "kestrevane/render/typst_world.h"

#include <string>

#include "kestrevane/render/typst_error.h"
#include "typst_bridge/typst_bridge.h"

namespace kestrevane::render {

namespace {

// Runs on engine threads; nothing may unwind into the bridge.
void load_font_file(void* user, std::uint64_t key, TbFontSink* sink) noexcept {
  try {
    const auto& loader = *static_cast<const FontFileLoader*>(user);
    if (std::optional<LoadedFontFile> file = loader(key)) {
      // A ready `Font` goes in by its handle and wins over `data`; otherwise the bytes go in with
      // their face index. When the loader returns none, the sink is left untouched, just as after
      // an exception in the loader.
      if (file->font) {
        tb_font_sink_put_font(sink, file->font->handle());
      } else {
        tb_font_sink_put(sink, file->data.data(), file->data.size(), file->face_index);
      }
    }
  } catch (...) {
    // A face that cannot be loaded is simply missing.
  }
}

}  // namespace

void EarlyParts::Free::operator()(TbEarlyParts* parts) const { tb_early_parts_free(parts); }
EarlyParts::EarlyParts() : handle_(tb_early_parts_new()) {}
EarlyParts::~EarlyParts() = default;

void EarlyParts::add(std::size_t index, std::string_view run) {
  tb_early_parts_add(handle_.get(), index, run.data(), run.size());
}

void TypstWorld::Free::operator()(TbWorld* world) const { tb_world_free(world); }
TypstWorld::~TypstWorld() = default;

std::size_t TypstWorld::part_count() const { return tb_world_part_count(handle_.get()); }

void TypstWorld::Builder::Free::operator()(TbWorldBuilder* builder) const { tb_world_builder_free(builder); }

TypstWorld::Builder::Builder(std::string_view main_source)
    : loader_(), handle_(tb_world_builder_new(main_source.data(), main_source.size())) {}

TypstWorld::Builder::~Builder() = default;

TypstWorld::Builder& TypstWorld::Builder::add_file(std::string_view name, std::span<const std::uint8_t> data) {
  // Only the first refused name is kept, so chained calls can go on and `build()` reports the
  // earliest failure.
  if (!tb_world_builder_add_file(handle_.get(), name.data(), name.size(), data.data(), data.size()) && !error_) {
    error_ = qv::base::fail("picture name is not valid UTF-8: " + std::string(name));
  }
  return *this;
}

TypstWorld::Builder& TypstWorld::Builder::read_in_parts(std::size_t definitions_end,
                                                       std::span<const std::pair<std::size_t, std::size_t>> runs) {
  tb_world_builder_set_definitions_end(handle_.get(), definitions_end);
  for (const auto& [begin, end] : runs) tb_world_builder_add_part(handle_.get(), begin, end);
  return *this;
}

TypstWorld::Builder& TypstWorld::Builder::take_early_parts(EarlyParts parts) {
  // `release()` passes ownership to the bridge, so the destructor of `parts` finds null and does
  // not free the parses as well.
  tb_world_builder_take_early_parts(handle_.get(), parts.handle_.release());
  return *this;
}

TypstWorld::Builder& TypstWorld::Builder::add_font(const Font& font) {
  tb_world_builder_add_font(handle_.get(), font.handle());
  return *this;
}

TypstWorld::Builder& TypstWorld::Builder::add_lazy_font(const FontInfo& info, std::uint64_t key) {
  tb_world_builder_add_lazy_font(handle_.get(), info.handle(), key);
  return *this;
}

TypstWorld::Builder& TypstWorld::Builder::load_ahead() {
  tb_world_builder_load_ahead(handle_.get());
  return *this;
}

TypstWorld::Builder& TypstWorld::Builder::add_lazy_slots(std::uint64_t first_key, std::size_t count) {
  if (count != 0) tb_world_builder_add_lazy_slots(handle_.get(), first_key, count);
  return *this;
}

TypstWorld::Builder& TypstWorld::Builder::take_book(FontBook book) {
  tb_world_builder_take_book(handle_.get(), std::move(book).release());
  return *this;
}

TypstWorld::Builder& TypstWorld::Builder::set_font_loader(FontFileLoader loader) {
  loader_ = std::make_shared<FontFileLoader>(std::move(loader));
  // The loader object lives on the heap and moves into the world, so this pointer stays valid.
  tb_world_builder_set_font_loader(handle_.get(), &load_font_file, loader_.get());
  return *this;
}

qv::base::Result<TypstWorld> TypstWorld::Builder::build() && {
  // Returning here leaves the handle in place for the destructor to free.
  if (error_) return *error_;
  char* error = nullptr;
  // The builder handle is given up whether or not the build succeeds, so this object has nothing
  // left to build from; hence the `&&` on the method. A null world means failure.
  TbWorld* world = tb_world_build(handle_.release(), &error);
  if (world == nullptr) return take_bridge_error(error, "world build failed");
  return TypstWorld(world, std::move(loader_));
}

}  // namespace kestrevane::render
