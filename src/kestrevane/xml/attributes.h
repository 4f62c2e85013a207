// Attributes are parsed lazily from a tag's bytes, each time they are walked; nothing is
// stored per tag.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "kestrevane/xml/decoded.h"
#include "kestrevane/xml/names.h"
#include "kestrevane/xml/unescape.h"

namespace kestrevane::xml {

struct Attribute {
  std::string_view name;       // qualified, as written
  std::string_view raw_value;  // the bytes between the quotes
  char quote = '"';

  std::string_view local_name() const { return xml::local_name(name); }
  std::string_view prefix() const { return prefix_of(name); }
  // References resolved; none when the value fails to decode.
  std::optional<Decoded> value() const { return unescape(raw_value); }
  // As value(), after the attribute-value normalisation of raw line breaks and tabs.
  std::optional<Decoded> normalized_value() const {
    return unescape(raw_value, Whitespace::normalize);
  }
};

enum class AttributeStatus : std::uint8_t { ok, malformed, duplicate };

struct AttributeItem {
  AttributeStatus status = AttributeStatus::ok;
  Attribute attribute;  // meaningful for ok and duplicate
  std::string_view raw;  // the bytes this item covers
};

// Walks every attribute, reporting malformed ones (and repeated names, when asked) so that
// a caller can tell "absent" from "broken before the match".
class AttributeCursor {
 public:
  explicit AttributeCursor(std::string_view bytes, bool check_duplicates = false)
      : bytes_(bytes), check_duplicates_(check_duplicates) {}

  std::optional<AttributeItem> next();

 private:
  AttributeItem malformed_until_space(std::size_t from);
  bool seen_before(std::string_view name, std::size_t item_begin) const;

  std::string_view bytes_;
  std::size_t pos_ = 0;
  bool check_duplicates_;
};

// The well-formed attributes in document order; malformed ones, and repeated names when
// checked, are skipped.
class Attributes {
 public:
  struct Sentinel {};
  class Iterator {
   public:
    explicit Iterator(AttributeCursor cursor) : cursor_(cursor) { advance(); }
    const Attribute& operator*() const { return *current_; }
    const Attribute* operator->() const { return &*current_; }
    Iterator& operator++() {
      advance();
      return *this;
    }
    bool operator==(Sentinel) const { return !current_.has_value(); }
    bool operator!=(Sentinel) const { return current_.has_value(); }

   private:
    void advance();
    AttributeCursor cursor_;
    std::optional<Attribute> current_;
  };

  explicit Attributes(std::string_view bytes, bool check_duplicates = false)
      : bytes_(bytes), check_duplicates_(check_duplicates) {}

  Iterator begin() const { return Iterator(cursor()); }
  Sentinel end() const { return {}; }
  AttributeCursor cursor() const { return AttributeCursor(bytes_, check_duplicates_); }

  // The first attribute whose qualified name is `qualified`.
  std::optional<Attribute> find(std::string_view qualified) const;
  // The first attribute whose local name is `local`.
  std::optional<Attribute> find_local(std::string_view local) const;

 private:
  std::string_view bytes_;
  bool check_duplicates_;
};

}  // namespace kestrevane::xml
