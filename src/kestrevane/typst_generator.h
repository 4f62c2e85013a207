// The writer of Typst markup from a document model, behind the pipeline. The generator
// issues register it at start-up.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "kestrevane/convert.h"
#include "kestrevane/model/document.h"

namespace kestrevane {

struct GeneratedImageFile {
  std::string name;
  std::vector<std::uint8_t> bytes;
};

struct GeneratedTypst {
  std::string markup;
  std::vector<GeneratedImageFile> image_files;
  // The generator wrote a right-to-left paragraph or run; the document is then
  // generated a second time in right-to-left mode.
  bool wrote_right_to_left = false;
};

using TypstGenerator =
    std::function<ConvertOutcome<GeneratedTypst>(const model::Document& document, const ConvertOptions& options)>;

// Replaces the generator; an empty function removes it.
void register_typst_generator(TypstGenerator generator);
TypstGenerator typst_generator();

}  // namespace kestrevane
