// The compound file check over any bytes: it reads only inside them, ends, and answers.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "convert/compound_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const qv::convert::CompoundCheck check = qv::convert::check_compound_file(std::span(data, size));
  if (check != qv::convert::CompoundCheck::ok && check != qv::convert::CompoundCheck::not_compound &&
      check != qv::convert::CompoundCheck::damaged) {
    std::abort();
  }
  return 0;
}
