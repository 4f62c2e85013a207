#include "child_job.h"

#include "convert/child_run.h"
#include "convert_command.h"

namespace qv::tools {

app::ConvertJob convert_in_child() {
  return [](const std::filesystem::path& source, const std::optional<std::filesystem::path>& save_dir,
            std::string_view target, const std::optional<convert::CompressOptions>& options) {
    const convert::ChildSetup setup{helper_program(), convert::default_child_limits(), {}};
    return convert::convert_file_in_child(setup, source, save_dir, target, options);
  };
}

}  // namespace qv::tools
