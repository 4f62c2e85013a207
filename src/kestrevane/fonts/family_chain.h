// The families the engine is asked to try for a piece of text, in order.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "kestrevane/fonts/face_resolution.h"
#include "kestrevane/fonts/line_metrics.h"
#include "kestrevane/fonts/substitution.h"

namespace kestrevane::fonts {

// The family (when usable), CJK and symbol fallbacks for the text, its substitutes,
// coverage fallbacks, then the default family.
Families build_family_chain(std::string_view family, std::string_view text,
                            const FontSubstContext* context);

// For text whose style names a Latin family and a different East Asian one.
Families build_family_chain_east_asian(std::string_view latin_family, std::string_view east_asian_family,
                                       std::string_view text, const FontSubstContext* context);

// While one lives on this thread, the chains above work out each family's substitutes
// once, and so are its availability, face and line metrics. Open it where the fonts and the
// document's style map stay the same, as they do through one generation, whose runs ask
// for the same few families run after run.
class SubstitutesMemoScope {
 public:
  SubstitutesMemoScope();
  SubstitutesMemoScope(const SubstitutesMemoScope&) = delete;
  SubstitutesMemoScope& operator=(const SubstitutesMemoScope&) = delete;
  ~SubstitutesMemoScope();

  // By family, and whether its base family's substitutes follow.
  using Memo = std::map<std::pair<std::string, bool>, Families, std::less<>>;
  // The chains of ASCII text by family, kept where a family of the chain covers ASCII and
  // so no character of the text chose one.
  using AsciiChains = std::map<std::string, Families, std::less<>>;

 private:
  AvailabilityMemoScope availability_;
  FaceMemoScope faces_;
  LineMetricsMemoScope line_metrics_;
  std::unique_ptr<Memo> memo_;
  Memo* outer_ = nullptr;
  std::unique_ptr<AsciiChains> ascii_chains_;
  AsciiChains* outer_ascii_chains_ = nullptr;
};

}  // namespace kestrevane::fonts
