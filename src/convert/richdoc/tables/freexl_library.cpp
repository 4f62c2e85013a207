/*
 * Loads the XLS reader library at run time and binds the calls needed from it into one table of
 * function pointers. The first call to freexl_library does the work, and later calls return the
 * same table or the same null.
 */
#include "convert/richdoc/tables/freexl_library.h"

#include <dlfcn.h>

#include <optional>

#include "base/library_symbols.h"

namespace qv::convert::richdoc {
namespace {

using base::bind_symbol;

std::optional<FreexlLibrary> load() {
  // Never unloaded: handles it opened may outlive any one caller.
  void* handle = ::dlopen(QV_FREEXL_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) return std::nullopt;
  FreexlLibrary lib;
  // The chain stops at the first symbol that can't be bound, and a partly filled table is not
  // handed out.
  const bool bound = bind_symbol(handle, "freexl_open", lib.open) &&
                     bind_symbol(handle, "freexl_open_info", lib.open_info) &&
                     bind_symbol(handle, "freexl_close", lib.close) &&
                     bind_symbol(handle, "freexl_get_info", lib.get_info) &&
                     bind_symbol(handle, "freexl_select_active_worksheet", lib.select_active_worksheet) &&
                     bind_symbol(handle, "freexl_worksheet_dimensions", lib.worksheet_dimensions) &&
                     bind_symbol(handle, "freexl_get_cell_value", lib.get_cell_value);
  if (!bound) return std::nullopt;
  return lib;
}

}  // namespace

const FreexlLibrary* freexl_library() {
  // Initialised once even when threads race here. A failed load is remembered too and not tried
  // again.
  static const std::optional<FreexlLibrary> loaded = load();
  return loaded ? &*loaded : nullptr;
}

}  // namespace qv::convert::richdoc
