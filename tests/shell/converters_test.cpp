/*
 * Builds conversion jobs from module paths that cannot be loaded and checks that calling them
 * returns an error result with the reason.
 */
#include "shell/converters.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace qv::shell {
namespace {

// Without its module every conversion answers why, and the job stays usable.
TEST(ConvertersModule, AModuleThatCannotBeLoadedAnswersEveryConversionWithTheReason) {
  struct Case {
    const char* name;
    std::filesystem::path module;
    const char* says;
  };
  // The first path is absolute but absent, so the text after the prefix is left open. The second
  // has no folder part and gets its own fixed reason.
  const Case cases[] = {
      {"missing", std::filesystem::temp_directory_path() / "qv-no-such-dir" / "quintavellora-converters.so",
       "Couldn't load the converters: "},
      {"a bare name", "quintavellora-converters.so",
       "Couldn't load the converters: the program's own folder is unknown."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const app::ConvertJob job = converters_from_module(c.module);
    // The second call shows that a failed load does not use up the job: it answers with the same
    // kind of error again.
    for (int attempt = 0; attempt < 2; ++attempt) {
      const base::Result<convert::ConvertOutput> out = job("/tmp/a.png", std::nullopt, "jpg", std::nullopt);
      ASSERT_FALSE(out.ok());
      EXPECT_TRUE(out.error().starts_with(c.says)) << out.error();
    }
  }
}

}  // namespace
}  // namespace qv::shell
