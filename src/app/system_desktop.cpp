/*
 * Forwards reveal and browser requests to free functions, returning the browser call's result
 * unchanged.
 */
#include "app/system_desktop.h"

#include "app/reveal.h"

namespace qv::app {

void SystemDesktop::reveal(const std::filesystem::path& path) { reveal_in_explorer(path); }

base::Result<void> SystemDesktop::open_uri(const std::string& uri) { return open_uri_in_browser(uri); }

}  // namespace qv::app
