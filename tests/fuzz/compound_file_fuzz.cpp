// The compound file check over any bytes: it reads only inside them, ends, and answers.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "convert/richdoc/tables/compound_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const qv::convert::richdoc::CompoundCheck check = qv::convert::richdoc::check_compound_file(std::span(data, size));
  if (check != qv::convert::richdoc::CompoundCheck::ok && check != qv::convert::richdoc::CompoundCheck::not_compound &&
      check != qv::convert::richdoc::CompoundCheck::damaged) {
    std::abort();
  }
  return 0;
}
