// Leaves a printed sheet page's hidden rows and columns out of its table.
#pragma once

#include "kestrevane/model/table.h"

namespace kestrevane::parser::xlsx {

// Hidden rows and columns reach the page at no height or width; Excel prints nothing of
// them, not even a grid line. Drops them from the table, shrinking the merges over them
// and moving a merge's content off a hidden corner to the first row and column that print.
void drop_hidden_tracks(model::Table& table);

}  // namespace kestrevane::parser::xlsx
