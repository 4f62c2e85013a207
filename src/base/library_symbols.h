// Calls of a shared library loaded when first needed, bound by name.
#pragma once

#include <dlfcn.h>

namespace qv::base {

// Points `slot` at the function `name` of the library `handle`; false when it has none.
template <typename Function>
bool bind_symbol(void* handle, const char* name, Function& slot) {
  slot = reinterpret_cast<Function>(::dlsym(handle, name));
  return slot != nullptr;
}

}  // namespace qv::base
