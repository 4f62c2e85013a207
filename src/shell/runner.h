// The program's start: configuration, window shell, backend, event loop.
#pragma once

namespace qv::shell {

// Never returns: the process ends with the event loop, or with status 101 when the
// start fails.
[[noreturn]] void run();

}  // namespace qv::shell
