/*
 * Runs one conversion inside a helper process, from its key=value arguments to a JSON answer on
 * descriptor 3. serve splits the arguments, ties the process to its parent, sets the limits, calls
 * the converter it was handed and ends the process with the answer. Arguments it cannot use end
 * the process with status 2 and no answer, while a converter's failure travels as an error inside
 * the answer. take_answer is the parent's end, so it has to agree with answer_of on keys and
 * types.
 */
#include "convert/child/child_side.h"

#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <exception>
#include <new>

#include <nlohmann/json.hpp>

#include "base/number_parse.h"
#include "convert/common/message.h"

namespace qv::convert::child {
namespace {

using namespace std::string_view_literals;

// A missing key and a value that does not parse both give nothing, so callers cannot tell the two
// apart.
std::optional<std::uint64_t> number_of(const Arguments& args, std::string_view key) {
  const auto found = args.find(key);
  if (found == args.end()) return std::nullopt;
  return base::parse_u64(found->second, {.allow_plus = false});
}

// The helper dies with the thread that started it, and never outlives a parent that
// went before the death signal was armed.
bool bind_to_parent(const Arguments& args) {
  const std::optional<std::uint64_t> parent = number_of(args, "parent");
  if (!parent) return false;
  // Armed before the parent's id is compared: a parent that dies after this call triggers the
  // signal, and one that died earlier shows as a different id from getppid. The other order would
  // leave a gap between the two.
  if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) return false;
  return static_cast<std::uint64_t>(::getppid()) == *parent;
}

void limit_self(const Arguments& args) {
  const rlimit no_core{0, 0};
  ::setrlimit(RLIMIT_CORE, &no_core);
  const std::optional<std::uint64_t> memory = number_of(args, "memory");
  // A missing, unreadable or zero "memory" leaves the address space as it was inherited.
  if (kAddressSpaceLimitWorks && memory && *memory != 0) {
    const rlimit space{*memory, *memory};
    ::setrlimit(RLIMIT_AS, &space);
  }
}

bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t put = ::write(fd, bytes.data(), bytes.size());
    if (put < 0 && errno == EINTR) continue;
    // Zero counts as failure too, since trying again without progress could loop for ever.
    if (put <= 0) return false;
    // A write may take only part: if 4 of 10 bytes went out, the next turn sends the other 6.
    bytes.remove_prefix(static_cast<std::size_t>(put));
  }
  return true;
}

// The parent removes the staging file and the process's memory goes with it: no
// tear-down of a large document model.
[[noreturn]] void answer_and_end(std::string_view answer) {
  const bool sent = write_all(kAnswerFd, answer);
  // _exit does not flush stdio buffers, so whatever was printed is pushed out here.
  std::fflush(nullptr);
  // The parent reads the answer to its end: that end comes now, not once the kernel has
  // taken this process's memory apart.
  ::close(kAnswerFd);
  ::_exit(sent ? 0 : 1);
}

}  // namespace

std::optional<Arguments> split_arguments(std::span<char* const> args) {
  Arguments out;
  for (const char* a : args) {
    const std::string_view text(a);
    // Splits at the first '=', so a value may hold more of them: "source=/a=b.pdf" gives "source"
    // and "/a=b.pdf".
    const std::size_t eq = text.find('=');
    if (eq == std::string_view::npos) return std::nullopt;
    // emplace keeps the first value when a key is repeated.
    out.emplace(std::string(text.substr(0, eq)), std::string(text.substr(eq + 1)));
  }
  return out;
}

ResolvedCompression compression_of(const Arguments& args) {
  const std::optional<std::uint64_t> quality = number_of(args, "quality");
  const std::optional<std::uint64_t> target_bytes = number_of(args, "target-bytes");
  // Quality decides alone: "target-bytes=5000" without a quality, or with quality 101, means no
  // compression, while quality 80 with it gives a target of 5000 bytes.
  if (!quality || *quality > 100) return ResolvedCompression::none();
  const auto q = static_cast<std::uint8_t>(*quality);
  return target_bytes ? ResolvedCompression::with_target(q, *target_bytes) : ResolvedCompression::quality_only(q);
}

std::optional<DispatchRequest> request_of(const Arguments& args) {
  // The unchecked find calls below rely on these four keys being present.
  for (const std::string_view key : {"source"sv, "staging"sv, "ext"sv, "target"sv}) {
    if (!args.contains(key)) return std::nullopt;
  }
  DispatchRequest r;
  r.source = args.find("source")->second;
  r.staging = args.find("staging")->second;
  r.ext = args.find("ext")->second;
  r.target = args.find("target")->second;
  r.compress_row = number_of(args, "compress-row").value_or(0) != 0;
  r.image_source = number_of(args, "image-source").value_or(0) != 0;
  r.compression = compression_of(args);
  return r;
}

std::string answer_of(const base::Result<void>& result, const DispatchSlots& slots) {
  nlohmann::json answer = nlohmann::json::object();
  if (!result) {
    answer["error"] = result.error();
  } else {
    answer["handled"] = slots.handled;
    if (slots.quality_used) answer["quality"] = *slots.quality_used;
    if (slots.note) answer["note"] = *slots.note;
  }
  // Bytes that are not UTF-8, as a file name in an error may hold, are replaced instead of making
  // dump throw; serve calls this outside its try block.
  return answer.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

base::Result<void> take_answer(std::string_view text, DispatchSlots& slots) {
  // With exceptions off, bad text gives a discarded value, which the object test below also
  // refuses.
  const nlohmann::json answer = nlohmann::json::parse(text, nullptr, false);
  if (!answer.is_object()) return base::fail(kTooComplexMessage);
  if (const auto error = answer.find("error"); error != answer.end() && error->is_string()) {
    return base::fail(error->get<std::string>());
  }
  const auto handled = answer.find("handled");
  if (handled == answer.end() || !handled->is_boolean()) return base::fail(kTooComplexMessage);
  slots.handled = handled->get<bool>();
  if (const auto quality = answer.find("quality"); quality != answer.end() && quality->is_number_unsigned()) {
    // Clamped before narrowing: 300 becomes 255, where a bare cast would give 44.
    slots.quality_used = static_cast<std::uint8_t>(std::min<std::uint64_t>(quality->get<std::uint64_t>(), 255));
  }
  if (const auto note = answer.find("note"); note != answer.end() && note->is_string()) {
    slots.note = note->get<std::string>();
  }
  return base::ok();
}

void serve(std::span<char* const> args, ConvertStep convert, ModeStep page_images) {
  const std::optional<Arguments> parsed = split_arguments(args);
  if (!parsed || !bind_to_parent(*parsed)) ::_exit(2);
  if (const auto mode = parsed->find("mode"); mode != parsed->end()) {
    if (mode->second != "page-images" || page_images == nullptr) ::_exit(2);
    limit_self(*parsed);
    // Does not return, so a request with a mode never reaches the ordinary conversion below.
    answer_and_end(page_images(*parsed));
  }
  const std::optional<DispatchRequest> request = request_of(*parsed);
  if (!request) ::_exit(2);
  limit_self(*parsed);
  DispatchSlots slots;
  base::Result<void> result = base::ok();
  try {
    // With the address space limited, a file that needs too much memory can surface here as
    // bad_alloc, which is caught ahead of its base class to get its own message.
    result = convert(*request, slots);
  } catch (const std::bad_alloc&) {
    result = base::fail(kTooComplexMessage);
  } catch (const std::exception& e) {
    result = base::fail(std::string("The conversion stopped unexpectedly: ") + e.what());
  }
  answer_and_end(answer_of(result, slots));
}

}  // namespace qv::convert::child
