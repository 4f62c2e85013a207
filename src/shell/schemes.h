// The two custom schemes: "qv://app/" serves the page's compiled-in assets with the
// content security policy, "qv-icon://icon/" serves the one custom icon file.
#pragma once

#include <webkit2/webkit2.h>

#include <string>

#include "shell/assets.h"

namespace qv::shell {

struct SchemeConfig {
  AssetSource assets;     // what qv://app/ serves
  std::string csp;        // the page's content security policy
  std::string icon_file;  // the one file of the application data folder the icon scheme serves
};

// `config` must outlive `context`.
void register_schemes(WebKitWebContext* context, const SchemeConfig& config);

}  // namespace qv::shell
