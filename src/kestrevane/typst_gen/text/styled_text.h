// One piece of a run's text with the styling its run asks for.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "kestrevane/model/paragraph.h"

namespace kestrevane::typst_gen {

// `piece` is a slice of the run's text cut at character boundaries; `first`: it begins
// its paragraph. `skew_inset` (pt) is the bottom inset of slanted italic boxes.
void write_styled_run_text(std::string& out, const model::Run& run, std::string_view piece, bool first,
                           std::optional<double> skew_inset);

// While one is open on this thread, the text calls written leave out the letter spacing
// that fits their text to the sheet's grid step, and add up the widths they take: laid
// out at the natural advances, and as the glyph pacing prints them. The writer then sets
// the text where it belongs by those widths. Text it cannot measure so spoils the scope.
class UntrackedTextScope {
 public:
  struct Widths {
    double natural = 0.0;
    double paced = 0.0;
    // All of it stands bare under the text rule in force, without a call of its own.
    bool bare = true;
  };

  UntrackedTextScope();
  UntrackedTextScope(const UntrackedTextScope&) = delete;
  UntrackedTextScope& operator=(const UntrackedTextScope&) = delete;
  ~UntrackedTextScope();

  // None when some text was written that it could not measure, or none at all.
  std::optional<Widths> widths() const;

  void add(double natural, double paced, bool bare);
  void spoil() { spoiled_ = true; }

  // The text writer composes each text it writes (nfc_string); the writer of a placed
  // line asks it again of the one text it wrote, which only the first is kept for.
  void note_composed(std::string_view text, std::string_view composed);
  // nfc_string(text), when `text` is the one text composed in the scope.
  std::optional<std::string_view> composed(std::string_view text) const;

 private:
  Widths widths_;
  std::string composed_source_;
  std::string composed_;
  int composed_count_ = 0;
  bool any_ = false;
  bool spoiled_ = false;
  UntrackedTextScope* outer_ = nullptr;
};

// The destination of "#link(…)["; none when the target cannot be linked (an internal
// index past the leading slides, an empty or over-long address).
std::optional<std::string> format_link_target(const model::LinkTarget& target);

}  // namespace kestrevane::typst_gen
