// Adjacent runs that print alike become one: the engine pays for every element of a
// paragraph, and a file can split its text into a run a letter.
#pragma once

#include <vector>

#include "kestrevane/model/paragraph.h"

namespace kestrevane::model {

// Joins each run into the one before it when both are plain text of one style and one
// link; notes, text boxes and pictures stay runs of their own.
void join_alike_runs(std::vector<Run>& runs);

}  // namespace kestrevane::model
