// The font families a document uses, and which of them this conversion must render
// with another family.
#pragma once

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kestrevane/fonts/subst_context.h"
#include "kestrevane/fonts/substitute_tables.h"
#include "kestrevane/model/page.h"

namespace kestrevane::fonts {

struct FamilyUse {
  std::string family;  // trimmed, except a chart's names
  fonts::CjkScript script = fonts::CjkScript::None;
  auto operator<=>(const FamilyUse&) const = default;
};

struct DocumentFonts {
  std::set<FamilyUse> uses;
  // Some text of the document holds an equation, which only a face with a math table sets.
  bool math = false;
};

// Both in one walk: a long sheet's cells are many.
DocumentFonts survey_document_fonts(const std::vector<model::Page>& pages);

// The texts a chart shows, run together: its title, axis titles, categories and series
// names.
std::string collect_chart_text(const model::Chart& chart);

bool can_render_family(const fonts::FontSubstContext& context, std::string_view family, fonts::CjkScript script);

// (requested family, family rendered instead), or none when the family renders as it is.
std::optional<std::pair<std::string, std::string>> rendered_family_for(const fonts::FontSubstContext& context,
                                                                       const FamilyUse& use);

}  // namespace kestrevane::fonts
