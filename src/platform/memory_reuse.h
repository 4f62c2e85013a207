// How freed memory is kept. A conversion makes and drops large buffers by the dozen (a
// PDF's streams, a package's entries, decoded pictures); handing each back to the kernel
// at once makes the next one fault all of its pages in again. These tune glibc's heap (the
// window's, a test's); the conversion child allocates with mimalloc, set up in its main.
#pragma once

namespace qv::platform {

// Called once at start, before any thread: freed buffers stay with the process for the
// next ones.
void keep_freed_memory_for_reuse();

// After a conversion in a process that goes on running: what it left free goes back.
void return_freed_memory();

}  // namespace qv::platform
