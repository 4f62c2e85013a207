/*
 * Walks a document's pages to collect the families its text asks for, each paired with the CJK
 * script of that text, and decides which of them need another family. FamilyCollector descends
 * from pages through blocks, tables, text boxes and charts, calling itself for nested content, and
 * gathers everything in one set and one flag. rendered_family_for then takes one collected use at
 * a time and tests it, and after it a list of candidates, with can_render_family against the
 * substitution context.
 */
#include "kestrevane/fonts/document_families.h"

#include <array>

#include "base/trim.h"
#include "kestrevane/fonts/family_names.h"
#include "kestrevane/fonts/family_style.h"
#include "kestrevane/fonts/substitution.h"
#include "kestrevane/model/block.h"
#include "kestrevane/model/held_text.h"

namespace kestrevane::fonts {
namespace {

using fonts::CjkScript;

class FamilyCollector {
 public:
  // A set, so repeated runs cost one entry. The script is part of the key: a family used for Latin
  // and for Japanese text gives two entries, and each is resolved separately.
  std::set<FamilyUse> uses;
  bool math = false;

  void run(const model::Run& run) {
    if (run.math) math = true;
    family(run.style, run.text);
    if (run.text_box) blocks(run.text_box->blocks);
  }
  // The script comes from this piece of text alone, not from the whole document. A style without a
  // family, or with a blank one, adds nothing.
  void family(const model::TextStyle& style, const std::string& text) {
    if (style.font_family) {
      const std::string family = trimmed(*style.font_family);
      if (!family.empty()) uses.insert({family, fonts::detect_cjk_script(text)});
    }
  }
  // The fonts a picture's own text is set in.
  void image(const model::Image& picture) {
    // Only family names are at hand here, with no text to detect a script from, so they are
    // entered with None.
    for (const std::string& family : picture.text_families) uses.insert({trimmed(family), CjkScript::None});
  }
  void runs(const std::vector<model::Run>& list) {
    for (const model::Run& r : list) run(r);
  }
  void paragraphs(const std::vector<model::Paragraph>& list) {
    for (const model::Paragraph& p : list) runs(p.runs);
  }
  void chart(const model::Chart& c) {
    // One script is detected from all the chart's texts together and applied to each of its
    // typefaces, so a single Korean category name can affect the axis fonts too.
    const CjkScript script = fonts::detect_cjk_script(collect_chart_text(c));
    const std::array<const std::optional<std::string>*, 4> names = {
        &c.font_family, &c.category_axis_typeface, &c.value_axis_typeface,
        c.secondary_value_axis ? &c.secondary_value_axis->typeface : nullptr};
    for (const auto* name : names) {
      if (name != nullptr && *name) uses.insert({**name, script});
    }
  }
  // Takes runs from the paragraphs and pictures from the anchored objects; other inline items and
  // anchored kinds add no family.
  void header_footer(const std::optional<model::HeaderFooter>& slot) {
    if (!slot) return;
    for (const model::ParagraphFragment& p : slot->paragraphs) {
      for (const model::InlineItem& item : p.items) {
        if (const auto* r = std::get_if<model::Run>(&item)) run(*r);
      }
    }
    for (const model::AnchoredObject& object : slot->anchored) {
      if (const auto* picture = std::get_if<model::inline_object::Image>(&object.object)) image(picture->image);
    }
  }
  void table(const model::Table& t) {
    for (const model::TableRow& row : t.rows) {
      for (const model::TableCell& cell : row.cells) {
        blocks(cell.blocks);
        // A cell can hold its text directly instead of in blocks. The family then comes from the
        // held run's style, but the script must be detected from the cell's own held text.
        if (const model::Run* held = model::held_run(cell)) family(held->style, cell.held.text);
      }
    }
  }
  void elements(const std::vector<model::FixedElement>& list) {
    for (const model::FixedElement& e : list) {
      if (const auto* box = std::get_if<model::TextBoxShape>(&e.kind)) blocks(box->blocks);
      if (const auto* t = std::get_if<model::Table>(&e.kind)) table(*t);
      if (const auto* c = std::get_if<model::Box<model::Chart>>(&e.kind)) chart(**c);
    }
  }
  void blocks(const std::vector<model::Block>& list) {
    for (const model::Block& b : list) block(b);
  }
  // Kinds that match no branch are passed over without a compile error, so a new block kind that
  // carries text needs its own branch here, or its families go unnoticed. Boxed kinds are reached
  // through the arrow, the others directly.
  void block(const model::Block& b) {
    std::visit(
        [this](const auto& kind) {
          using T = std::decay_t<decltype(kind)>;
          if constexpr (std::is_same_v<T, model::Paragraph>) {
            runs(kind.runs);
          } else if constexpr (std::is_same_v<T, model::Box<model::CaptionParagraph>>) {
            runs(kind->paragraph.runs);
          } else if constexpr (std::is_same_v<T, model::Table>) {
            table(kind);
          } else if constexpr (std::is_same_v<T, model::Box<model::FloatingTable>>) {
            table(kind->table);
          } else if constexpr (std::is_same_v<T, model::Box<model::FrameBox>>) {
            blocks(kind->blocks);
          } else if constexpr (std::is_same_v<T, model::FloatingTextBox>) {
            blocks(kind.blocks);
          } else if constexpr (std::is_same_v<T, model::Box<model::DrawingGroup>>) {
            elements(kind->elements);
          } else if constexpr (std::is_same_v<T, model::List>) {
            for (const model::ListItem& item : kind.items) paragraphs(item.paragraphs);
          } else if constexpr (std::is_same_v<T, model::Box<model::Chart>>) {
            chart(*kind);
          } else if constexpr (std::is_same_v<T, model::Image>) {
            image(kind);
          } else if constexpr (std::is_same_v<T, model::block::ImageGroup>) {
            for (const model::Image& member : kind.images) image(member);
          } else if constexpr (std::is_same_v<T, model::FloatingImage>) {
            image(kind.image);
          }
        },
        b.kind);
  }
  void page(const model::Page& p) {
    std::visit(
        [this](const auto& kind) {
          using T = std::decay_t<decltype(kind)>;
          if constexpr (std::is_same_v<T, model::page::Flow> || std::is_same_v<T, model::page::FlowContinuous>) {
            // All six header and footer slots are surveyed, whether or not a page ends up showing
            // them; empty slots return at once in header_footer.
            for (const auto* part : {&kind.section.header, &kind.section.footer, &kind.section.first_header,
                                     &kind.section.first_footer, &kind.section.even_header,
                                     &kind.section.even_footer}) {
              header_footer(*part);
            }
            blocks(kind.section.blocks);
          } else if constexpr (std::is_same_v<T, model::FixedPage>) {
            elements(kind.elements);
          } else if constexpr (std::is_same_v<T, model::SheetPage>) {
            header_footer(kind.header);
            header_footer(kind.footer);
            table(kind.table);
            for (const model::SheetTextBox& box : kind.text_boxes) paragraphs(box.paragraphs);
          }
        },
        p.kind);
  }

 private:
  static std::string trimmed(const std::string& text) { return std::string(qv::base::trim_white_space(text)); }
};

std::string family_key_of(std::string_view family) { return fonts::family_key(family); }

// Tells whether the family has a face on the same side of 1000 as the requested stretch, first in
// the context's book and then in the collection's. Only the side counts, not the distance: a
// request for 750 accepts a face at 875 but not one at 1000 or 1125. A request for exactly 1000
// has no side and gives false.
bool has_face_with_stretch_side(const fonts::FontSubstContext& context, std::string_view family,
                                std::uint16_t stretch) {
  if (stretch == 1000) return false;
  const auto same_side = [&](const render::FontBook& book) {
    for (std::size_t index : book.select_family(family_key_of(family))) {
      const auto info = book.info(index);
      if (!info) continue;
      const std::uint16_t s = info->variant().stretch;
      if ((stretch < 1000 && s < 1000) || (stretch > 1000 && s > 1000)) return true;
    }
    return false;
  };
  return same_side(context.book) || (context.collection && same_side(context.collection->book));
}

// Families to try for a script, in order of preference, since the caller takes the first one that
// can render. The serif lists keep a serif request in a similar style where possible. None has no
// list of its own and leaves the choice to the general substitutes.
std::vector<std::string_view> script_candidates(CjkScript script, bool serif) {
  switch (script) {
    case CjkScript::Korean:
      if (serif) return {"Batang", "Noto Serif CJK KR", "Apple Myungjo", "Gungsuh", "Arial Unicode MS"};
      return {"Malgun Gothic", "Apple SD Gothic Neo", "Noto Sans CJK KR", "Arial Unicode MS"};
    case CjkScript::Japanese:
      if (serif) return {"MS Mincho", "Noto Serif CJK JP", "Hiragino Mincho ProN", "YuMincho"};
      return {"Yu Gothic", "Hiragino Sans", "Noto Sans CJK JP", "MS Gothic"};
    case CjkScript::Chinese:
      if (serif) return {"SimSun", "Noto Serif CJK SC", "Songti SC", "STSong"};
      return {"Microsoft YaHei", "PingFang SC", "Noto Sans CJK SC", "SimSun"};
    case CjkScript::None:
      break;
  }
  return {};
}

}  // namespace

DocumentFonts survey_document_fonts(const std::vector<model::Page>& pages) {
  FamilyCollector collector;
  for (const model::Page& p : pages) collector.page(p);
  return {std::move(collector.uses), collector.math};
}

// The pieces are joined without separators, which is enough for detecting a script. Absent titles
// and unnamed series add nothing.
std::string collect_chart_text(const model::Chart& chart) {
  std::string text;
  const auto add = [&](const std::optional<std::string>& piece) {
    if (piece) text += *piece;
  };
  add(chart.title);
  add(chart.category_axis_title);
  add(chart.value_axis_title);
  for (const std::string& category : chart.categories) text += category;
  for (const model::ChartSeries& series : chart.series) add(series.name);
  return text;
}

bool can_render_family(const fonts::FontSubstContext& context, std::string_view family, CjkScript script) {
  const std::string key = family_key_of(family);
  if (!context.available_families.contains(key)) return false;
  // The coverage value is a bit mask indexed by the script's enum value: for a script with value
  // 2, a mask of binary 101 passes and 011 does not. An available family without a coverage entry
  // counts as able to render every script.
  const auto coverage = context.family_coverage.find(key);
  if (coverage == context.family_coverage.end()) return true;
  return (coverage->second >> static_cast<unsigned>(script)) & 1u;
}

// Settles the use in order: the family itself, then its base family if the name carries a width,
// then the candidates. The returned pair keeps the requested name as it was written, so it can be
// matched against the document's own spelling.
std::optional<std::pair<std::string, std::string>> rendered_family_for(const fonts::FontSubstContext& context,
                                                                       const FamilyUse& use) {
  const std::string& family = use.family;
  const bool usable = fonts::is_family_usable(family, &context);
  if (usable && can_render_family(context, family, use.script)) return std::nullopt;
  // A name with a width suffix may be served by faces filed under the base family. That counts as
  // rendering as it is only if the base has a face on the same side of normal width and covers the
  // script; otherwise a narrow request would pass with only normal faces behind it.
  if (const auto stretch = fonts::stretch_from_family_name(family)) {
    const std::string base = fonts::strip_family_style_suffixes(qv::base::trim_white_space(family));
    if (usable && has_face_with_stretch_side(context, base, *stretch) &&
        can_render_family(context, base, use.script)) {
      return std::nullopt;
    }
  }
  // The order is the priority: families for the script first, then substitutes for the requested
  // name, then the context's default. A general substitute placed first could win over a family
  // chosen for the script.
  std::vector<std::string> candidates;
  for (std::string_view name : script_candidates(use.script, fonts::is_serif_family(family))) {
    candidates.emplace_back(name);
  }
  for (std::string& name : fonts::substitute_families(family, &context, false)) candidates.push_back(std::move(name));
  if (context.default_family) candidates.push_back(*context.default_family);
  for (const std::string& candidate : candidates) {
    if (can_render_family(context, candidate, use.script)) return std::pair{family, candidate};
  }
  // With no candidate left, text without a CJK script keeps its requested family and no
  // replacement is reported. For CJK text the pair names .notdef instead, so the caller can tell
  // that no tested family covers the script.
  if (use.script == CjkScript::None) return std::nullopt;
  return std::pair{family, std::string(".notdef")};
}

}  // namespace kestrevane::fonts
