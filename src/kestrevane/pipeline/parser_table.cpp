/*
 * Keeps one shared parser per format in a process-wide table, built on first use, with one mutex
 * guarding both storing and looking up.
 */
#include "kestrevane/pipeline/parser_table.h"

#include <array>
#include <mutex>

namespace kestrevane::pipeline {
namespace {

struct ParserTable {
  std::mutex mutex;
  std::array<std::shared_ptr<const DocumentParser>, 3> parsers;
};

ParserTable& table() {
  static ParserTable instance;
  return instance;
}

}  // namespace

void register_document_parser(Format format, std::shared_ptr<const DocumentParser> parser) {
  ParserTable& t = table();
  const std::lock_guard lock(t.mutex);
  t.parsers.at(static_cast<std::size_t>(format)) = std::move(parser);
}

std::shared_ptr<const DocumentParser> document_parser(Format format) {
  ParserTable& t = table();
  const std::lock_guard lock(t.mutex);
  // Copied under the lock, so the caller's parser stays alive even if another replaces it
  // meanwhile.
  return t.parsers.at(static_cast<std::size_t>(format));
}

}  // namespace kestrevane::pipeline
