/*
 * Checks that push_docx_skipped_warnings turns plain texts into DOCX warnings of the skipped kind
 * at the end of the caller's list. One test runs a table of starting lists and compares the
 * display text of the whole result. The other inspects the fields of a single appended warning.
 */
#include "kestrevane/parser/docx/package/docx_skipped_warnings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kestrevane {
namespace {

struct SkippedCase {
  const char* name;
  std::vector<ConversionWarning> before;
  std::vector<std::string> messages;
  // Includes the earlier entries, so a call that dropped, changed or moved them would fail the
  // comparison.
  std::vector<std::string> displays;  // of the whole list afterwards
};

TEST(DocxSkippedWarnings, AppendsOneSkippedWarningPerMessageInOrder) {
  const ConversionWarning earlier = ConversionWarning::fallback("PPTX", "chart", "picture");
  const std::vector<SkippedCase> cases = {
      {"no messages leave the list alone", {earlier}, {}, {"[PPTX] fallback: chart rendered as picture"}},
      {"into an empty list", {}, {"altChunk part missing"}, {"[DOCX] skipped: altChunk part missing"}},
      {"after what is there, in order",
       {earlier},
       {"b second", "a first"},
       {"[PPTX] fallback: chart rendered as picture", "[DOCX] skipped: b second", "[DOCX] skipped: a first"}},
      {"repeats and an empty text are kept",
       {},
       {"same", "same", ""},
       {"[DOCX] skipped: same", "[DOCX] skipped: same", "[DOCX] skipped: "}},
  };
  for (const SkippedCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The call appends in place and the case is const, so each run works on its own copy.
    std::vector<ConversionWarning> warnings = c.before;
    parser::docx::push_docx_skipped_warnings(warnings, c.messages);
    std::vector<std::string> displays;
    for (const ConversionWarning& w : warnings) displays.push_back(w.display());
    EXPECT_EQ(displays, c.displays);
  }
}

TEST(DocxSkippedWarnings, WarningIsOfKindSkippedWithTheMessageAsDetail) {
  std::vector<ConversionWarning> warnings;
  parser::docx::push_docx_skipped_warnings(warnings, {"embedded HTML"});
  // Stops the test on a wrong count, because the checks below index the first entry.
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0], ConversionWarning::skipped("DOCX", "embedded HTML"));
  EXPECT_EQ(warnings[0].kind, ConversionWarning::Kind::Skipped);
  EXPECT_TRUE(warnings[0].second.empty());
}

}  // namespace
}  // namespace kestrevane
