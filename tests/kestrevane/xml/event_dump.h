// Events written as short texts, so a test can state a whole sequence in one line.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "kestrevane/xml/reader.h"

namespace kestrevane::xml::testing {

inline std::string describe(const Event& e) {
  std::string out(kind_name(e.kind));
  switch (e.kind) {
    case EventKind::Start:
    case EventKind::Empty:
    case EventKind::End:
    case EventKind::GeneralRef:
      out += ":" + std::string(e.name);
      break;
    case EventKind::PI:
      out += ":" + std::string(e.name) + "|" + std::string(e.content);
      break;
    case EventKind::Eof:
      break;
    default:
      out += ":" + std::string(e.content);
      break;
  }
  return out;
}

// Every event up to Eof, or up to an error, which ends the list as "error: <message>".
inline std::vector<std::string> dump(std::string_view input, Options options = {}) {
  std::vector<std::string> out;
  Reader reader(input, options);
  while (true) {
    auto event = reader.next();
    if (!event) {
      out.push_back("error: " + event.error());
      return out;
    }
    out.push_back(describe(*event));
    if (event->kind == EventKind::Eof) return out;
  }
}

}  // namespace kestrevane::xml::testing
