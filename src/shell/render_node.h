#pragma once

namespace qv::shell {

// True when the machine has a GPU render node (/dev/dri/renderD*).
bool has_gpu_render_node();

// Without a render node GL is a software rasteriser; a small static page is drawn
// faster without it. Turns off GDK's GL and the web engine's DMA-BUF renderer (each
// would load and set up the software rasteriser at start) unless the user chose
// otherwise in the environment. Call before any thread starts: it sets variables.
void prefer_drawing_without_software_gl();

}  // namespace qv::shell
