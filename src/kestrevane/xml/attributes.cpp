/*
 * Reads a tag's attributes one by one from its bytes without copying them. AttributeCursor::next
 * moves `pos_` past one item per call and gives it a status; Attributes::Iterator passes on only
 * the ok ones, and the find methods walk it from the start. Names and values are views, so the
 * bytes must outlive them.
 */
#include "kestrevane/xml/attributes.h"

namespace kestrevane::xml {
namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool is_quote(char c) { return c == '"' || c == '\''; }
bool ends_name(char c) { return is_space(c) || c == '=' || is_quote(c); }

}  // namespace

// Skips quoted stretches whole, so a space inside quotes does not end the item: from `="a b" c` it
// takes `="a b"`. A quote that never closes takes the rest of the tag.
AttributeItem AttributeCursor::malformed_until_space(std::size_t from) {
  std::size_t i = pos_;
  while (i < bytes_.size() && !is_space(bytes_[i])) {
    if (is_quote(bytes_[i])) {
      const auto close = bytes_.find(bytes_[i], i + 1);
      i = close == std::string_view::npos ? bytes_.size() : close + 1;
    } else {
      ++i;
    }
  }
  pos_ = i;
  return {AttributeStatus::malformed, {}, bytes_.substr(from, i - from)};
}

bool AttributeCursor::seen_before(std::string_view name, std::size_t item_begin) const {
  // This cursor does not check for duplicates itself; otherwise each lookup would start further
  // lookups over the same bytes.
  AttributeCursor earlier(bytes_.substr(0, item_begin));
  while (const auto item = earlier.next()) {
    if (item->status == AttributeStatus::ok && item->attribute.name == name) return true;
  }
  return false;
}

std::optional<AttributeItem> AttributeCursor::next() {
  while (pos_ < bytes_.size() && is_space(bytes_[pos_])) ++pos_;
  if (pos_ >= bytes_.size()) return std::nullopt;
  const std::size_t begin = pos_;
  while (pos_ < bytes_.size() && !ends_name(bytes_[pos_])) ++pos_;
  const auto name = bytes_.substr(begin, pos_ - begin);
  if (name.empty()) return malformed_until_space(begin);

  std::size_t i = pos_;
  while (i < bytes_.size() && is_space(bytes_[i])) ++i;
  if (i >= bytes_.size() || bytes_[i] != '=') {
    // Leave what follows for the next attribute: `a b="1"` loses only `a`.
    return AttributeItem{AttributeStatus::malformed, {}, name};
  }
  ++i;
  while (i < bytes_.size() && is_space(bytes_[i])) ++i;
  if (i >= bytes_.size() || !is_quote(bytes_[i])) {
    // Resumes at the unquoted value, so `a=1 b="2"` loses `a=1` as one item and `b` is still read.
    pos_ = i;
    return malformed_until_space(begin);
  }
  const char quote = bytes_[i];
  const auto close = bytes_.find(quote, i + 1);
  if (close == std::string_view::npos) {
    pos_ = bytes_.size();
    return AttributeItem{AttributeStatus::malformed, {}, bytes_.substr(begin)};
  }
  pos_ = close + 1;
  AttributeItem item{AttributeStatus::ok,
                     Attribute{name, bytes_.substr(i + 1, close - i - 1), quote},
                     bytes_.substr(begin, pos_ - begin)};
  if (check_duplicates_ && seen_before(name, begin)) item.status = AttributeStatus::duplicate;
  return item;
}

void Attributes::Iterator::advance() {
  current_.reset();
  while (const auto item = cursor_.next()) {
    if (item->status == AttributeStatus::ok) {
      current_ = item->attribute;
      return;
    }
  }
}

std::optional<Attribute> Attributes::find(std::string_view qualified) const {
  for (const auto& attribute : *this) {
    if (attribute.name == qualified) return attribute;
  }
  return std::nullopt;
}

std::optional<Attribute> Attributes::find_local(std::string_view local) const {
  for (const auto& attribute : *this) {
    if (attribute.local_name() == local) return attribute;
  }
  return std::nullopt;
}

}  // namespace kestrevane::xml
