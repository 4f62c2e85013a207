/*
 * Looks for a GPU render node and, when there is none, switches GL drawing off through two
 * environment variables.
 */
#include "shell/render_node.h"

#include <glib.h>

#include <filesystem>
#include <string>

namespace qv::shell {

bool has_gpu_render_node() {
  std::error_code error;
  // A missing or unreadable folder sets the error and counts as no node.
  for (std::filesystem::directory_iterator it("/dev/dri", error), end; !error && it != end; it.increment(error)) {
    if (it->path().filename().string().starts_with("renderD")) return true;
  }
  return false;
}

void prefer_drawing_without_software_gl() {
  if (has_gpu_render_node()) return;
  // FALSE: a value the user set stays.
  g_setenv("GDK_GL", "disable", FALSE);
  g_setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", FALSE);
}

}  // namespace qv::shell
