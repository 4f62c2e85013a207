/*
 * Sets the sink for output directories and registers the office components before handing back the
 * conversion function.
 */
#include "convert/module/module_api.h"
#include "kestrevane/setup/office_components.h"

extern "C" __attribute__((visibility("default"))) qv::convert::module::ConvertFileFn qv_converters_entry(
    qv::convert::OutputDirSink sink) {
  qv::convert::send_output_dirs_to(sink);
  kestrevane::register_office_components();
  return &qv::convert::convert_file;
}
