// The PDF and Office compressors are not part of this build yet; asking for them is
// refused plainly rather than answered with an unchanged copy.

#include "convert/compress_output.h"
#include "convert/message.h"

namespace qv::convert {

base::Result<std::optional<std::uint8_t>> compress_output_in_place(const std::filesystem::path&,
                                                                   std::string_view target,
                                                                   const ResolvedCompression&) {
  const std::string_view kind = target == "pdf" ? "PDF" : "Office file";
  return base::fail(message("{} compression isn't available in this build yet.", kind));
}

}  // namespace qv::convert
