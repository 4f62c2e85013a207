// The step of a conversion that turns the source into the content of the staging file:
// the converter is chosen by source and target, and a result is shrunk on request.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "base/result.h"
#include "convert/job.h"

namespace qv::convert {

struct DispatchRequest {
  bool compress_row = false;  // the user picked the "Compress" row
  ResolvedCompression compression = ResolvedCompression::none();
  bool image_source = false;  // ext is one of the nine image spellings
  std::filesystem::path source;
  std::string ext;  // normalised source extension
  std::string target;
  std::filesystem::path staging;  // an existing, empty staging file
};

// What the dispatcher reports back besides success.
struct DispatchSlots {
  std::optional<std::uint8_t> quality_used;
  // The step that wrote the staging file already applied the compression.
  bool handled = false;
  // What the user should know of a result that does not hold all of the source.
  std::optional<std::string> note;
};

// Writes the converted source to request.staging; never touches the source or any other
// file. A failure may leave the staging file partly written, for the job to remove.
base::Result<void> dispatch_conversion(const DispatchRequest& request, DispatchSlots& slots);

}  // namespace qv::convert
