/*
 * Keeps all declarations in one stack, each tagged with the depth that made it, and answers
 * lookups by searching from the innermost outwards. Each push needs its own pop, because pop drops
 * just the entries of the current depth. A resolved uri may view storage inside a declaration, so
 * use it before the next push or pop.
 */
#include "kestrevane/xml/namespaces.h"

namespace kestrevane::xml {

void NamespaceScope::push(const Event& start) {
  ++depth_;
  for (const auto& attribute : start.attributes()) {
    std::string_view prefix;
    if (attribute.name == "xmlns") {
      prefix = {};
    } else if (attribute.name.substr(0, 6) == "xmlns:" && attribute.name.size() > 6) {
      prefix = attribute.name.substr(6);
    } else {
      continue;
    }
    if (prefix == "xml" || prefix == "xmlns") continue;
    auto uri = attribute.normalized_value();
    // An outer binding of the same prefix stays visible when this one is skipped.
    if (!uri) continue;
    declarations_.push_back(Declaration{prefix, std::move(*uri), depth_});
  }
}

void NamespaceScope::pop() {
  if (depth_ == 0) return;
  while (!declarations_.empty() && declarations_.back().depth == depth_) declarations_.pop_back();
  --depth_;
}

Resolved NamespaceScope::resolve_prefix(std::string_view prefix) const {
  if (prefix == "xml") return {NamespaceStatus::bound, kXmlNamespace};
  if (prefix == "xmlns") return {NamespaceStatus::bound, kXmlnsNamespace};
  // The nearest declaration decides, even an empty one: xmlns:p="" inside xmlns:p="u" gives
  // unbound, not "u".
  for (auto it = declarations_.rbegin(); it != declarations_.rend(); ++it) {
    if (it->prefix != prefix) continue;
    const auto uri = it->uri.view();
    if (!uri.empty()) return {NamespaceStatus::bound, uri};
    return {prefix.empty() ? NamespaceStatus::no_namespace : NamespaceStatus::unbound, {}};
  }
  return {prefix.empty() ? NamespaceStatus::no_namespace : NamespaceStatus::undeclared, {}};
}

Resolved NamespaceScope::resolve_element(std::string_view qualified) const {
  if (!has_prefix(qualified)) return resolve_prefix({});
  const auto prefix = prefix_of(qualified);
  // ":a" names an empty prefix, which nothing can declare.
  if (prefix.empty()) return {NamespaceStatus::undeclared, {}};
  return resolve_prefix(prefix);
}

Resolved NamespaceScope::resolve_attribute(std::string_view qualified) const {
  // Without this test the bare name, having no colon, would count as an ordinary unprefixed
  // attribute.
  if (qualified == "xmlns") return {NamespaceStatus::bound, kXmlnsNamespace};
  if (!has_prefix(qualified)) return {NamespaceStatus::no_namespace, {}};
  return resolve_element(qualified);
}

}  // namespace kestrevane::xml
