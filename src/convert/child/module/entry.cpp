/*
 * Hands the program that loads the module a pointer to convert_in_child, which runs a conversion
 * in the given helper under the default child limits.
 */
#include "convert/child/child_run.h"
#include "convert/child/module/module_api.h"
#include "kestrevane/setup/office_components.h"

namespace {

qv::base::Result<qv::convert::ConvertOutput> convert_in_child(
    const std::filesystem::path& helper, const std::filesystem::path& source,
    const std::optional<std::filesystem::path>& save_dir, std::string_view target,
    const std::optional<qv::convert::CompressOptions>& options) {
  const qv::convert::child::ChildSetup setup{helper, qv::convert::child::default_child_limits(), {}};
  return qv::convert::child::convert_file_in_child(setup, source, save_dir, target, options);
}

}  // namespace

extern "C" __attribute__((visibility("default"))) qv::convert::module::ConvertFileFn qv_converters_entry(
    qv::convert::OutputDirSink sink) {
  // The sink and the office components are set before the pointer is returned, so both are in
  // place for the first conversion.
  qv::convert::send_output_dirs_to(sink);
  kestrevane::setup::register_office_components();
  return &convert_in_child;
}
