// The conversions of `qv invoke` and `qv ui-server`: in the helper program beside qv, as
// the window runs them.
#pragma once

#include "app/app.h"

namespace qv::tools {

app::ConvertJob convert_in_child();

}  // namespace qv::tools
