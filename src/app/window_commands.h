// The inline commands that size and move the widget window and end the program.
#pragma once

#include "app/app.h"
#include "base/result.h"

namespace qv::app {

inline constexpr double kCollapsedSide = 120.0;
inline constexpr double kExpandedSide = 320.0;
inline constexpr double kTourWidth = 440.0;
inline constexpr double kTourHeight = 680.0;

base::Result<void> set_window_expanded(App& app, bool expanded);
base::Result<void> set_tour_window(App& app, bool active);
base::Result<void> start_drag(App& app);
void quit_app(App& app);

}  // namespace qv::app
