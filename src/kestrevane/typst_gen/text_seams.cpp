#include "kestrevane/typst_gen/text_seams.h"

#include "base/unicode.h"
#include "kestrevane/markup/escape.h"
#include "kestrevane/markup/text_style_args.h"

namespace kestrevane::typst_gen {
namespace {

constexpr std::string_view kPageNumberField = "\xEE\x80\x80\xEE\x80\x81";  // U+E000 U+E001

void write_run(std::string& out, const model::Run& run) {
  std::string args;
  bool first = true;
  markup::write_text_style_args(args, first, run.style, {run.text, run.text});
  if (!args.empty()) out += "#text(" + args + ")[";
  std::string_view text = run.text;
  for (std::size_t at = text.find(kPageNumberField); at != std::string_view::npos;
       at = text.find(kPageNumberField)) {
    out += nfc_string(text.substr(0, at));
    out += "#context counter(page).display();";
    text.remove_prefix(at + kPageNumberField.size());
  }
  out += nfc_string(text);
  if (!args.empty()) out += "]";
}

}  // namespace

std::string nfc_string(std::string_view text) {
  const std::string composed = qv::base::to_nfc(text);
  std::string out;
  std::size_t start = 0;
  const auto flush = [&](std::size_t end) {
    if (end > start) out += markup::escape_typst_text(std::string_view(composed).substr(start, end - start));
  };
  for (std::size_t i = 0; i < composed.size();) {
    const char c = composed[i];
    if (c == '\n' || c == '\v') {
      flush(i);
      out += "#linebreak();";
      start = ++i;
    } else if (c == ' ' && i + 1 < composed.size() && composed[i + 1] == ' ') {
      flush(i);
      std::size_t end = i;
      while (end < composed.size() && composed[end] == ' ') ++end;
      out += "#\"" + std::string(end - i, ' ') + "\";";
      start = i = end;
    } else {
      ++i;
    }
  }
  flush(composed.size());
  return out;
}

ConvertOutcome<void> write_paragraph_runs(std::string& out, std::span<const model::Run> runs, const ChunkFrame*,
                                          const LineEdgeRequest&, const TextBoxLineLimits&,
                                          TypstGenContext& context) {
  for (const model::Run& run : runs) {
    if (run.footnote) {
      out += "#footnote[";
      auto inner = write_paragraph_runs(out, *run.footnote, nullptr, {}, {}, context);
      if (!inner) return inner;
      out += "]";
      continue;
    }
    write_run(out, run);
  }
  return {};
}

ConvertOutcome<void> write_runs_with_tab_stops(std::string& out, std::span<const model::Run> runs,
                                               std::optional<std::span<const model::TabStop>>, double,
                                               const TabLayout&, const ChunkFrame* frame, const LineEdgeRequest& edges,
                                               const TextBoxLineLimits& limits, TypstGenContext& context) {
  return write_paragraph_runs(out, runs, frame, edges, limits, context);
}

}  // namespace kestrevane::typst_gen
