/*
 * Builds the bundled font lists from files embedded in the program and hands out views of them.
 * Each public list function keeps its outcome in a function-local static, so the first call parses
 * and checks the faces, even with several threads calling at once, and later calls only wrap the
 * stored result.
 */
#include "kestrevane/fonts/builtin_faces.h"

#include <array>
#include <string_view>

#include "embedded/builtin_font_files.h"

namespace kestrevane::fonts {
namespace {

using Faces = qv::base::Result<std::vector<render::Font>>;

std::span<const std::uint8_t> asset(std::string_view name) {
  const auto data = qv::embedded::builtin_font_files::file(name);
  return {reinterpret_cast<const std::uint8_t*>(data.data()), data.size()};
}

// The count must match exactly: a rejected face and an extra one both fail the whole list. A
// failure is stored like a success, so later calls report it again without parsing anew.
Faces build(std::initializer_list<std::string_view> names, std::size_t required, const char* broken) {
  std::vector<std::span<const std::uint8_t>> blobs;
  for (const std::string_view name : names) blobs.push_back(asset(name));
  auto faces = load_font_faces(blobs);
  if (faces.size() != required) return qv::base::fail(broken);
  return faces;
}

// The span points into `faces`, so the argument must outlive it; the callers pass statics.
qv::base::Result<std::span<const render::Font>> view(const Faces& faces) {
  if (!faces.ok()) return qv::base::fail(faces.error());
  return std::span<const render::Font>(*faces);
}

}  // namespace

std::vector<render::Font> load_font_faces(std::span<const std::span<const std::uint8_t>> blobs) {
  std::vector<render::Font> faces;
  for (const auto blob : blobs) {
    for (render::Font& face : render::parse_font_faces(blob)) faces.push_back(std::move(face));
  }
  return faces;
}

qv::base::Result<std::span<const render::Font>> builtin_selawik_faces() {
  static const Faces faces = build({"Selawik-Regular.ttf", "Selawik-Bold.ttf"}, 2,
                                   "the bundled Selawik assets must contain two usable faces");
  return view(faces);
}

qv::base::Result<std::span<const render::Font>> builtin_noto_sans_face() {
  static const Faces faces = build({"NotoSans-Regular.ttf"}, 1,
                                   "the bundled Noto Sans asset must contain one usable face");
  return view(faces);
}

qv::base::Result<std::span<const render::Font>> builtin_noto_serif_faces() {
  static const Faces faces = build({"NotoSerif-Regular.ttf", "NotoSerif-Bold.ttf"}, 2,
                                   "the bundled Noto Serif assets must contain two usable faces");
  return view(faces);
}

}  // namespace kestrevane::fonts
