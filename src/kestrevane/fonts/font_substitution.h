// The font state of one conversion: which folders and faces it can use, and an index of
// their families, so that every family the document names can be checked and replaced.
// A document in Arial and Times New Roman alone, without extra fonts, needs none.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "kestrevane/convert.h"
#include "kestrevane/fonts/embedded_fonts.h"
#include "kestrevane/fonts/family_index.h"
#include "kestrevane/fonts/subst_context.h"
#include "kestrevane/model/page.h"
#include "kestrevane/render/typst_fonts.h"

namespace kestrevane::fonts {

std::set<std::string> folder_family_names(const std::vector<fonts::FontSource>& sources);

// True when every family the pages name is blank, Arial or Times New Roman.
bool pages_use_only_standard_fonts(const std::vector<model::Page>& pages);

// None: the fast path, no font state of its own.
std::optional<fonts::FontSubstContext> substitute_document_fonts(const std::vector<model::Page>& pages,
                                                                 const ConvertOptions& options,
                                                                 const EmbeddedFontSet* embedded,
                                                                 const std::vector<render::Font>& loaded);

}  // namespace kestrevane::fonts
