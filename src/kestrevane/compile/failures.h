// What a conversion says of an exception caught at one of its edges.
#pragma once

#include <exception>
#include <string>

#include "kestrevane/convert.h"

namespace kestrevane::compile {

// Memory, or a thread's stack, that could not be had.
bool ran_out_of_resources(const std::exception_ptr& failure);

// The exception's own text, or `unknown` for one that carries none.
std::string failure_text(const std::exception_ptr& failure, const char* unknown);

// A generator that threw: out of resources, or a render error with its text.
ConvertError generation_failure(const std::exception_ptr& failure);

}  // namespace kestrevane::compile
