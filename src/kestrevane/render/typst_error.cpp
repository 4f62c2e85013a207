/*
 * Copies a bridge message into a string before freeing it; only null selects the fallback, so an
 * empty message stays empty.
 */
#include "kestrevane/render/typst_error.h"

#include <string>

#include "typst_bridge/typst_bridge.h"

namespace kestrevane::render {

qv::base::Error take_bridge_error(char* error, std::string_view fallback) {
  if (error == nullptr) return qv::base::fail(std::string(fallback));
  std::string text(error);
  tb_string_free(error);
  return qv::base::fail(std::move(text));
}

}  // namespace kestrevane::render
