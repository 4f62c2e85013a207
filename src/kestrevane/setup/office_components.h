// The office package's readers and generator, registered by the programs that link them.
// An explicit call rather than static initialisers: the linker drops those from static
// libraries.
#pragma once

namespace kestrevane::setup {

// Idempotent; safe to call from several threads.
void register_office_components();

}  // namespace kestrevane::setup
