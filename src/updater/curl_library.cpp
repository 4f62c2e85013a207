/*
 * Loads libcurl with dlopen and hands out a table of its functions. load binds the symbols and
 * runs the global initialisation; curl_library calls it once and keeps the result for later
 * callers.
 */
#include "updater/curl_library.h"

#include <dlfcn.h>

#include <optional>
#include <string>

#include "base/library_symbols.h"

namespace qv::updater {
namespace {

using qv::base::bind_symbol;

base::Result<CurlLibrary> load() {
  // Never unloaded: the library keeps global state once initialised.
  void* handle = dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* why = dlerror();
    return base::fail(std::string("The download library could not be loaded: ") + (why != nullptr ? why : "not found"));
  }
  CurlLibrary lib;
  CURLcode (*global_init)(long) = nullptr;
  // The chain stops at the first missing symbol, and a partly filled table is never returned.
  const bool bound = bind_symbol(handle, "curl_global_init", global_init) &&
                     bind_symbol(handle, "curl_easy_init", lib.easy_init) &&
                     bind_symbol(handle, "curl_easy_cleanup", lib.easy_cleanup) &&
                     bind_symbol(handle, "curl_easy_setopt", lib.easy_setopt) &&
                     bind_symbol(handle, "curl_easy_perform", lib.easy_perform) &&
                     bind_symbol(handle, "curl_easy_getinfo", lib.easy_getinfo) &&
                     bind_symbol(handle, "curl_easy_strerror", lib.easy_strerror);
  if (!bound) return base::fail("The download library could not be loaded: a function is missing");
  // Once, before any handle, as the library requires.
  if (global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) return base::fail("The download library could not start");
  return lib;
}

}  // namespace

base::Result<const CurlLibrary*> curl_library() {
  // Initialising a function-local static is thread-safe, so concurrent first calls load once. A
  // failure is kept too: later calls return the same error without trying again.
  static const base::Result<CurlLibrary> loaded = load();
  if (!loaded) return base::fail(loaded.error());
  return &loaded.value();
}

}  // namespace qv::updater
