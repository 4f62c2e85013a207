// Per-thread settings of one generation that the run writers read instead of taking
// them as arguments. Each scope sets its value and puts the previous one back.
#pragma once

#include <cstdint>
#include <optional>

namespace kestrevane::typst_gen {

// 0 decimal, 1 lower-case Roman, 2 upper-case Roman, 3 lower-case letter,
// 4 upper-case letter.
std::uint8_t page_number_format();
// Pages before the first page that is not a slide.
std::uint64_t leading_slide_count();
// On while a slide's positioned elements are written.
bool slide_content_flag();
// On while a text-box shape is written.
bool text_box_shape_mode();
// On while a paragraph of thousands of runs is written: each run's text is one string.
bool string_run_text();
// The width in pt a slide paragraph's lines wrap at, while one is written; none when
// its lines do not wrap or the width is not known.
std::optional<double> slide_line_width();

class PageNumberFormatScope {
 public:
  explicit PageNumberFormatScope(std::uint8_t format);
  PageNumberFormatScope(const PageNumberFormatScope&) = delete;
  PageNumberFormatScope& operator=(const PageNumberFormatScope&) = delete;
  ~PageNumberFormatScope();

 private:
  std::uint8_t previous_;
};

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

class TextBoxShapeScope {
 public:
  explicit TextBoxShapeScope(bool on);
  TextBoxShapeScope(const TextBoxShapeScope&) = delete;
  TextBoxShapeScope& operator=(const TextBoxShapeScope&) = delete;
  ~TextBoxShapeScope();

 private:
  bool previous_;
};

class StringRunTextScope {
 public:
  explicit StringRunTextScope(bool on);
  StringRunTextScope(const StringRunTextScope&) = delete;
  StringRunTextScope& operator=(const StringRunTextScope&) = delete;
  ~StringRunTextScope();

 private:
  bool previous_;
};

class SlideLineWidthScope {
 public:
  explicit SlideLineWidthScope(std::optional<double> width);
  SlideLineWidthScope(const SlideLineWidthScope&) = delete;
  SlideLineWidthScope& operator=(const SlideLineWidthScope&) = delete;
  ~SlideLineWidthScope();

 private:
  std::optional<double> previous_;
};

}  // namespace kestrevane::typst_gen
