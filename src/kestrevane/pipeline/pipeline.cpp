#include <algorithm>
#include <chrono>
#include <cstring>
#include <exception>
#include <set>
#include <string>
#include <system_error>
#include <thread>

#include "kestrevane/convert.h"
#include "kestrevane/fonts/document_families.h"
#include "kestrevane/compile/failures.h"
#include "kestrevane/fonts/embedded_fonts.h"
#include "kestrevane/fonts/face_resolution.h"
#include "kestrevane/fonts/font_substitution.h"
#include "kestrevane/fonts/builtin_faces.h"
#include "kestrevane/fonts/family_names.h"
#include "kestrevane/fonts/font_cache.h"
#include "kestrevane/fonts/metric_twins.h"
#include "kestrevane/fonts/slot_reads.h"
#include "kestrevane/fonts/subst_context.h"
#include "kestrevane/compile/long_flow.h"
#include "kestrevane/markup/text_state.h"
#include "kestrevane/model/budget.h"
#include "kestrevane/model/slide_budget.h"
#include "kestrevane/model/held_text.h"
#include "kestrevane/compile/office_world.h"
#include "kestrevane/compile/split_compile.h"
#include "kestrevane/pipeline/parser_table.h"
#include "kestrevane/render/pdf_compile.h"
#include "kestrevane/render/range_compile.h"
#include "kestrevane/render/typst_fonts.h"
#include "kestrevane/markup/right_to_left_markup.h"
#include "kestrevane/markup/typst_generator.h"
#include "platform/memory_reuse.h"

namespace kestrevane {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::uint8_t kCompoundFileSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};

Duration since(Clock::time_point start) {
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start).count();
  const auto total = static_cast<std::uint64_t>(ns < 0 ? 0 : ns);
  return Duration{total / 1'000'000'000u, static_cast<std::uint32_t>(total % 1'000'000'000u)};
}

ConvertOutcome<std::vector<render::Font>> option_faces(const ConvertOptions& options) {
  std::vector<render::Font> faces;
  for (std::size_t k = 0; k < options.font_data.size(); ++k) {
    std::vector<render::Font> parsed = render::parse_font_faces(options.font_data[k]);
    if (parsed.empty()) {
      return ConvertError::render("registered font at index " + std::to_string(k) + " contains no usable font faces");
    }
    for (render::Font& face : parsed) faces.push_back(std::move(face));
  }
  return faces;
}

ConvertOutcome<pipeline::ParsedDocument> run_parser(std::span<const std::uint8_t> input, Format format,
                                          const ConvertOptions& options) {
  const auto parser = pipeline::document_parser(format);
  if (!parser) return ConvertError::parse(std::string("no ") + format_tag(format) + " reader is available");
  // A sheet's reader measures every cell's text in the few families its styles name.
  const fonts::FaceMemoScope faces;
  try {
    return parser->parse(input, options);
  } catch (...) {
    return ConvertError::parse("upstream parser panicked: " + compile::failure_text(std::current_exception(),
                                                                                    "unknown panic"));
  }
}

bool has_own_family(const std::vector<render::Font>& faces, std::string_view family) {
  return std::any_of(faces.begin(), faces.end(), [&](const render::Font& f) { return f.info().family() == family; });
}

bool uses_family_key(const std::set<fonts::FamilyUse>& uses, std::initializer_list<std::string_view> keys) {
  for (const fonts::FamilyUse& use : uses) {
    const std::string key = fonts::family_lookup_key(use.family);
    if (std::find(keys.begin(), keys.end(), key) != keys.end()) return true;
  }
  return false;
}

bool has_math_face(const std::vector<render::Font>& faces) {
  return std::any_of(faces.begin(), faces.end(),
                     [](const render::Font& face) { return (face.info().flags() & render::kFontMath) != 0; });
}

qv::base::Result<void> add_builtin_faces(const fonts::DocumentFonts& used, std::vector<render::Font>& faces) {
  // Typst math sets only with a face that has a math table; the engine ships one.
  if (used.math && !has_math_face(faces)) {
    for (const render::Font& face : render::bundled_fonts()) {
      if ((face.info().flags() & render::kFontMath) != 0) faces.push_back(face);
    }
  }
  using Loader = qv::base::Result<std::span<const render::Font>> (*)();
  struct Rule {
    std::initializer_list<std::string_view> keys;
    std::string_view family;
    Loader load;
  };
  const Rule rules[] = {
      {{"the hand black", "avenir next w1g medium", "avenir next lt pro"}, "Noto Serif", &fonts::builtin_noto_serif_faces},
      {{"aptos"}, "Noto Sans", &fonts::builtin_noto_sans_face},
      {{"segoe ui"}, "Selawik", &fonts::builtin_selawik_faces},
  };
  for (const Rule& rule : rules) {
    if (!uses_family_key(used.uses, rule.keys) || has_own_family(faces, rule.family)) continue;
    auto builtin = rule.load();
    if (!builtin) return std::move(builtin).take_error();
    faces.insert(faces.end(), builtin->begin(), builtin->end());
  }
  return qv::base::ok();
}

std::vector<ConversionWarning> fallback_warnings(const fonts::FontSubstContext& context,
                                                 const std::set<fonts::FamilyUse>& uses, Format format) {
  std::set<std::pair<std::string, std::string>> pairs;  // ordered and distinct
  for (const fonts::FamilyUse& use : uses) {
    if (auto pair = fonts::rendered_family_for(context, use)) pairs.insert(std::move(*pair));
  }
  std::vector<ConversionWarning> warnings;
  for (const auto& [from, to] : pairs) warnings.push_back(ConversionWarning::fallback(format_tag(format), from, to));
  return warnings;
}

// The markup and the runs of it the engine parsed while it was written.
struct WrittenMarkup {
  markup::GeneratedTypst generated;
  render::EarlyParts early;
};

ConvertOutcome<WrittenMarkup> generate_once(const markup::TypstGenerator& generator, const model::Document& document,
                                            const ConvertOptions& options, bool right_to_left) {
  const markup::RtlModeScope rtl(right_to_left);
  try {
    // Each writing gets parts of its own: a second one writes other runs under the same indices.
    render::EarlyParts early;
    const markup::RunSink sink = [&early](std::size_t index, std::string_view run) { early.add(index, run); };
    const markup::RunSinkScope handed(&sink);
    auto generated = generator(document, options);
    if (!generated) return generated.error();
    return WrittenMarkup{std::move(generated).value(), std::move(early)};
  } catch (...) {
    return compile::generation_failure(std::current_exception());
  }
}

// Both runs under the conversion's settings, put back on every way out.
ConvertOutcome<WrittenMarkup> generate(const model::Document& document, const ConvertOptions& options,
                                       const fonts::FontSubstContext* context) {
  const markup::TypstGenerator generator = markup::typst_generator();
  if (!generator) return ConvertError::render("no Typst generator is available");
  const fonts::GenericClassScope classes(document.style_map);
  const fonts::FamilyFallbackScope fallback(document.fallback_family);
  const fonts::FontSubstScope font_state(context);
  const fonts::FaceMemoScope faces;
  const markup::LegacyLayoutScope legacy(document.legacy_layout != 0);
  const markup::PunctuationSqueezeScope squeeze(document.compress_punctuation != 0);
  auto first = generate_once(generator, document, options, false);
  if (!first) return first;
  // Decided by what the generator wrote, never by text that could come from the document.
  if (!first->generated.wrote_right_to_left && !markup::has_right_to_left_char(first->generated.markup)) return first;
  return generate_once(generator, document, options, true);
}

// Once exported, a long document's pages and what the engine memoised while laying them
// out are the largest part of the heap. Taking them apart costs tens of milliseconds that
// nothing waits for, so it runs on a thread of its own (here, when none starts). Emptied
// before export instead, the memo costs that time on the way, for a peak a few MiB lower.
void release_in_background(render::LaidOutDocument document) {
  const auto release = [](render::LaidOutDocument held) {
    { const render::LaidOutDocument dropped = std::move(held); }
    render::process_typst_cache_state().evict_when_idle();
    qv::platform::return_freed_memory();
  };
  try {
    std::thread(release, std::move(document)).detach();
  } catch (const std::system_error&) {
    release(std::move(document));
  }
}

ConvertError markup_too_large() { return ConvertError::render(compile::markup_too_large_message()); }

void remove_repeated_warnings(std::vector<ConversionWarning>& warnings) {
  std::set<std::string> seen;
  std::erase_if(warnings, [&](const ConversionWarning& w) { return !seen.insert(w.display()).second; });
}

ConversionResult finished(render::CompiledPdf compiled, std::vector<ConversionWarning> warnings,
                          ConversionMetrics metrics, std::size_t input_bytes) {
  remove_repeated_warnings(warnings);
  metrics.input_bytes = input_bytes;
  metrics.pdf_bytes = compiled.pdf.size();
  metrics.page_count = compiled.page_count;
  return ConversionResult{std::move(compiled.pdf), std::move(warnings), metrics};
}

ConvertOutcome<ConversionResult> run_conversion(std::span<const std::uint8_t> input, Format format,
                                                const ConvertOptions& options) {
  const auto total_start = Clock::now();
  ConversionMetrics metrics;
  auto own = option_faces(options);
  if (!own) return own.error();
  std::vector<render::Font> faces = std::move(own).value();
  // The system fonts are found while the document is read.
  const qv::base::KeptThreadJob system_fonts = fonts::discover_system_fonts_ahead();
  // Kept to the end: dropping it removes its folder, on every way out.
  const std::optional<fonts::EmbeddedFontSet> embedded = fonts::load_embedded_fonts(input, format);

  const auto parse_start = Clock::now();
  auto parsed = run_parser(input, format, options);
  if (!parsed) return parsed.error();
  metrics.parse_time = since(parse_start);
  // The reader's own records are gone by now; their pages go back before the markup is written.
  qv::platform::return_freed_memory();
  model::Document& document = parsed->document;
  std::vector<ConversionWarning> warnings = std::move(parsed->warnings);
  if (auto over = model::slide_over_budget(document.pages)) return ConvertError::parse(std::move(*over));

  const fonts::DocumentFonts used = fonts::survey_document_fonts(document.pages);
  if (auto added = add_builtin_faces(used, faces); !added) return ConvertError::render(added.error());
  auto context = fonts::substitute_document_fonts(document.pages, options, embedded ? &*embedded : nullptr, faces);
  // Office faces the conversion has no face of print in twins at their own widths; the
  // context is worked out again with them among the conversion's own fonts.
  if (context) {
    std::vector<render::Font> twins = fonts::metric_twin_faces(used.uses, *context, faces);
    if (!twins.empty()) {
      faces.insert(faces.end(), twins.begin(), twins.end());
      context = fonts::substitute_document_fonts(document.pages, options, embedded ? &*embedded : nullptr, faces);
    }
  }
  if (context) {
    for (ConversionWarning& w : fallback_warnings(*context, used.uses, format)) warnings.push_back(std::move(w));
  }

  const fonts::SharedFontCollection collection = context ? context->collection : fonts::system_font_collection();
  const render::PdfStandards standards{.pdf_a = options.pdf_a, .tagged = options.tagged, .pdf_ua = options.pdf_ua};
  const std::size_t workers = render::piece_workers();
  const markup::TypstPieceGenerator piece_generator = markup::typst_piece_generator();
  if (auto windows = piece_generator ? compile::plan_page_pieces(document.pages, workers) : std::nullopt) {
    const auto compile_start = Clock::now();
    const compile::PieceSettings settings{context ? &*context : nullptr, &faces, collection, standards, workers};
    auto compiled = compile::compile_in_pieces(std::move(document), options, std::move(*windows), piece_generator,
                                               settings);
    if (!compiled) return compiled.error();
    metrics.compile_time = since(compile_start);
    metrics.total_time = since(total_start);
    return finished(std::move(compiled).value(), std::move(warnings), metrics, input.size());
  }
  // Whole, the document is written at once: its held cells take their paragraphs now.
  model::release_held_text(document.pages);
  const compile::FlowPieceSettings flow_settings{context ? &*context : nullptr, &faces, collection, standards};
  if (piece_generator && compile::lays_out_in_flow_pieces(document, flow_settings)) {
    const auto compile_start = Clock::now();
    auto compiled = compile::compile_flow_pieces(document, options, piece_generator, flow_settings);
    if (!compiled) return compiled.error();
    if (compiled.value()) {
      metrics.compile_time = since(compile_start);
      metrics.total_time = since(total_start);
      return finished(std::move(*compiled.value()), std::move(warnings), metrics, input.size());
    }
  }
  // Refused at once rather than after the markup is written.
  if (compile::estimated_sheet_markup_bytes(document.pages) > model::budget::kMaxMarkupBytes) return markup_too_large();

  const auto codegen_start = Clock::now();
  fonts::SlotReads measured;  // the faces the markup is measured in
  auto written = generate(document, options, context ? &*context : nullptr);
  if (!written) return written.error();
  markup::GeneratedTypst* const generated = &written->generated;
  if (generated->markup.size() > model::budget::kMaxMarkupBytes) return markup_too_large();
  metrics.codegen_time = since(codegen_start);
  // A large sheet's model and markup are each hundreds of megabytes; the engine keeps its
  // own copies, so neither stays resident through the compile.
  document = model::Document{};

  const auto compile_start = Clock::now();
  // The book the text was measured in lists the faces the world offers, in its order.
  std::optional<render::FontBook> measured_book;
  if (context && !context->fonts.empty()) measured_book = std::move(context->world_book);
  auto world = compile::build_office_world(generated->markup, generated->image_files, faces, collection,
                                           generated->parts, std::move(written->early), &measured,
                                           std::move(measured_book));
  if (!world) return ConvertError::render(world.error());
  const render::LayoutPassSet layout_passes = render::layout_passes_for(generated->markup);
  *generated = markup::GeneratedTypst{};
  // The model and markup were freed on this thread; the engine lays out on its own
  // threads, whose allocator arenas would not reuse that memory but add to it.
  qv::platform::return_freed_memory();
  auto laid_out = render::compile_for_export(std::move(world).value(), render::process_typst_cache_state(),
                                             layout_passes);
  if (!laid_out) return ConvertError::render(laid_out.error());
  auto compiled = render::export_laid_out(*laid_out, standards);
  release_in_background(std::move(*laid_out));
  if (!compiled) return ConvertError::render(compiled.error());
  metrics.compile_time = since(compile_start);
  metrics.total_time = since(total_start);
  return finished(std::move(*compiled), std::move(warnings), metrics, input.size());
}

}  // namespace

ConvertOutcome<ConversionResult> convert_office_bytes(std::span<const std::uint8_t> input, Format format,
                                                      const ConvertOptions& options) {
  if (input.size() >= 8 && std::memcmp(input.data(), kCompoundFileSignature, 8) == 0) {
    return ConvertError::encrypted();
  }
  try {
    return run_conversion(input, format, options);
  } catch (...) {
    if (compile::ran_out_of_resources(std::current_exception())) return ConvertError::out_of_resources();
    // Internal faults end this conversion, never the program.
    return ConvertError::render("unexpected internal failure: " +
                                compile::failure_text(std::current_exception(), "unknown failure"));
  }
}

}  // namespace kestrevane
