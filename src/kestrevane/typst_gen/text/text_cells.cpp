/*
 * Settings for the text writers are kept per thread, so that deep calls can read them without
 * extra parameters. A scope object swaps in a new value when built and puts the previous one back
 * when destroyed, also on an early return. Scopes may nest, but must end in reverse order and on
 * the thread that began them, or a stale value is restored.
 */
#include "kestrevane/typst_gen/text/text_cells.h"

#include <utility>

namespace kestrevane::typst_gen {
namespace {

// A new thread starts from these defaults and does not inherit values set by scopes on the thread
// that launched it.
thread_local std::uint8_t t_page_number_format = 0;
thread_local std::uint64_t t_leading_slide_count = 0;
thread_local bool t_slide_content = false;
thread_local bool t_text_box_shape = false;
thread_local bool t_string_run_text = false;
thread_local std::optional<double> t_slide_line_width;

}  // namespace

std::uint8_t page_number_format() { return t_page_number_format; }
std::uint64_t leading_slide_count() { return t_leading_slide_count; }
bool slide_content_flag() { return t_slide_content; }
bool text_box_shape_mode() { return t_text_box_shape; }
bool string_run_text() { return t_string_run_text; }
std::optional<double> slide_line_width() { return t_slide_line_width; }

PageNumberFormatScope::PageNumberFormatScope(std::uint8_t format)
    : previous_(std::exchange(t_page_number_format, format)) {}
PageNumberFormatScope::~PageNumberFormatScope() { t_page_number_format = previous_; }

LeadingSlideCountScope::LeadingSlideCountScope(std::uint64_t count)
    : previous_(std::exchange(t_leading_slide_count, count)) {}
LeadingSlideCountScope::~LeadingSlideCountScope() { t_leading_slide_count = previous_; }

SlideContentScope::SlideContentScope(bool on) : previous_(std::exchange(t_slide_content, on)) {}
SlideContentScope::~SlideContentScope() { t_slide_content = previous_; }

TextBoxShapeScope::TextBoxShapeScope(bool on) : previous_(std::exchange(t_text_box_shape, on)) {}
TextBoxShapeScope::~TextBoxShapeScope() { t_text_box_shape = previous_; }

StringRunTextScope::StringRunTextScope(bool on) : previous_(std::exchange(t_string_run_text, on)) {}
StringRunTextScope::~StringRunTextScope() { t_string_run_text = previous_; }

// Passing no width hides the one set by an outer scope until this scope ends.
SlideLineWidthScope::SlideLineWidthScope(std::optional<double> width)
    : previous_(std::exchange(t_slide_line_width, width)) {}
SlideLineWidthScope::~SlideLineWidthScope() { t_slide_line_width = previous_; }

}  // namespace kestrevane::typst_gen
