/*
 * Supplies the conversion callback that runs a job in the helper program under the default child
 * limits, with an empty stop token, so no stop request can end it early.
 */
#include "child_job.h"

#include "convert/child/child_run.h"
#include "convert_command.h"

namespace qv::tools {

app::ConvertJob convert_in_child() {
  return [](const std::filesystem::path& source, const std::optional<std::filesystem::path>& save_dir,
            std::string_view target, const std::optional<convert::CompressOptions>& options) {
    const convert::child::ChildSetup setup{helper_program(), convert::child::default_child_limits(), {}};
    return convert::child::convert_file_in_child(setup, source, save_dir, target, options);
  };
}

}  // namespace qv::tools
