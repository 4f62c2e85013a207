// A pull reader positioned just after the first start or empty tag of a snippet.
#pragma once

#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "kestrevane/xml/reader.h"

namespace kestrevane::parser::drawingml::testing {

class FirstTag {
 public:
  explicit FirstTag(std::string xml, xml::Options options = {}) : xml_(std::move(xml)), reader_(xml_, options) {
    while (true) {
      auto event = reader_.next();
      if (!event || event->is(xml::EventKind::Eof)) {
        ADD_FAILURE() << "no tag in " << xml_;
        return;
      }
      if (event->opens()) {
        tag_ = *event;
        return;
      }
    }
  }
  const xml::Event& tag() const { return tag_; }
  xml::Reader& reader() { return reader_; }

 private:
  std::string xml_;
  xml::Reader reader_;
  xml::Event tag_;
};

}  // namespace kestrevane::parser::drawingml::testing
