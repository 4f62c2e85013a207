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

// A piece of markup and whether every number in it was finite.
struct Piece {
  std::string text;
  bool finite = true;
};

class Arg {
 public:
  Arg(double value) : number_(value), is_number_(true) {}  // NOLINT: templates read as the Parts do
  Arg(std::string_view text) : text_(text) {}               // NOLINT
  Arg(const std::string& text) : text_(text) {}             // NOLINT
  template <std::size_t N>
  Arg(const char (&text)[N]) : text_(text, N - 1) {}  // NOLINT
  Arg(const Piece& piece) : text_(piece.text), finite_(piece.finite) {}  // NOLINT

  void append_to(Piece& out) const;

 private:
  std::string_view text_;
  double number_ = 0;
  bool is_number_ = false;
  bool finite_ = true;
};

// Each "{}" of the template takes the next argument: a number through `fmt_number`, a
// text as it is (the caller escapes document text).
Piece fill(std::string_view templ, std::initializer_list<Arg> args);

// Appends the piece unless it holds a non-finite number.
void emit(std::string& out, const Piece& piece);

// Round half away from zero, staying a double.
inline double round_half(double x) { return std::round(x); }

}  // namespace kestrevane::charts
