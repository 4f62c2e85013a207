// The package's own font faces, held in the program: Selawik Regular and Bold, Noto
// Sans Regular, Noto Serif Regular and Bold.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "base/result.h"
#include "kestrevane/render/typst_fonts.h"

namespace kestrevane::fonts {

// Every usable face of every blob (a font file or collection): blobs in order, faces
// of a blob in index order. Each blob is copied once and its faces share that copy.
// Faces the engine rejects are left out; the result may be empty.
std::vector<render::Font> load_font_faces(std::span<const std::span<const std::uint8_t>> blobs);

// Each list is built on its first use and shared afterwards. A list whose faces do not
// come out as the program holds them is an error (a broken build), reported to the
// caller rather than ending the process.
qv::base::Result<std::span<const render::Font>> builtin_selawik_faces();
qv::base::Result<std::span<const render::Font>> builtin_noto_sans_face();
qv::base::Result<std::span<const render::Font>> builtin_noto_serif_faces();

}  // namespace kestrevane::fonts
