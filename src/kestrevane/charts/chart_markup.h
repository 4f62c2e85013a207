// Chart markup is filled in from templates; numbers enter only through `fmt_number`, and
// an element that would carry a non-finite number is left out as a whole.
#pragma once

#include <cmath>
#include <cstddef>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "kestrevane/model/common.h"

namespace kestrevane::charts {

struct FrameSize {
  double width = 0;
  double height = 0;
};

using SheetOffset = model::Point;

// A fragment of markup and whether every number in it was finite.
struct Fragment {
  std::string text;
  bool finite = true;
};

class Arg {
 public:
  Arg(double value) : number_(value), is_number_(true) {}  // NOLINT: implicit, so templates read naturally
  Arg(std::string_view text) : text_(text) {}               // NOLINT
  Arg(const std::string& text) : text_(text) {}             // NOLINT
  template <std::size_t N>
  Arg(const char (&text)[N]) : text_(text, N - 1) {}  // NOLINT
  Arg(const Fragment& fragment) : text_(fragment.text), finite_(fragment.finite) {}  // NOLINT

  void append_to(Fragment& out) const;

 private:
  std::string_view text_;
  double number_ = 0;
  bool is_number_ = false;
  bool finite_ = true;
};

// Each "{}" of the template takes the next argument: a number through `fmt_number`, a
// text as it is (the caller escapes document text).
Fragment fill(std::string_view templ, std::initializer_list<Arg> args);

// Appends the fragment unless it holds a non-finite number.
void emit(std::string& out, const Fragment& fragment);

// Round half away from zero, staying a double.
inline double round_half(double x) { return std::round(x); }

}  // namespace kestrevane::charts
