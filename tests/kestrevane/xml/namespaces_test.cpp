/*
 * Verifies how prefixes of elements and attributes resolve to namespace URIs while a document is
 * read. Most tests let the reader track the declarations and ask it about the current event, since
 * the answer depends on which elements are open at that moment. The last test drives the scope
 * stack by hand with push and pop. Results are turned into short strings so that the four possible
 * outcomes stay distinct in a comparison.
 */
#include "kestrevane/xml/namespaces.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "kestrevane/xml/reader.h"

namespace kestrevane::xml {
namespace {

constexpr std::string_view kW = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";

std::string describe(const Resolved& r) {
  switch (r.status) {
    case NamespaceStatus::bound: return "bound " + std::string(r.uri);
    case NamespaceStatus::no_namespace: return "none";
    case NamespaceStatus::unbound: return "unbound";
    case NamespaceStatus::undeclared: return "undeclared";
  }
  // The switch covers the four statuses without a default; this return serves a value outside
  // them.
  return "?";
}

// "kind:name" of every element event, mapped to how its name resolves at that event.
std::map<std::string, std::string> resolve_all(std::string_view input) {
  Options options;
  options.resolve_namespaces = true;
  Reader reader(input, options);
  // Keys repeat when the same kind and name occur twice, and the later event then overwrites the
  // earlier one, so inputs need distinct names for whatever they check. An error ends the walk
  // just as Eof does; a name not reached by then makes at() throw in the test.
  std::map<std::string, std::string> out;
  while (true) {
    auto event = reader.next();
    if (!event || event->kind == EventKind::Eof) return out;
    if (event->opens() || event->kind == EventKind::End) {
      // Resolution happens before the following next(), because reading on can open or close
      // scopes.
      out[std::string(kind_name(event->kind)) + ":" + std::string(event->name)] =
          describe(reader.resolve_element(*event));
    }
  }
}

// An empty URI on a prefix makes it unbound, which is not the same as never declared: w:b and its
// child w:c are unbound, while x:a is undeclared. The outer binding returns for w:d once w:b has
// closed.
TEST(XmlNamespaces, TellsBoundUnboundAndUndeclaredApart) {
  const auto resolved = resolve_all(
      "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
      "<x:a/>"
      "<w:b xmlns:w=\"\"><w:c/></w:b>"
      "<w:d/>"
      "</w:document>");
  EXPECT_EQ(resolved.at("Start:w:document"), "bound " + std::string(kW));
  EXPECT_EQ(resolved.at("End:w:document"), "bound " + std::string(kW));
  EXPECT_EQ(resolved.at("Empty:x:a"), "undeclared");
  EXPECT_EQ(resolved.at("Start:w:b"), "unbound");
  EXPECT_EQ(resolved.at("Empty:w:c"), "unbound");
  // An end tag still sees the declarations made on its own start tag.
  EXPECT_EQ(resolved.at("End:w:b"), "unbound");
  EXPECT_EQ(resolved.at("Empty:w:d"), "bound " + std::string(kW));
}

// Resetting the default namespace with xmlns=\"\" yields "none", not "unbound", because a name
// without a prefix may legally have no namespace.
TEST(XmlNamespaces, DefaultNamespaceAndItsReset) {
  const auto resolved = resolve_all(
      "<Types xmlns=\"urn:ct\"><Override/><inner xmlns=\"\"><leaf/></inner><after/></Types>");
  EXPECT_EQ(resolved.at("Start:Types"), "bound urn:ct");
  EXPECT_EQ(resolved.at("Empty:Override"), "bound urn:ct");
  EXPECT_EQ(resolved.at("Start:inner"), "none");
  EXPECT_EQ(resolved.at("Empty:leaf"), "none");
  EXPECT_EQ(resolved.at("Empty:after"), "bound urn:ct");
}

TEST(XmlNamespaces, DeclarationOfAnEmptyElementEndsWithIt) {
  const auto resolved = resolve_all("<r><p:a xmlns:p=\"urn:p\"/><p:b/></r>");
  EXPECT_EQ(resolved.at("Empty:p:a"), "bound urn:p");
  EXPECT_EQ(resolved.at("Empty:p:b"), "undeclared");
}

// With expansion on, one tag yields two events, so its declarations must last through the
// synthetic End and be gone only at the event after it.
TEST(XmlNamespaces, ExpandedEmptyKeepsItsScopeUntilItsEnd) {
  Options options;
  options.resolve_namespaces = true;
  options.expand_empty = true;
  Reader reader("<p:a xmlns:p=\"urn:p\"/><p:b/>", options);
  auto start = reader.next();
  ASSERT_TRUE(start.ok());
  EXPECT_EQ(describe(reader.resolve_element(*start)), "bound urn:p");
  auto end = reader.next();
  ASSERT_TRUE(end.ok());
  ASSERT_EQ(end->kind, EventKind::End);
  EXPECT_EQ(describe(reader.resolve_element(*end)), "bound urn:p");
  auto next = reader.next();
  ASSERT_TRUE(next.ok());
  EXPECT_EQ(describe(reader.resolve_element(*next)), "undeclared");
}

TEST(XmlNamespaces, AttributesAndDecodedUris) {
  Options options;
  options.resolve_namespaces = true;
  Reader reader("<a xmlns:r=\"urn:a&amp;b\" xmlns=\"urn:d\" r:id=\"1\" id=\"2\" xml:space=\"preserve\" "
                "q:x=\"3\" xmlns:bad=\"&nope;\" bad:y=\"4\"/>",
                options);
  auto event = reader.next();
  ASSERT_TRUE(event.ok());
  std::map<std::string, std::string> resolved;
  for (const auto& attribute : event->attributes()) {
    resolved[std::string(attribute.name)] = describe(reader.resolve_attribute(attribute));
  }
  EXPECT_EQ(resolved.at("r:id"), "bound urn:a&b");
  // The default namespace urn:d does not apply to attributes without a prefix.
  EXPECT_EQ(resolved.at("id"), "none");
  // The xml prefix is bound without any declaration in the input.
  EXPECT_EQ(resolved.at("xml:space"), "bound " + std::string(kXmlNamespace));
  EXPECT_EQ(resolved.at("q:x"), "undeclared");
  // The declaration of bad holds a reference that cannot be decoded, so it counts as if it were
  // not there.
  EXPECT_EQ(resolved.at("bad:y"), "undeclared");
  EXPECT_EQ(resolved.at("xmlns:r"), "bound " + std::string(kXmlnsNamespace));
}

// The reader runs with default options here, and each push takes the declarations from an event.
// The inner p hides the outer one until its pop: urn:2, then urn:1, then undeclared.
TEST(XmlNamespaces, ScopeUsedOnItsOwn) {
  Reader reader("<a xmlns:p=\"urn:1\"><b xmlns:p=\"urn:2\"/></a>");
  NamespaceScope scope;
  auto a = reader.next();
  ASSERT_TRUE(a.ok());
  scope.push(*a);
  auto b = reader.next();
  ASSERT_TRUE(b.ok());
  scope.push(*b);
  EXPECT_EQ(scope.resolve_prefix("p").uri, "urn:2");
  scope.pop();
  EXPECT_EQ(scope.resolve_prefix("p").uri, "urn:1");
  scope.pop();
  scope.pop();  // more pops than pushes are harmless
  EXPECT_EQ(scope.resolve_prefix("p").status, NamespaceStatus::undeclared);
  EXPECT_EQ(scope.depth(), 0U);
}

}  // namespace
}  // namespace kestrevane::xml
