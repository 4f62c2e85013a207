// Per-thread values of one generation that writers deep inside it read.
#pragma once

#include <cstdint>

namespace kestrevane::typst_gen {

// Pages before the document's first page that is not a slide.
std::uint64_t leading_slide_count();
// On while the elements of a slide are written.
bool slide_content_flag();

class LeadingSlideCountScope {
 public:
  explicit LeadingSlideCountScope(std::uint64_t count);
  LeadingSlideCountScope(const LeadingSlideCountScope&) = delete;
  LeadingSlideCountScope& operator=(const LeadingSlideCountScope&) = delete;
  ~LeadingSlideCountScope();

 private:
  std::uint64_t previous_;
};

class SlideContentScope {
 public:
  explicit SlideContentScope(bool on);
  SlideContentScope(const SlideContentScope&) = delete;
  SlideContentScope& operator=(const SlideContentScope&) = delete;
  ~SlideContentScope();

 private:
  bool previous_;
};

}  // namespace kestrevane::typst_gen
