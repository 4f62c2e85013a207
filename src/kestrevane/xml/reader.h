// A zero-copy pull reader over UTF-8 XML held in memory. It never reads a DTD or an
// external entity; a DOCTYPE is reported and left alone. Errors are values; after one,
// the reader keeps returning it.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "kestrevane/xml/event.h"
#include "kestrevane/xml/namespaces.h"

namespace kestrevane::xml {

struct Options {
  // A mismatched or unopened end tag is an error.
  bool check_end_names = true;
  // Leading and trailing XML white space is cut from each text run; a run that is
  // nothing but white space produces no event.
  bool trim_text = false;
  // Text stops at every reference, which comes as a GeneralRef event of its own.
  bool split_references = false;
  // An empty-element tag comes as Start followed by an End with no bytes of its own.
  bool expand_empty = false;
  // Keeps a NamespaceScope in step with the events.
  bool resolve_namespaces = false;
};

class Reader {
 public:
  explicit Reader(std::string_view input, Options options = {});

  // The end of the input, with or without open elements, is Eof, as often as asked.
  qv::base::Result<Event> next();

  std::string_view input() const { return input_; }
  // Where reading goes on: the end of the last event, or of its text run when trimmed.
  std::size_t position() const { return pos_; }
  // Elements opened and not yet closed; an End event has already left.
  std::size_t depth() const { return open_.size(); }
  const std::vector<std::string_view>& open_elements() const { return open_; }

  // In step with the events when resolve_namespaces is on: the bindings of a Start or
  // Empty event, and of an End event's element, are in scope while it is the last event.
  const NamespaceScope& namespaces() const { return namespaces_; }
  Resolved resolve_element(const Event& event) const {
    return namespaces_.resolve_element(event.name);
  }
  Resolved resolve_attribute(const Attribute& attribute) const {
    return namespaces_.resolve_attribute(attribute.name);
  }

 private:
  qv::base::Result<Event> read_markup();
  qv::base::Result<Event> read_start_tag();
  qv::base::Result<Event> read_end_tag();
  qv::base::Result<Event> read_bang();
  qv::base::Result<Event> read_question();
  qv::base::Result<Event> read_doctype();
  std::optional<qv::base::Result<Event>> begin_text();
  qv::base::Result<Event> next_text_segment();

  Event make(EventKind kind, std::size_t begin, std::size_t end, std::string_view name,
             std::string_view content) const;
  qv::base::Error failure(const std::string& what, std::size_t at);
  qv::base::Result<Event> opened(Event event);
  qv::base::Result<Event> closed(Event event);

  std::string_view input_;
  Options options_;
  std::size_t pos_ = 0;
  std::vector<std::string_view> open_;
  NamespaceScope namespaces_;
  std::optional<std::string> error_;
  bool pop_scope_ = false;
  std::optional<std::string_view> pending_end_;
  // The text run being cut into segments (split_references).
  std::size_t segment_pos_ = 0;
  std::size_t segment_end_ = 0;
  std::size_t run_end_ = 0;
  bool in_run_ = false;
};

}  // namespace kestrevane::xml
