// The text-run and tab-stop services, now those of text/: kept so that the writers that
// include this header need no change.
#pragma once

#include "kestrevane/typst_gen/text/nfc_string.h"
#include "kestrevane/typst_gen/text/tab_stops.h"
#include "kestrevane/typst_gen/text/text_runs.h"
