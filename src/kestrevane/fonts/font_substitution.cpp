/*
 * Decides whether a conversion needs font state of its own and builds it if so.
 * substitute_document_fonts looks at the options first and walks the pages, through
 * StandardFontCheck, only when no option calls for work. Otherwise it reduces the conversion's
 * folders to a clean list, gets the collection for them and the system fonts, and merges that
 * collection's family index into the context. Fonts handed in already loaded come last: they get a
 * book of their own and their families join the same index.
 */
#include "kestrevane/fonts/font_substitution.h"

#include <array>
#include <filesystem>
#include <system_error>

#include "base/trim.h"
#include "kestrevane/fonts/disambiguation.h"
#include "kestrevane/fonts/metric_twins.h"
#include "kestrevane/fonts/discovery.h"
#include "kestrevane/fonts/family_names.h"
#include "kestrevane/fonts/family_style.h"
#include "kestrevane/fonts/font_cache.h"
#include "kestrevane/model/block.h"
#include "kestrevane/model/held_text.h"

namespace kestrevane::fonts {
namespace {

bool is_standard(std::string_view family) {
  return fonts::equal_ignoring_ascii_case(family, "Arial") || fonts::equal_ignoring_ascii_case(family, "Times New Roman");
}

// An absent family and one of white space alone both count as blank. Trimming comes before the
// comparison, so " arial " passes as Arial.
bool blank_or_standard(const std::optional<std::string>& family) {
  if (!family) return true;
  const std::string_view trimmed = qv::base::trim_white_space(*family);
  return trimmed.empty() || is_standard(trimmed);
}

// Walks the model until it meets a family other than the standard ones.
struct StandardFontCheck {
  // The checks call each other: a run's text box holds blocks, and blocks lead back to paragraphs
  // and runs. True means nothing else was met so far; the first false ends the walk at every
  // level.
  bool run(const model::Run& r) const {
    if (!blank_or_standard(r.style.font_family)) return false;
    return !r.text_box || blocks(r.text_box->blocks);
  }
  bool paragraph(const model::Paragraph& p) const {
    for (const model::Run& r : p.runs) {
      if (!run(r)) return false;
    }
    return true;
  }
  bool table(const model::Table& t) const {
    for (const model::TableRow& row : t.rows) {
      for (const model::TableCell& cell : row.cells) {
        if (!blocks(cell.blocks)) return false;
        // A cell can also carry a run outside its blocks, so looking at the blocks alone would
        // miss that run's family; null means there is none.
        if (const model::Run* held = model::held_run(cell); held && !run(*held)) return false;
      }
    }
    return true;
  }
  bool chart(const model::Chart& c) const {
    // There are two ways for a name to be absent: a null pointer when the chart has no secondary
    // value axis, and an empty optional when the part it belongs to names no typeface.
    const std::array<const std::optional<std::string>*, 4> names = {
        &c.font_family, &c.category_axis_typeface, &c.value_axis_typeface,
        c.secondary_value_axis ? &c.secondary_value_axis->typeface : nullptr};
    for (const auto* name : names) {
      if (name != nullptr && *name && !is_standard(**name)) return false;
    }
    return true;
  }
  bool header_footer(const std::optional<model::HeaderFooter>& slot) const {
    if (!slot) return true;
    for (const model::ParagraphFragment& p : slot->paragraphs) {
      for (const model::InlineItem& item : p.items) {
        const auto* r = std::get_if<model::Run>(&item);
        if (r != nullptr && !blank_or_standard(r->style.font_family)) return false;
      }
    }
    return true;
  }
  bool elements(const std::vector<model::FixedElement>& list) const {
    for (const model::FixedElement& e : list) {
      if (const auto* box = std::get_if<model::TextBoxShape>(&e.kind); box && !blocks(box->blocks)) return false;
      if (const auto* t = std::get_if<model::Table>(&e.kind); t && !table(*t)) return false;
      // The variant holds a Box, so the first star gives the Box and the second the chart in it.
      if (const auto* c = std::get_if<model::Box<model::Chart>>(&e.kind); c && !chart(**c)) return false;
    }
    return true;
  }
  bool blocks(const std::vector<model::Block>& list) const {
    for (const model::Block& b : list) {
      if (!block(b)) return false;
    }
    return true;
  }
  bool block(const model::Block& b) const {
    return std::visit(
        [this](const auto& kind) -> bool {
          using T = std::decay_t<decltype(kind)>;
          if constexpr (std::is_same_v<T, model::Paragraph>) {
            return paragraph(kind);
          } else if constexpr (std::is_same_v<T, model::Box<model::CaptionParagraph>>) {
            return paragraph(kind->paragraph);
          } else if constexpr (std::is_same_v<T, model::Table>) {
            return table(kind);
          } else if constexpr (std::is_same_v<T, model::Box<model::FloatingTable>>) {
            return table(kind->table);
          } else if constexpr (std::is_same_v<T, model::Box<model::FrameBox>>) {
            return blocks(kind->blocks);
          } else if constexpr (std::is_same_v<T, model::FloatingTextBox>) {
            return blocks(kind.blocks);
          } else if constexpr (std::is_same_v<T, model::Box<model::DrawingGroup>>) {
            return elements(kind->elements);
          } else if constexpr (std::is_same_v<T, model::List>) {
            for (const model::ListItem& item : kind.items) {
              for (const model::Paragraph& p : item.paragraphs) {
                if (!paragraph(p)) return false;
              }
            }
            return true;
          } else if constexpr (std::is_same_v<T, model::Box<model::Chart>>) {
            return chart(*kind);
          } else {
            // A kind without a branch above passes as naming no family. A new block kind that
            // carries text needs its own branch, or its families go unseen and the fast path may
            // be taken wrongly.
            return true;
          }
        },
        b.kind);
  }
  bool page(const model::Page& p) const {
    return std::visit(
        [this](const auto& kind) -> bool {
          using T = std::decay_t<decltype(kind)>;
          if constexpr (std::is_same_v<T, model::page::Flow> || std::is_same_v<T, model::page::FlowContinuous>) {
            const model::FlowPage& s = kind.section;
            return header_footer(s.header) && header_footer(s.footer) && header_footer(s.first_header) &&
                   header_footer(s.first_footer) && header_footer(s.even_header) && header_footer(s.even_footer) &&
                   blocks(s.blocks);
          } else if constexpr (std::is_same_v<T, model::FixedPage>) {
            return elements(kind.elements);
          } else {
            // Unlike in block, whatever page kind remains must have a header, a footer, a table
            // and text boxes; a new kind without them does not compile until it gets its own
            // branch.
            if (!header_footer(kind.header) || !header_footer(kind.footer) || !table(kind.table)) return false;
            for (const model::SheetTextBox& box : kind.text_boxes) {
              for (const model::Paragraph& para : box.paragraphs) {
                if (!paragraph(para)) return false;
              }
            }
            return true;
          }
        },
        p.kind);
  }
};

// The option folders and the embedded folder, canonical, existing and each once.
std::vector<fonts::FontSource> conversion_folders(const ConvertOptions& options, const EmbeddedFontSet* embedded) {
  std::vector<std::filesystem::path> paths;
  for (const fonts::FontSource& source : options.font_dirs) paths.push_back(source.path);
  if (embedded != nullptr && embedded->count() != 0) paths.push_back(embedded->folder());
  std::vector<fonts::FontSource> kept;
  for (const std::filesystem::path& path : paths) {
    std::error_code error;
    // Resolving links and dots makes two spellings of one folder equal: "/f/a" and "/f/b/../a" are
    // kept once, at the place of the first. A path that does not exist sets the error and is
    // dropped without failing the conversion.
    const std::filesystem::path canonical = std::filesystem::canonical(path, error);
    if (error || !std::filesystem::is_directory(canonical, error) || error) continue;
    const bool seen = std::any_of(kept.begin(), kept.end(), [&](const fonts::FontSource& s) { return s.path == canonical; });
    if (!seen) kept.push_back({canonical});
  }
  return kept;
}

// Adds to what the context already holds, since it runs for the discovered collection and again
// for the loaded fonts. A family found in both keeps the union: weights {400} and {700} become
// {400, 700}, and script bits 01 and 10 become 11.
void merge_index(fonts::FontSubstContext& context, const FamilyIndex& index) {
  context.available_families.insert(index.names.begin(), index.names.end());
  context.italic_families.insert(index.styled.begin(), index.styled.end());
  for (const auto& [family, bits] : index.scripts) context.family_coverage[family] |= bits;
  for (const auto& [family, weights] : index.weights) context.family_weights[family].insert(weights.begin(), weights.end());
}

}  // namespace

std::set<std::string> folder_family_names(const std::vector<fonts::FontSource>& sources) {
  // No folders means no names, and no discovery is started; the default list, being empty, takes
  // this way too.
  if (sources.empty()) return {};
  return build_family_index(fonts::discover_fonts(sources, false).infos).names;
}

bool pages_use_only_standard_fonts(const std::vector<model::Page>& pages) {
  const StandardFontCheck check;
  return std::all_of(pages.begin(), pages.end(), [&](const model::Page& p) { return check.page(p); });
}

std::optional<fonts::FontSubstContext> substitute_document_fonts(const std::vector<model::Page>& pages,
                                                                 const ConvertOptions& options,
                                                                 const EmbeddedFontSet* embedded,
                                                                 const std::vector<render::Font>& loaded) {
  const bool blank_default =
      !options.default_font || qv::base::trim_white_space(*options.default_font).empty();
  // An embedded set with no fonts in it and a default font of white space alone count as not
  // given, so neither costs the document its fast path.
  const bool needs_work = (embedded != nullptr && embedded->count() != 0) || !options.font_dirs.empty() ||
                          !options.font_data.empty() || !blank_default;
  if (!needs_work && pages_use_only_standard_fonts(pages)) return std::nullopt;

  fonts::FontSubstContext context;
  const std::vector<fonts::FontSource> kept = conversion_folders(options, embedded);
  // The default list is empty, so without folders of its own the conversion keeps an empty list
  // here, which is the key of the shared system collection.
  context.font_sources = fonts::default_font_sources();
  for (const fonts::FontSource& source : kept) {
    const bool listed = std::any_of(context.font_sources.begin(), context.font_sources.end(),
                                    [&](const fonts::FontSource& s) { return s.path == source.path; });
    if (!listed) context.font_sources.push_back(source);
  }
  context.preferred_families = folder_family_names(fonts::default_font_sources());
  context.supplied_families = folder_family_names(kept);

  // With no folders of its own the conversion sees the process's system collection, the
  // one its measurements use: shared, so each face is found and loaded once.
  fonts::SharedFontCollection discovered =
      kept.empty() ? fonts::font_collection_for_sources(context.font_sources)
                   : fonts::indexed_collection(fonts::discover_fonts(context.font_sources, true));
  // Has to come before the next line, which moves the pointer away and leaves `discovered` null.
  merge_index(context, discovered->families);
  context.collection = std::move(discovered);

  if (!loaded.empty()) {
    context.fonts = loaded;
    std::vector<render::FontInfo> infos;
    infos.reserve(loaded.size());
    for (const render::Font& font : loaded) infos.push_back(fonts::engine_font_info(font));
    // infos[i] describes loaded[i], so a position in one finds the font in the other; keep both in
    // the same order. The book and the index below are built from these infos only after this
    // step.
    fonts::disambiguate_families(infos, [&](std::size_t position) { return fonts::first_font_family_name(loaded.at(position)); });
    context.book = fonts::build_font_book(infos);
    // The world book takes fresh infos, not those that went through disambiguate_families. The
    // loaded fonts go in first, so face i is loaded[i] while i is below loaded.size(), and the
    // collection's faces follow: with 2 loaded fonts, its face 0 is face 2 here.
    for (const render::Font& font : loaded) context.world_book.push(fonts::engine_font_info(font));
    if (const fonts::SharedFontCollection shared = fonts::font_collection_for_sources(context.font_sources)) {
      for (const render::FontInfo& info : shared->infos) context.world_book.push(info);
    }
    const FamilyIndex own = build_family_index(infos);
    // Loaded fonts count as supplied just like those from the conversion's folders, so their names
    // join the set filled above.
    context.supplied_families.insert(own.names.begin(), own.names.end());
    merge_index(context, own);
  }
  if (!blank_default) context.default_family = std::string(qv::base::trim_white_space(*options.default_font));
  return context;
}

}  // namespace kestrevane::fonts
