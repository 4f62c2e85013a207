#include "kestrevane/typst_gen/generate.h"

namespace kestrevane::typst_gen {

ConvertOutcome<GeneratedTypst> generate_typst_document(const model::Document&, const ConvertOptions&) {
  return ConvertError::render("the Typst generator is not built yet");
}

}  // namespace kestrevane::typst_gen
