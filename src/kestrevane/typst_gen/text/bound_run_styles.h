// The text settings of a sheet's cell runs, each distinct one bound once before the table
// as `text.with(…)`: a sheet repeats a few styles over thousands of cells, and the engine
// parses and evaluates a bound font list once where it would do so per cell.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>

namespace kestrevane::typst_gen {

class BoundRunStyles {
 public:
  // Names are "zvk-sheet-run-N", N taken from `counter`, so that they stay distinct
  // across the tables of one document.
  explicit BoundRunStyles(std::uint64_t& counter) : counter_(counter) {}

  // The name bound to `text.with(args)`, binding it on first use.
  const std::string& name_for(const std::string& args);
  // "#let …" lines for every style bound so far, in the order first used.
  const std::string& definitions() const { return definitions_; }

 private:
  std::uint64_t& counter_;
  std::unordered_map<std::string, std::string> names_;
  std::string definitions_;
};

// Binds run styles into `styles` on this thread while it lives; null turns binding off
// (a table nested in a sheet cell writes its runs out).
class BoundRunStylesScope {
 public:
  explicit BoundRunStylesScope(BoundRunStyles* styles);
  BoundRunStylesScope(const BoundRunStylesScope&) = delete;
  BoundRunStylesScope& operator=(const BoundRunStylesScope&) = delete;
  ~BoundRunStylesScope();

 private:
  BoundRunStyles* previous_;
};

// The styles of the sheet table being written on this thread; null outside one.
BoundRunStyles* bound_run_styles();

}  // namespace kestrevane::typst_gen
