/*
 * Loads ICU's common library at run time and binds the functions the program uses into one table.
 * The first request does the loading, and later ones get the same table or the same null. Callers
 * must check for null, since a system without the matching ICU version is an expected case.
 */
#include "base/icu_library.h"

#include <dlfcn.h>

#include <optional>

#include "base/library_symbols.h"

// ICU's headers rename every call after the library's version (u_charType_72): the names
// are looked up as the headers spell them.
#define QV_ICU_NAME_OF(call) #call
// The extra step lets the preprocessor expand ICU's renaming macro first; applying # directly
// would give the name without its version suffix, and the lookup would miss.
#define QV_ICU_NAME(call) QV_ICU_NAME_OF(call)

namespace qv::base {
namespace {

// The file name carries the version of the headers used in the build, so with version 72 it asks
// for libicuuc.so.72. The symbol names carry the same suffix, so another version would not match.
std::optional<IcuLibrary> load() {
  // Never unloaded: ICU keeps its normalisation and converter data for the process.
  void* handle = ::dlopen("libicuuc.so." U_ICU_VERSION_SHORT, RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) return std::nullopt;
  IcuLibrary lib;
  // The chain stops at the first symbol that cannot be bound. A single miss rejects the whole
  // table, so callers need not check each function pointer.
  const bool bound = bind_symbol(handle, QV_ICU_NAME(u_strFromUTF8WithSub), lib.str_from_utf8) &&
                     bind_symbol(handle, QV_ICU_NAME(u_strToUTF8WithSub), lib.str_to_utf8) &&
                     bind_symbol(handle, QV_ICU_NAME(u_strToUpper), lib.str_to_upper) &&
                     bind_symbol(handle, QV_ICU_NAME(u_strToLower), lib.str_to_lower) &&
                     bind_symbol(handle, QV_ICU_NAME(u_strFoldCase), lib.str_fold_case) &&
                     bind_symbol(handle, QV_ICU_NAME(unorm2_getNFCInstance), lib.nfc_instance) &&
                     bind_symbol(handle, QV_ICU_NAME(unorm2_getNFDInstance), lib.nfd_instance) &&
                     bind_symbol(handle, QV_ICU_NAME(unorm2_normalize), lib.normalize) &&
                     bind_symbol(handle, QV_ICU_NAME(unorm2_getDecomposition), lib.decomposition) &&
                     bind_symbol(handle, QV_ICU_NAME(u_isUWhiteSpace), lib.is_white_space) &&
                     bind_symbol(handle, QV_ICU_NAME(u_isUAlphabetic), lib.is_alphabetic) &&
                     bind_symbol(handle, QV_ICU_NAME(u_hasBinaryProperty), lib.has_binary_property) &&
                     bind_symbol(handle, QV_ICU_NAME(u_getIntPropertyValue), lib.int_property_value) &&
                     bind_symbol(handle, QV_ICU_NAME(u_charType), lib.char_type) &&
                     bind_symbol(handle, QV_ICU_NAME(ucnv_open), lib.converter_open) &&
                     bind_symbol(handle, QV_ICU_NAME(ucnv_close), lib.converter_close) &&
                     bind_symbol(handle, QV_ICU_NAME(ucnv_toUChars), lib.converter_to_uchars);
  if (!bound) return std::nullopt;
  return lib;
}

}  // namespace

const IcuLibrary* icu_library() {
  // A function-local static is initialised once, even with several threads calling. A failed load
  // is remembered too and not tried again. The returned pointer refers to this static, so callers
  // must not free it.
  static const std::optional<IcuLibrary> loaded = load();
  return loaded ? &*loaded : nullptr;
}

}  // namespace qv::base

#undef QV_ICU_NAME
#undef QV_ICU_NAME_OF
