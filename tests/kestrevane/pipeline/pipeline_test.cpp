/*
 * Drives the whole conversion from input bytes to PDF with the reader, and in some tests the
 * markup generator, replaced by small functions. A local StandIns object installs them and must
 * stay alive while convert_office_bytes runs. The functions record what they see in captured
 * variables, such as call counts and mode flags, which the test checks afterwards. Other tests
 * make a stage fail and compare the resulting error kind or text. The last one checks the display
 * texts alone.
 */
#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <stdexcept>
#include <system_error>

#include "kestrevane/convert.h"
#include "kestrevane/markup/text_state.h"
#include "tests/kestrevane/pipeline/stand_ins.h"

namespace kestrevane::testing {
namespace {

std::vector<std::uint8_t> bytes(std::string_view text) { return {text.begin(), text.end()}; }

// Ignores its input, so tests can pass plain words where a real package would be expected.
ConvertOutcome<pipeline::ParsedDocument> hello(std::span<const std::uint8_t>) {
  return pipeline::ParsedDocument{text_document({"Hello"}), {}};
}

// The signature is eight bytes, followed here by one more. The refusal must come before the reader
// runs, so the counter stays 0 until the shortened input raises it to 1.
TEST(Pipeline, CompoundFileSignatureIsRefusedAsEncrypted) {
  int parsed = 0;
  const StandIns stand_ins([&](auto input) {
    ++parsed;
    return hello(input);
  });
  const std::vector<std::uint8_t> signature = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1, 0x00};
  const auto refused = convert_office_bytes(signature, Format::Docx, {});
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().display(), "file is encrypted/password-protected and cannot be converted");
  EXPECT_EQ(parsed, 0);
  // Seven bytes of it are not the signature: they go to the reader.
  const auto short_input = convert_office_bytes(std::span(signature).first(7), Format::Docx, {});
  EXPECT_TRUE(short_input.ok());
  EXPECT_EQ(parsed, 1);
}

TEST(Pipeline, OptionFontWithoutFacesNamesItsIndex) {
  const StandIns stand_ins(hello);
  ConvertOptions options;
  options.font_data = {fixture_font("NotoSans-Regular.ttf"), bytes("not a font at all")};
  // Guards the fixture: if the real font failed to load, index 0 would be the unusable entry and
  // the message below would name the wrong one.
  ASSERT_GT(options.font_data[0].size(), 1000u);
  const auto result = convert_office_bytes(bytes("package"), Format::Docx, options);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().display(), "render error: registered font at index 1 contains no usable font faces");
}

TEST(Pipeline, CompileErrorsAreJoinedIntoOneRenderError) {
  const StandIns stand_ins(hello, [](const model::Document&,
                                     const ConvertOptions&) -> ConvertOutcome<markup::GeneratedTypst> {
    // Two separate mistakes, a missing right operand and a bracket left open. Both messages must
    // appear in one error, joined by "; ".
    return markup::GeneratedTypst{"#let f(x) = x +\n#g(\n", {}, false};
  });
  const auto result = convert_office_bytes(bytes("package"), Format::Docx, {});
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().display(),
            "render error: Typst compilation failed: expected expression; unclosed delimiter");
}

// A returned error keeps its own text. A thrown standard exception contributes its what() text,
// and a thrown value of another type, here 42, is reported as an unknown panic.
TEST(Pipeline, ParserFailuresBecomeParseErrors) {
  struct Case {
    const char* name;
    StandInParser::Body parse;
    const char* message;
  };
  const Case cases[] = {
      {"returned", [](auto) -> ConvertOutcome<pipeline::ParsedDocument> { return ConvertError::parse("no body"); },
       "parse error: no body"},
      {"text failure", [](auto) -> ConvertOutcome<pipeline::ParsedDocument> { throw std::runtime_error("bad row"); },
       "parse error: upstream parser panicked: bad row"},
      {"other failure", [](auto) -> ConvertOutcome<pipeline::ParsedDocument> { throw 42; },
       "parse error: upstream parser panicked: unknown panic"},
  };
  for (const Case& c : cases) {
    // Created anew for each case, so each conversion meets only its own reader.
    const StandIns stand_ins(c.parse);
    const auto result = convert_office_bytes(bytes("package"), Format::Docx, {});
    ASSERT_FALSE(result.ok()) << c.name;
    EXPECT_EQ(result.error().display(), c.message) << c.name;
  }
}

TEST(Pipeline, ConvertsAndRemovesRepeatedWarnings) {
  const StandIns stand_ins([](auto) -> ConvertOutcome<pipeline::ParsedDocument> {
    pipeline::ParsedDocument parsed{text_document({"Hello", "World"}), {}};
    // The repeated "a" is not next to the first one, so comparing neighbours would not be enough.
    // The sequence a, b, a, c must become a, b, c, in order of first appearance.
    parsed.warnings = {ConversionWarning::skipped("DOCX", "a"), ConversionWarning::skipped("DOCX", "b"),
                       ConversionWarning::skipped("DOCX", "a"), ConversionWarning::unsupported_element("DOCX", "c")};
    return parsed;
  });
  const auto input = bytes("package bytes");
  const auto result = convert_office_bytes(input, Format::Docx, {});
  ASSERT_TRUE(result.ok()) << result.error().display();
  // Makes sure the four bytes read below exist.
  ASSERT_GT(result->pdf.size(), 4u);
  EXPECT_EQ(std::string(result->pdf.begin(), result->pdf.begin() + 4), "%PDF");
  std::vector<std::string> texts;
  for (const auto& w : result->warnings) texts.push_back(w.display());
  EXPECT_EQ(texts, (std::vector<std::string>{"[DOCX] skipped: a", "[DOCX] skipped: b", "[DOCX] unsupported element: c"}));
  // Both paragraphs fit on one page.
  EXPECT_EQ(result->metrics.page_count, 1u);
  EXPECT_EQ(result->metrics.input_bytes, input.size());
  EXPECT_EQ(result->metrics.pdf_bytes, result->pdf.size());
}

// The generator runs again in right-to-left mode when the text holds a right-to-left letter or the
// generator reports having written such output. Text that merely spells out the setting must not
// cause a second run.
TEST(Pipeline, SecondRightToLeftRunIsDecidedByTheGeneratorNotTheText) {
  struct Case {
    const char* name;
    std::string text;
    bool flag;
    int runs;
  };
  const Case cases[] = {
      {"document text naming the setting", "dir: rtl", false, 1},
      {"a Hebrew letter", "\xD7\x90", false, 2},
      {"the generator's own state", "plain", true, 2},
  };
  for (const Case& c : cases) {
    std::vector<bool> modes;
    const StandIns stand_ins(
        [&](auto) -> ConvertOutcome<pipeline::ParsedDocument> { return pipeline::ParsedDocument{text_document({c.text}), {}}; },
        [&](const model::Document& d, const ConvertOptions& o) -> ConvertOutcome<markup::GeneratedTypst> {
          // The mode is read inside the generator because it is set only around the run; after the
          // conversion it is off again.
          modes.push_back(markup::rtl_mode());
          auto out = write_paragraphs(d, o);
          // Overrides only the flag, so the second case shows that the letter alone is enough and
          // the third that the flag alone is.
          out.value().wrote_right_to_left = c.flag;
          // The run that gets compiled must be the last one.
          if (markup::rtl_mode()) out.value().markup = "second run";
          return out;
        });
    const auto result = convert_office_bytes(bytes("package"), Format::Docx, {});
    ASSERT_TRUE(result.ok()) << c.name << ": " << result.error().display();
    EXPECT_EQ(static_cast<int>(modes.size()), c.runs) << c.name;
    if (c.runs == 2) {
      // The first run is always left-to-right, and the mode is switched on only for the repeat.
      EXPECT_EQ(modes, (std::vector<bool>{false, true})) << c.name;
    }
    EXPECT_FALSE(markup::rtl_mode()) << c.name;  // put back
  }
}

// The Hebrew letter forces two generator runs, so the recorded flags show whether the setting
// survives into the second. A document value of 1 must give true twice, and 0 false twice.
// Afterwards the flag is off in both cases.
TEST(Pipeline, OldLayoutFlagHoldsForBothRunsAndIsPutBack) {
  for (const std::uint8_t legacy : {std::uint8_t{0}, std::uint8_t{1}}) {
    std::vector<bool> flags;
    const StandIns stand_ins(
        [&](auto) -> ConvertOutcome<pipeline::ParsedDocument> {
          model::Document document = text_document({"\xD7\x90"});  // a second, right-to-left run
          document.legacy_layout = legacy;
          return pipeline::ParsedDocument{std::move(document), {}};
        },
        [&](const model::Document& d, const ConvertOptions& o) -> ConvertOutcome<markup::GeneratedTypst> {
          flags.push_back(markup::legacy_compat_layout());
          return write_paragraphs(d, o);
        });
    ASSERT_TRUE(convert_office_bytes(bytes("package"), Format::Docx, {}).ok());
    EXPECT_EQ(flags, (std::vector<bool>{legacy != 0, legacy != 0}));
    EXPECT_FALSE(markup::legacy_compat_layout());
  }
}

// Running out of memory, or of the resources to start a thread, has its own error; other
// exceptions become render errors carrying their text. Since both system_error cases have the same
// type, only the error code can tell them apart.
TEST(Pipeline, GeneratorFailureIsAConversionError) {
  struct Case {
    const char* name;
    std::function<void()> fail;
    ConvertError expected;
  };
  const Case cases[] = {
      {"fault", [] { throw std::logic_error("guard imbalance"); },
       ConvertError::render("Typst generation failed: guard imbalance")},
      {"memory", [] { throw std::bad_alloc(); }, ConvertError::out_of_resources()},
      {"thread", [] { throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again)); },
       ConvertError::out_of_resources()},
      {"other system error", [] { throw std::system_error(std::make_error_code(std::errc::invalid_argument)); },
       ConvertError::render("Typst generation failed: Invalid argument")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const StandIns stand_ins(hello, [&](const model::Document&,
                                        const ConvertOptions&) -> ConvertOutcome<markup::GeneratedTypst> {
      c.fail();
      // Not reached, because fail() throws in all four cases.
      return markup::GeneratedTypst{};
    });
    const auto result = convert_office_bytes(bytes("package"), Format::Docx, {});
    ASSERT_FALSE(result.ok());
    // Compares the whole error, so kind and text both have to match.
    EXPECT_EQ(result.error(), c.expected);
  }
}

TEST(Pipeline, MissingReaderIsAParseError) {
  const auto result = convert_office_bytes(bytes("package"), Format::Xlsx, {});
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().kind(), ConvertError::Kind::Parse);
}

TEST(ConvertTypes, DisplayTexts) {
  // Four of the errors carry a detail after a fixed prefix; the encrypted and out-of-resources
  // ones take none and show a complete sentence of their own.
  const std::pair<ConvertError, const char*> errors[] = {
      {ConvertError::unsupported_format("no file extension"), "unsupported file format: no file extension"},
      {ConvertError::io("No such file or directory"), "I/O error: No such file or directory"},
      {ConvertError::parse("x"), "parse error: x"},
      {ConvertError::render("y"), "render error: y"},
      {ConvertError::encrypted(), "file is encrypted/password-protected and cannot be converted"},
      {ConvertError::out_of_resources(), "the file needs more memory than there is"},
  };
  for (const auto& [error, text] : errors) EXPECT_EQ(error.display(), text);
  // Warnings begin with the format in brackets. A fallback names the wanted font first and the one
  // used second.
  const std::pair<ConversionWarning, const char*> warnings[] = {
      {ConversionWarning::unsupported_element("PPTX", "smartArt"), "[PPTX] unsupported element: smartArt"},
      {ConversionWarning::partial_rendering("DOCX", "image", "why"), "[DOCX] partial rendering of image: why"},
      {ConversionWarning::fallback("DOCX", "Foo", "Bar"), "[DOCX] fallback: Foo rendered as Bar"},
      {ConversionWarning::skipped("XLSX", "chart"), "[XLSX] skipped: chart"},
  };
  for (const auto& [warning, text] : warnings) EXPECT_EQ(warning.display(), text);
}

}  // namespace
}  // namespace kestrevane::testing
