/*
 * Reads runs from a part's raw XML and later matches them to the runs of the object model.
 * `scan_runs` files a record per counted run under its paragraph, with its text stripped of white
 * space, its breaks, rules and ligatures. `match_run_scan` then compares that text with the
 * converted run's and stops lending anything after the first difference. Small capitals take a
 * simpler path: a flat list of flags, one per closed run in the body, read back purely by
 * position.
 */
#include "kestrevane/parser/docx/prescan/scan_runs.h"

#include "base/utf8.h"
#include "base/unicode.h"
#include "kestrevane/parser/docx/objects/symbol_characters.h"
#include "kestrevane/parser/docx/prescan/vml_rule.h"
#include "kestrevane/parser/drawingml/attributes.h"
#include "kestrevane/xml/mentions.h"
#include "kestrevane/xml/reader.h"

namespace kestrevane::parser::docx::inline prescan {
namespace {

// Every run's text passes here: ASCII, most of it, is judged byte by byte.
void append_without_white_space(std::string& out, std::string_view text) {
  // The kept stretches of ASCII go in whole; every run's text passes here.
  std::size_t plain = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x80 && byte != ' ' && (byte < '\t' || byte > '\r')) {
      ++i;
      continue;
    }
    // Flushes the stretch kept so far, then deals with the one character that ended it. For "ab c"
    // this adds "ab", and the call after the loop adds "c".
    out.append(text, plain, i - plain);
    if (byte < 0x80) {
      ++i;
    } else {
      const qv::base::DecodedChar decoded = qv::base::decode_utf8_char(text.substr(i));
      if (!qv::base::is_white_space(decoded.code_point)) qv::base::append_utf8(out, decoded.code_point);
      i += decoded.length;
    }
    plain = i;
  }
  out.append(text, plain, std::string_view::npos);
}

std::optional<model::LigatureSet> read_ligatures_attr(const xml::Event& tag) {
  const auto val = read_attr_decoded(tag, "val");
  if (!val) return std::nullopt;
  return parse_ligatures(*val);
}

// `exclusion_depth` is the number of excluded containers around the paragraph itself. A run is
// counted when its own number is equal: a run in a deletion inside the paragraph has one more and
// is left out.
struct OpenParagraph {
  std::size_t index = 0;
  std::size_t exclusion_depth = 0;
};

// The two indices mean something only when `counted` is true. Uncounted runs are still stacked, so
// that each end tag pops its own entry.
struct OpenRun {
  bool counted = false;
  std::size_t paragraph = 0;
  std::size_t run = 0;
};

class RunScan {
 public:
  explicit RunScan(ParagraphCursor<RunScanParagraph>& out) : out_(out) {}

  // The innermost run must belong to the innermost paragraph. When a text box opens a paragraph
  // inside a run, the outer run stops being current until that paragraph closes. The pointer goes
  // stale once a paragraph or run is added.
  RunScanRecord* current() {
    if (runs_.empty() || !runs_.back().counted || paragraphs_.empty()) return nullptr;
    if (paragraphs_.back().index != runs_.back().paragraph) return nullptr;
    return &out_.values[runs_.back().paragraph].value.runs[runs_.back().run];
  }

  void on_open(const xml::Event& event) {
    const std::string_view name = event.local_name();
    const bool start = event.is(xml::EventKind::Start);
    if (skip_depth_ > 0) {
      // Content of a skipped subtree is ignored, except for a rect directly in the outermost
      // skipped level of a pict, which may be a horizontal rule of the run around it.
      if (skip_depth_ == 1 && name == "rect" && rule_target_) {
        if (auto rule = read_vml_horizontal_rule(event)) {
          out_.values[rule_target_->paragraph].value.runs[rule_target_->run].horizontal_rules.push_back(*rule);
        }
      }
      // Only names of skipped subtrees are counted here, and `on_end` counts down by the same
      // names, so other elements inside cannot upset the balance.
      if (start && is_skipped_subtree(name)) ++skip_depth_;
      return;
    }
    if (is_skipped_subtree(name)) {
      if (!start) return;
      if (name == "pict") {
        rule_target_.reset();
        if (current()) rule_target_ = runs_.back();
      }
      skip_depth_ = 1;
      return;
    }
    if (is_excluded_run_container(name)) {
      if (start) ++exclusion_depth_;
      return;
    }
    if (name == "p") {
      if (!in_body_) return;
      // An empty paragraph also gets an entry, otherwise the entries would fall behind the
      // document's paragraphs. It is not stacked, since no end tag follows.
      out_.values.push_back({std::nullopt, {}});
      if (start) paragraphs_.push_back({out_.values.size() - 1, exclusion_depth_});
    } else if (name == "r") {
      if (!in_body_) return;
      OpenRun run;
      run.counted = !paragraphs_.empty() && paragraphs_.back().exclusion_depth == exclusion_depth_;
      if (run.counted) {
        run.paragraph = paragraphs_.back().index;
        // A run nested in a counted run of the same paragraph writes to the outer run's record, so
        // both together make one record.
        if (current() && runs_.back().paragraph == run.paragraph) {
          run.run = runs_.back().run;
        } else {
          auto& records = out_.values[run.paragraph].value.runs;
          records.emplace_back();
          run.run = records.size() - 1;
        }
      }
      if (start) runs_.push_back(run);
    } else if (name == "t") {
      if (start && current()) in_text_ = true;
    } else if (name == "sym") {
      if (RunScanRecord* run = current()) {
        append_without_white_space(run->text,
                                   symbol_character_text(read_attr_decoded(event, "font"), read_attr_decoded(event, "char")));
      }
    } else if (name == "br") {
      RunScanRecord* run = current();
      if (!run) return;
      const auto type = read_attr_decoded(event, "type");
      // Page and column breaks are left out, by the same test as in `match_run_scan`. The two must
      // agree or the break counts would differ.
      if (type == "page" || type == "column") return;
      const auto clear = read_attr_decoded(event, "clear");
      run->breaks.push_back(clear == "left" ? 0 : clear == "right" ? 1 : clear == "all" ? 2 : kBreakNoClear);
    } else if (name == "pPr") {
      if (start && !paragraphs_.empty()) in_paragraph_properties_ = true;
    } else if (name == "rPr") {
      // The rPr inside a pPr describes the paragraph mark, so it must not open the run's
      // properties.
      if (start && !in_paragraph_properties_ && current()) in_run_properties_ = true;
    } else if (name == "body") {
      if (start) in_body_ = true;
    } else if (name == "pStyle") {
      if (in_paragraph_properties_ && !paragraphs_.empty()) {
        out_.values[paragraphs_.back().index].style_id = read_attr_decoded(event, "val");
      }
    } else if (name == "ligatures") {
      if (in_run_properties_) {
        if (RunScanRecord* run = current()) run->ligatures = read_ligatures_attr(event);
      }
    }
  }

  void on_text(std::string_view text) {
    if (!in_text_) return;
    if (RunScanRecord* run = current()) append_without_white_space(run->text, text);
  }

  void on_end(std::string_view name) {
    if (skip_depth_ > 0) {
      // The rule target is dropped only when the outermost skipped subtree closes.
      if (is_skipped_subtree(name) && --skip_depth_ == 0) rule_target_.reset();
      return;
    }
    if (exclusion_depth_ > 0 && is_excluded_run_container(name)) --exclusion_depth_;
    if (name == "t") {
      in_text_ = false;
    } else if (name == "r" && in_body_) {
      if (!runs_.empty()) runs_.pop_back();
      in_run_properties_ = false;
    } else if (name == "p" && in_body_) {
      if (!paragraphs_.empty()) paragraphs_.pop_back();
      in_paragraph_properties_ = false;
    } else if (name == "rPr") {
      in_run_properties_ = false;
    } else if (name == "pPr") {
      in_paragraph_properties_ = false;
    } else if (name == "body") {
      in_body_ = false;
    }
  }

 private:
  ParagraphCursor<RunScanParagraph>& out_;
  std::vector<OpenParagraph> paragraphs_;
  std::vector<OpenRun> runs_;
  std::optional<OpenRun> rule_target_;
  std::size_t skip_depth_ = 0;
  std::size_t exclusion_depth_ = 0;
  bool in_body_ = false;
  bool in_paragraph_properties_ = false;
  bool in_run_properties_ = false;
  bool in_text_ = false;
};

}  // namespace

// The set names come in a fixed order, the first in lower case and later ones with a capital:
// "standardContextual" sets two flags. "contextualStandard" leaves "Standard" over and is
// rejected. "none" gives a set with no flags, which differs from no result.
std::optional<model::LigatureSet> parse_ligatures(std::string_view text) {
  if (text == "all") return model::LigatureSet{true, true, true, true};
  if (text == "none") return model::LigatureSet{};
  struct Name {
    std::string_view lower;
    std::string_view capital;
    bool model::LigatureSet::*flag;
  };
  static constexpr Name kNames[] = {
      {"standard", "Standard", &model::LigatureSet::standard},
      {"contextual", "Contextual", &model::LigatureSet::contextual},
      {"historical", "Historical", &model::LigatureSet::historical},
      {"discretional", "Discretional", &model::LigatureSet::discretionary},
  };
  model::LigatureSet set;
  bool any = false;
  for (const Name& name : kNames) {
    const std::string_view expected = any ? name.capital : name.lower;
    if (!text.starts_with(expected)) continue;
    text.remove_prefix(expected.size());
    set.*name.flag = true;
    any = true;
  }
  if (!any || !text.empty()) return std::nullopt;
  return set;
}

// Compares the undecoded value, and unlike `read_on_off_attr` it does not take "off" for false.
bool has_false_val_attr(const xml::Event& tag) {
  for (const xml::Attribute& a : tag.attributes()) {
    if (a.local_name() == "val" && (a.raw_value == "0" || a.raw_value == "false")) return true;
  }
  return false;
}

bool is_excluded_run_container(std::string_view local_name) {
  return local_name == "del" || local_name == "moveFrom" || local_name == "oMath" || local_name == "oMathPara";
}

SmallCapsRuns scan_small_caps_runs(const std::string* part_xml) {
  SmallCapsRuns result;
  // No flags read as no small capitals.
  if (!part_xml || !xml::may_hold_element(*part_xml, "smallCaps")) return result;
  xml::Reader reader(*part_xml);
  bool in_body = false;
  bool in_run = false;
  bool in_run_properties = false;
  bool flag = false;
  while (true) {
    auto event = reader.next();
    if (!event || event->is(xml::EventKind::Eof)) break;
    const std::string_view name = event->local_name();
    if (event->opens()) {
      if (name == "body") {
        in_body = true;
      } else if (name == "r" && in_body) {
        in_run = true;
        flag = false;
      } else if (name == "rPr" && in_run) {
        in_run_properties = true;
      } else if (name == "smallCaps" && in_run_properties && !has_false_val_attr(*event)) {
        flag = true;
      }
    } else if (event->is(xml::EventKind::End)) {
      if (name == "r" && in_body) {
        // Runs without small capitals add a false, so positions keep in step with the runs.
        result.flags.push_back(flag);
        flag = in_run = in_run_properties = false;
      } else if (name == "rPr") {
        in_run_properties = false;
      } else if (name == "body") {
        in_body = false;
      }
    }
  }
  return result;
}

ParagraphCursor<RunScanParagraph> scan_runs(const std::string* part_xml) {
  ParagraphCursor<RunScanParagraph> cursor;
  cursor.name = kRunScanCursor;
  if (!part_xml) return cursor;
  // References arrive as events of their own, so a word with one in the middle comes in three
  // pieces, which `on_text` joins in the record.
  xml::Reader reader(*part_xml, {.split_references = true});
  RunScan scan(cursor);
  while (true) {
    auto event = reader.next();
    if (!event || event->is(xml::EventKind::Eof)) break;
    if (event->opens()) {
      scan.on_open(*event);
    } else if (event->is(xml::EventKind::End)) {
      scan.on_end(event->local_name());
    } else if (event->is(xml::EventKind::Text)) {
      if (const auto text = event->text()) scan.on_text(text->view());
    } else if (event->is(xml::EventKind::GeneralRef)) {
      if (const auto text = drawingml::resolve_general_ref(*event)) scan.on_text(*text);
    }
  }
  return cursor;
}

RunScanMatch match_run_scan(RunScanCursor& cursor, std::span<const DocxRunChild> children) {
  // The position moves on at every call, even when nothing is returned.
  const std::size_t at = cursor.position++;
  if (cursor.desynced || at >= cursor.runs.size()) return {};
  const RunScanRecord& record = cursor.runs[at];
  std::string text;
  std::size_t wrapping_breaks = 0;
  for (const DocxRunChild& child : children) {
    if (const auto* piece = std::get_if<DocxText>(&child)) append_without_white_space(text, piece->text);
    if (const auto* line_break = std::get_if<DocxBreak>(&child)) {
      if (line_break->type != "page" && line_break->type != "column") ++wrapping_breaks;
    }
  }
  // White space was stripped from both sides, so a difference in spacing alone does not break the
  // match.
  if (text != record.text) {
    cursor.desynced = true;
    return {};
  }
  RunScanMatch match;
  // Breaks are handed over only when their number agrees: two recorded against one converted gives
  // none, while the rules and ligatures still go through.
  if (record.breaks.size() == wrapping_breaks) match.breaks = record.breaks;
  match.horizontal_rules = record.horizontal_rules;
  match.ligatures = record.ligatures;
  return match;
}

// Past the end of the flags the answer is false, which also covers a part that was not scanned
// because it has no smallCaps.
bool next_small_caps(SmallCapsRuns& scan) {
  const std::size_t at = scan.position++;
  return at < scan.flags.size() && scan.flags[at];
}

}  // namespace kestrevane::parser::docx::prescan
