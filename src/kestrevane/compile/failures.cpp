/*
 * Turns a caught exception into the error a conversion reports, rethrowing it inside each helper
 * so that catch clauses can tell its type; the pointer must hold an exception, since rethrowing a
 * null one is undefined.
 */
#include "kestrevane/compile/failures.h"

#include <new>
#include <system_error>

namespace kestrevane::compile {

bool ran_out_of_resources(const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const std::bad_alloc&) {
    return true;
  } catch (const std::system_error& e) {
    return e.code() == std::errc::resource_unavailable_try_again || e.code() == std::errc::not_enough_memory;
  } catch (...) {
    return false;
  }
}

std::string failure_text(const std::exception_ptr& failure, const char* unknown) {
  try {
    std::rethrow_exception(failure);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return unknown;
  }
}

ConvertError generation_failure(const std::exception_ptr& failure) {
  // Asked first, because std::bad_alloc is also a std::exception and would otherwise be reported
  // as a render error.
  if (ran_out_of_resources(failure)) return ConvertError::out_of_resources();
  return ConvertError::render("Typst generation failed: " + failure_text(failure, "unexpected internal failure"));
}

}  // namespace kestrevane::compile
