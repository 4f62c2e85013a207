#include "kestrevane/parser/docx/walk/automatic_color.h"

#include <variant>

namespace kestrevane::parser::docx::inline walk {

namespace {

constexpr model::Rgb kWhite{255, 255, 255};

void lighten(model::TextStyle& style) {
  if (!style.color && !style.highlight) style.color = kWhite;
}

void lighten_runs(std::vector<model::Run>& runs) {
  for (model::Run& run : runs) lighten(run.style);
}

}  // namespace

bool is_dark_fill(const model::Rgb& fill) {
  // Luma on the 0-255 scale, as video and Word's own contrast choice weigh the channels.
  // Word keeps black text on mid-dark fills (2E74B5, 538135, 00B050): only a fill darker
  // than a 60% grey turns it white.
  const double luma = 0.299 * fill.r + 0.587 * fill.g + 0.114 * fill.b;
  return luma < 0.4 * 255.0;
}

void apply_automatic_text_color(model::Paragraph& paragraph, const model::Rgb& fill) {
  if (!is_dark_fill(fill)) return;
  lighten_runs(paragraph.runs);
  if (paragraph.style.aux_style) lighten(*paragraph.style.aux_style);
}

void apply_automatic_text_color(std::span<model::Block> blocks, const model::Rgb& fill) {
  if (!is_dark_fill(fill)) return;
  for (model::Block& block : blocks) {
    if (auto* paragraph = std::get_if<model::Paragraph>(&block.kind)) {
      apply_automatic_text_color(*paragraph, fill);
    } else if (auto* caption = model::caption_of(block)) {
      apply_automatic_text_color(caption->paragraph, fill);
    } else if (auto* list = std::get_if<model::List>(&block.kind)) {
      for (model::ListItem& item : list->items) {
        for (model::Paragraph& item_paragraph : item.paragraphs) apply_automatic_text_color(item_paragraph, fill);
      }
      for (auto& entry : list->levels) {
        if (entry.second.marker_style) lighten(*entry.second.marker_style);
      }
    }
  }
}

}  // namespace kestrevane::parser::docx::walk
