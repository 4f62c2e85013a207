// The entry of the Typst generator: a document model becomes one Typst source and the
// picture files it names.
#pragma once

#include "kestrevane/convert.h"
#include "kestrevane/model/document.h"
#include "kestrevane/typst_generator.h"

namespace kestrevane::typst_gen {

ConvertOutcome<GeneratedTypst> generate_typst_document(const model::Document& document,
                                                       const ConvertOptions& options);

}  // namespace kestrevane::typst_gen
