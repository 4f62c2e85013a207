// Run facts the DOCX object model loses: small capitals, and per paragraph the runs'
// white-space-free texts (the alignment key), text-wrapping break clears, VML horizontal
// rules and ligature settings.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kestrevane/model/paragraph.h"
#include "kestrevane/model/text_style.h"
#include "kestrevane/parser/docx/prescan/scan_paragraphs.h"
#include "kestrevane/parser/docx/objects/docx_records.h"
#include "kestrevane/xml/event.h"

namespace kestrevane::parser::docx::inline prescan {

struct SmallCapsRuns {
  std::vector<bool> flags;  // in the order the runs end
  std::size_t position = 0;
};

inline constexpr std::uint8_t kBreakNoClear = 255;

struct RunScanRecord {
  std::string text;                  // without any white space
  std::vector<std::uint8_t> breaks;  // 0 clear left, 1 right, 2 all, 255 none
  std::vector<model::HorizontalRule> horizontal_rules;
  std::optional<model::LigatureSet> ligatures;
  bool operator==(const RunScanRecord&) const = default;
};

struct RunScanParagraph {
  std::vector<RunScanRecord> runs;
  bool operator==(const RunScanParagraph&) const = default;
};

inline constexpr std::string_view kRunScanCursor = "run scan";

// The run-scan entries of one paragraph, taken run by run.
struct RunScanCursor {
  std::vector<RunScanRecord> runs;
  std::size_t position = 0;
  bool desynced = false;
};

struct RunScanMatch {
  std::vector<std::uint8_t> breaks;
  std::vector<model::HorizontalRule> horizontal_rules;
  std::optional<model::LigatureSet> ligatures;
};

// The next entry when its text is the run's text, white space aside; the first mismatch
// silences the cursor for the rest of the paragraph. Break clears count only when the
// entry has one per text-wrapping break of the run.
RunScanMatch match_run_scan(RunScanCursor& cursor, std::span<const DocxRunChild> children);

// The next small-capitals flag; false once the scan is used up.
bool next_small_caps(SmallCapsRuns& scan);

SmallCapsRuns scan_small_caps_runs(const std::string* part_xml);
ParagraphCursor<RunScanParagraph> scan_runs(const std::string* part_xml);

// The w14 ligature values: "all", "none", or the set flags' names run together in a
// fixed order; none when unrecognised.
std::optional<model::LigatureSet> parse_ligatures(std::string_view text);
bool has_false_val_attr(const xml::Event& tag);
bool is_excluded_run_container(std::string_view local_name);

}  // namespace kestrevane::parser::docx::prescan
