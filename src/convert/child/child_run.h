// The converter step in a child process of its own: a converter that crashes, runs out of
// memory or never ends takes only the child down, and the job still removes its staging
// file and answers with a message.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <stop_token>
#include <string_view>

#include "base/result.h"
#include "convert/dispatch.h"
#include "convert/common/message.h"

namespace qv::convert::child {

struct ChildLimits {
  std::uint64_t address_space_bytes = 0;
  std::chrono::milliseconds wall{0};
  // Watched from here: the child is ended once its resident memory passes it. None: unwatched.
  std::uint64_t resident_bytes = 0;
};

// An address space of three quarters of the machine's memory, only a backstop: the engine's
// threads and allocators reserve far more than they use. Resident memory of 2 GiB, the
// bound that holds, on any machine: the largest picture the picture limits admit takes
// 1.2 GiB to convert; a document's conversion (any source but a picture or a PDF) is held
// to 1 GiB, past the largest sheet the sheet limits admit (200,000 rows, 0.7 GiB). Five
// minutes.
ChildLimits default_child_limits();

// The resident bound the child converting `request` is held to under `limits`.
std::uint64_t resident_bound_for(const ChildLimits& limits, const DispatchRequest& request);

struct ChildSetup {
  std::filesystem::path program;  // the helper program
  ChildLimits limits;
  std::stop_token stop;  // a request ends the child as its limits would
};

// The helper that runs `request`: for an office document to PDF, the office helper beside
// `program` (its name `program`'s with "-office") when it is there; `program` otherwise.
std::filesystem::path helper_for(const std::filesystem::path& program, const DispatchRequest& request);

// Runs dispatch_conversion(request, slots) in the helper program that helper_for names.
base::Result<void> dispatch_in_child(const ChildSetup& setup, const DispatchRequest& request, DispatchSlots& slots);

// convert_file with its converter step in the helper program.
base::Result<ConvertOutput> convert_file_in_child(const ChildSetup& setup, const std::filesystem::path& source,
                                                  const std::optional<std::filesystem::path>& save_dir,
                                                  std::string_view target,
                                                  const std::optional<CompressOptions>& options);

// The helper's side: reads the request from its arguments, converts and writes the
// answer to descriptor 3; the process ends with it.
[[noreturn]] void run_child_conversion(std::span<char* const> args);
// The same in the office helper, for office documents to PDF only.
[[noreturn]] void run_office_child_conversion(std::span<char* const> args);

}  // namespace qv::convert::child
