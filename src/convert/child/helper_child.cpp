// The general helper's entry, in a file of its own: a program that only starts helpers
// links none of the converters.
#include <exception>
#include <filesystem>
#include <new>
#include <string>

#include <nlohmann/json.hpp>

#include "convert/child/child_run.h"
#include "convert/child/child_side.h"
#include "convert/common/message.h"
#include "convert/pdf/pdf_pages.h"

namespace qv::convert::child {
namespace {

using child::Arguments;
using child::compression_of;

std::string page_images_answer_of(const base::Result<ConvertOutput>& result) {
  nlohmann::json answer = nlohmann::json::object();
  if (!result) {
    answer["error"] = result.error();
  } else {
    answer["path"] = result->path.native();
    answer["bytes"] = result->bytes;
    if (result->quality) answer["quality"] = *result->quality;
    if (result->note) answer["note"] = *result->note;
  }
  return answer.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// The pages of a PDF as pictures, written by the helper into the output folder.
std::string run_page_images(const Arguments& args) {
  const auto source = args.find("source");
  const auto out_dir = args.find("out-dir");
  const auto target = args.find("target");
  if (source == args.end() || out_dir == args.end() || target == args.end()) {
    return page_images_answer_of(base::fail(std::string(kTooComplexMessage)));
  }
  base::Result<ConvertOutput> result = base::fail(std::string(kTooComplexMessage));
  try {
    result = pdf::convert_pdf_to_images(source->second, std::filesystem::path(out_dir->second), target->second,
                                   compression_of(args));
  } catch (const std::bad_alloc&) {
    result = base::fail(kTooComplexMessage);
  } catch (const std::exception& e) {
    result = base::fail(std::string("The conversion stopped unexpectedly: ") + e.what());
  }
  return page_images_answer_of(result);
}

}  // namespace

void run_child_conversion(std::span<char* const> args) { child::serve(args, &dispatch_conversion, &run_page_images); }

}  // namespace qv::convert::child
