// Hooks for the window tests, built only into test builds: a message handler "qvtest"
// that prints what the page posts, a script run in the page once it has loaded
// (QV_TEST_SCRIPT), scripts read line by line from standard input (QV_TEST_STDIN) and a
// foreign page loaded over the app's page (QV_TEST_FOREIGN_HTML).
#pragma once

#include "shell/gtk_shell.h"

namespace qv::shell {

// Does nothing unless the build has the hooks.
void install_test_hooks(GtkShell& shell);

// The bridge test page in place of the product's page (QV_TEST_PAGE=bridge), or `normal`.
AssetSource page_assets(AssetSource normal);

}  // namespace qv::shell
