// How freed memory is kept. A conversion makes and drops large buffers by the dozen (a
// PDF's streams, a package's entries, decoded pictures); handing each back to the kernel
// at once makes the next one fault all of its pages in again.
#pragma once

namespace qv::platform {

// Called once at start, before any thread: freed buffers stay with the process for the
// next ones.
void keep_freed_memory_for_reuse();

// After a conversion in a process that goes on running: what it left free goes back.
void return_freed_memory();

// Called before any thread starts: every thread allocates from one heap. Threads with
// heaps of their own each keep what they freed; for work that hands large structures
// from thread to thread, as the engine's layout does, that is a tenth of the peak.
void share_one_heap_between_threads();

// Called before any thread starts: buffers of a quarter megabyte and more are mapped
// each on its own and unmapped when freed. The engine's memo tables and item lists grow
// by doubling; in the heap every outgrown copy left a hole the size of the next (200
// pages: about 9 MB of a 226 MB peak).
void map_large_buffers_apart();

}  // namespace qv::platform
