// Namespace prefixes in scope. Bound, explicitly unbound (xmlns:p="") and never declared
// prefixes are told apart, because readers treat them differently.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "kestrevane/xml/decoded.h"
#include "kestrevane/xml/event.h"

namespace kestrevane::xml {

inline constexpr std::string_view kXmlNamespace = "http://www.w3.org/XML/1998/namespace";
inline constexpr std::string_view kXmlnsNamespace = "http://www.w3.org/2000/xmlns/";

enum class NamespaceStatus : std::uint8_t {
  bound,         // `uri` is the namespace
  no_namespace,  // unprefixed without a default namespace (or under xmlns=""), or an unprefixed attribute
  unbound,       // the prefix was undeclared with xmlns:p=""
  undeclared,    // the prefix was never declared
};

struct Resolved {
  NamespaceStatus status = NamespaceStatus::no_namespace;
  std::string_view uri;  // empty unless bound

  bool bound() const { return status == NamespaceStatus::bound; }
  bool is(std::string_view namespace_uri) const { return bound() && uri == namespace_uri; }
};

class NamespaceScope {
 public:
  // Opens one level with the xmlns declarations of a Start or Empty event. A declaration
  // whose value fails to decode is ignored; "xml" and "xmlns" cannot be rebound.
  void push(const Event& start);
  // Closes the innermost level; nothing when none is open.
  void pop();

  // "" asks for the default namespace.
  Resolved resolve_prefix(std::string_view prefix) const;
  Resolved resolve_element(std::string_view qualified) const;
  // Unprefixed attributes are in no namespace.
  Resolved resolve_attribute(std::string_view qualified) const;

  std::size_t depth() const { return depth_; }

 private:
  struct Declaration {
    std::string_view prefix;
    Decoded uri;
    std::size_t depth;
  };
  std::vector<Declaration> declarations_;
  std::size_t depth_ = 0;
};

}  // namespace kestrevane::xml
