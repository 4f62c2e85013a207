/*
 * Extracts the text of a presentation slide by slide. The archive's directory is filtered by entry
 * name and sorted, then each slide part is read under a size cap and its XML walked for text runs.
 * Slides with text are joined under numbered headings in one string. The first entry that fails
 * ends the conversion, and the staging file is written only after the last slide has been read.
 */
#include "convert/richdoc/docs/pptx_text.h"

#include <algorithm>

#include "base/number_parse.h"
#include "base/trim.h"
#include "base/utf8.h"
#include "convert/guards/archive_guard.h"
#include "convert/converters.h"
#include "convert/common/message.h"
#include "convert/common/output.h"
#include "convert/richdoc/docs/body_events.h"
#include "convert/richdoc/docs/entry_text.h"

namespace qv::convert::richdoc {

std::optional<std::uint32_t> slide_number(std::string_view entry_name) {
  constexpr std::string_view kPrefix = "ppt/slides/slide";
  constexpr std::string_view kSuffix = ".xml";
  // At least one character must stand between prefix and suffix, which also keeps the length
  // computed below from wrapping under zero.
  if (entry_name.size() <= kPrefix.size() + kSuffix.size()) return std::nullopt;
  if (!entry_name.starts_with(kPrefix) || !entry_name.ends_with(kSuffix)) return std::nullopt;
  // For "ppt/slides/slide12.xml", 22 characters less 16 and 4 leave the two characters "12".
  return base::parse_u32(entry_name.substr(kPrefix.size(), entry_name.size() - kPrefix.size() - kSuffix.size()));
}

std::vector<SlideEntry> slide_entries(const zip::Archive& archive) {
  std::vector<SlideEntry> slides;
  for (std::size_t i = 0; i < archive.size(); ++i) {
    const zip::Entry& entry = archive.entry(i);
    // A slide name is ASCII, so a name that is not UTF-8 as stored can never be one.
    if (!base::is_valid_utf8(entry.raw_name)) continue;
    if (const std::optional<std::uint32_t> number = slide_number(entry.raw_name)) {
      // The directory index is kept because sorting loses the position by which the entry is
      // opened later.
      slides.push_back(SlideEntry{*number, entry.raw_name, i});
    }
  }
  // Comparing numbers puts slide 2 before slide 10, which byte order would not. The name settles
  // ties such as "slide01.xml" and "slide1.xml", and entries with equal names keep their directory
  // order.
  std::stable_sort(slides.begin(), slides.end(), [](const SlideEntry& a, const SlideEntry& b) {
    if (a.number != b.number) return a.number < b.number;
    return a.name < b.name;
  });
  return slides;
}

base::Result<std::string> slide_text(std::string_view xml) {
  std::string text;
  bool in_text = false;
  auto walked = walk_body_events(xml, [&](const BodyEvent& e) {
    if (e.kind == BodyEventKind::text) {
      // Character data outside a:t, such as indentation between elements, is dropped.
      if (in_text) text += e.text;
    } else if (e.is(BodyEventKind::start, "a:t")) {
      in_text = true;
    } else if (e.is(BodyEventKind::end, "a:t")) {
      in_text = false;
    } else if (e.is(BodyEventKind::end, "a:p") || e.opens("a:br")) {
      // A line break keeps the two lines apart, as a paragraph end does. PowerPoint writes
      // it with start and end tags around its run properties.
      text += '\n';
    }
  });
  if (!walked) return std::move(walked).take_error();
  return text;
}

}  // namespace qv::convert::richdoc

namespace qv::convert {

base::Result<void> pptx_to_text(const path& source, const path& staging) {
  base::Result<zip::Archive> archive = guards::open_zip_guarded(source, ".pptx");
  if (!archive) return std::move(archive).take_error();
  std::string out;
  for (const richdoc::SlideEntry& slide : richdoc::slide_entries(*archive)) {
    base::Result<zip::EntryReader> entry = archive->open_entry(slide.index);
    if (!entry) return std::move(entry).take_error();
    base::Result<std::string> xml = richdoc::read_entry_text_limited(*entry, richdoc::kMaxSlidePartBytes, slide.name);
    if (!xml) return std::move(xml).take_error();
    base::Result<std::string> text = richdoc::slide_text(*xml);
    if (!text) return std::move(text).take_error();
    // A slide without visible text loses its heading too, so with slide 2 blank the headings go
    // from 1 to 3.
    if (base::trim_white_space(*text).empty()) continue;
    out += message("--- Slide {} ---\n", slide.number);
    out += *text;
    out += '\n';
  }
  if (base::trim_white_space(out).empty()) return base::fail("No text found in this presentation. Nothing was saved.");
  return write_staging_bytes(staging, out);
}

}  // namespace qv::convert
