// The compilation environment of one office conversion: the generated markup, its
// pictures, the faces the pipeline loaded, then the faces of a font collection, loaded
// on first use. A face with a legacy kerning table loses its GPOS kerning feature on
// the way in, so that the shaper kerns with the legacy table.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "kestrevane/fonts/font_collection.h"
#include "kestrevane/fonts/slot_reads.h"
#include "kestrevane/render/typst_fonts.h"
#include "kestrevane/render/typst_world.h"
#include "kestrevane/markup/typst_generator.h"

namespace kestrevane::compile {

// The font file with every GPOS "kern" feature renamed "kerm" (and its lookups
// emptied unless another feature shares them); none when the face needs no change.
std::optional<std::vector<std::uint8_t>> rename_gpos_kern_feature(std::span<const std::uint8_t> file,
                                                                  std::uint32_t face_index);
// The face with that change applied; the face itself when there is none or it fails.
render::Font with_legacy_kerning(const render::Font& font);

// `parts` says where the engine may read the markup in parts, side by side; `early` holds
// those it already parsed while the markup was written. The collection's faces among
// `measured` are loaded while the markup is read and evaluated. `faces_book`, when the
// caller has it, is the book of `own_faces` (twins under their Office family) and then the
// collection's faces, the one the text was measured in; one is made otherwise.
qv::base::Result<render::TypstWorld> build_office_world(std::string_view markup,
                                                        const std::vector<markup::GeneratedImageFile>& images,
                                                        const std::vector<render::Font>& own_faces,
                                                        fonts::SharedFontCollection collection,
                                                        const markup::MarkupParts& parts = {},
                                                        std::optional<render::EarlyParts> early = std::nullopt,
                                                        const fonts::SlotReads* measured = nullptr,
                                                        std::optional<render::FontBook> faces_book = std::nullopt);

}  // namespace kestrevane::compile
