// Converters whose engines are not part of this build yet. Each refuses with one plain
// message, so that no route ever produces a stand-in file.
#include <string>
#include <string_view>

#include "convert/converters.h"
#include "convert/message.h"

namespace qv::convert {
namespace {

base::Error not_available(std::string_view conversion) {
  return base::fail(message("{} isn't available in this build yet.", conversion));
}

}  // namespace

base::Result<void> csv_to_pdf(const path&, const path&, std::string_view) { return not_available("CSV to PDF"); }

}  // namespace qv::convert
