/*
 * Finds the parts of a workbook package by following relationships instead of assuming fixed
 * names. The package's own relationships lead to the workbook part, and the workbook's
 * relationships lead to the first worksheet, the shared strings and the styles. Targets are
 * resolved to full part names as they are read, so later steps can open them directly. The
 * format's own encoding is left to the callbacks in WorkbookReaders, and the first failure ends
 * the whole chain.
 */
#include "convert/richdoc/tables/ooxml_package.h"

#include "kestrevane/xml/reader.h"

namespace qv::convert::richdoc {
namespace {

namespace xml = kestrevane::xml;

// Keeps the trailing slash, so a name can be appended directly: "xl/workbook.xml" gives "xl/", and
// a part at the root gives an empty string.
std::string folder_of(std::string_view part) {
  const std::size_t slash = part.rfind('/');
  return slash == std::string_view::npos ? std::string() : std::string(part.substr(0, slash + 1));
}

// "xl/workbook.xml" gives "xl/_rels/workbook.xml.rels"; an empty part gives "_rels/.rels", the
// relationships of the package itself.
std::string rels_part_of(std::string_view part) {
  const std::size_t slash = part.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? part : part.substr(slash + 1);
  return folder_of(part) + "_rels/" + std::string(name) + ".rels";
}

// `target` relative to the folder of `source`, or from the package root when it starts
// with "/"; "." and ".." are folded.
std::string resolve_target(std::string_view source, std::string_view target) {
  std::string joined = target.starts_with('/') ? std::string(target.substr(1)) : folder_of(source) + std::string(target);
  std::vector<std::string> parts;
  std::size_t start = 0;
  // From "xl/worksheets/sheet1.xml", the target "../styles.xml" joins to
  // "xl/worksheets/../styles.xml" and folds to "xl/styles.xml". The last segment sets start to one
  // past the size, which ends the loop.
  while (start <= joined.size()) {
    const std::size_t end = std::min(joined.find('/', start), joined.size());
    const std::string part = joined.substr(start, end - start);
    if (part == "..") {
      // A ".." at the root is dropped, so the result cannot climb out of the package.
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    start = end + 1;
  }
  std::string out;
  for (const std::string& part : parts) {
    if (!out.empty()) out += '/';
    out += part;
  }
  return out;
}

// A missing attribute and one that does not decode both give an empty string.
std::string attribute(const xml::Event& event, std::string_view name) {
  const std::optional<xml::Attribute> found = event.attributes().find(name);
  if (!found) return {};
  const std::optional<xml::Decoded> value = found->value();
  return value ? value->str() : std::string();
}

}  // namespace

base::Result<std::vector<Relationship>> read_relationships(const zip::Archive& archive, std::string_view part) {
  std::vector<Relationship> out;
  const std::string rels = rels_part_of(part);
  if (!archive.find(rels)) return out;
  base::Result<std::string> text = archive.read_string(rels, kMaxPartBytes);
  if (!text) return std::move(text).take_error();
  xml::Reader reader(*text, {.check_end_names = false});
  for (;;) {
    base::Result<xml::Event> event = reader.next();
    if (!event) return std::move(event).take_error();
    if (event->is(xml::EventKind::Eof)) break;
    if (!event->opens() || event->local_name() != "Relationship") continue;
    // An external target lies outside the package and must not be resolved as a part name.
    if (attribute(*event, "TargetMode") == "External") continue;
    out.push_back(Relationship{attribute(*event, "Id"), attribute(*event, "Type"),
                               resolve_target(part, attribute(*event, "Target"))});
  }
  return out;
}

// The fallback applies only when the relationships are absent or name no office document; a
// failure to read them is returned.
base::Result<std::string> workbook_part(const zip::Archive& archive, std::string_view fallback) {
  base::Result<std::vector<Relationship>> root = read_relationships(archive, "");
  if (!root) return std::move(root).take_error();
  if (const Relationship* office = find_by_type(*root, "officeDocument")) return office->target;
  return std::string(fallback);
}

// The slash before the kind must match too, so a type ending in "/chartsheet" is not of kind
// "sheet". The size test keeps the index of that slash in range.
bool has_type(const Relationship& relationship, std::string_view kind) {
  const std::string_view type = relationship.type;
  return type.size() > kind.size() && type.ends_with(kind) && type[type.size() - kind.size() - 1] == '/';
}

// The pointer refers into the vector and holds only while that is alive and unchanged. The first
// match wins; null means none.
const Relationship* find_by_id(const std::vector<Relationship>& relationships, std::string_view id) {
  for (const Relationship& r : relationships) {
    if (r.id == id) return &r;
  }
  return nullptr;
}

const Relationship* find_by_type(const std::vector<Relationship>& relationships, std::string_view kind) {
  for (const Relationship& r : relationships) {
    if (has_type(r, kind)) return &r;
  }
  return nullptr;
}

base::Result<WorkbookParts> workbook_parts(const std::vector<Relationship>& relationships,
                                           const std::vector<std::string>& sheet_ids) {
  WorkbookParts parts;
  // The order of the ids decides, not that of the relationships. An id without a relationship is
  // passed over.
  for (const std::string& id : sheet_ids) {
    const Relationship* sheet = find_by_id(relationships, id);
    // Chart sheets and dialog sheets hold no cells.
    if (sheet != nullptr && has_type(*sheet, "worksheet")) {
      parts.sheet = sheet->target;
      break;
    }
  }
  if (parts.sheet.empty()) return base::fail("Workbook has no sheets");
  if (const Relationship* strings = find_by_type(relationships, "sharedStrings")) parts.shared_strings = strings->target;
  if (const Relationship* styles = find_by_type(relationships, "styles")) parts.styles = styles->target;
  return parts;
}

// The sheet ids mean something only within the workbook's own relationships, so both are read from
// the same part before they are matched. The function pointers in `readers` are called without a
// null check.
base::Result<FirstSheet> open_first_sheet(const zip::Archive& archive, std::string_view fallback,
                                          const WorkbookReaders& readers) {
  base::Result<std::string> workbook = workbook_part(archive, fallback);
  if (!workbook) return std::move(workbook).take_error();
  base::Result<std::vector<std::string>> ids = readers.sheet_ids(archive, *workbook);
  if (!ids) return std::move(ids).take_error();
  base::Result<std::vector<Relationship>> rels = read_relationships(archive, *workbook);
  if (!rels) return std::move(rels).take_error();
  base::Result<WorkbookParts> parts = workbook_parts(*rels, *ids);
  if (!parts) return std::move(parts).take_error();
  // Strings and styles start empty and stay so when the workbook names no such part; is_date()
  // then answers false for every style.
  FirstSheet sheet{.part = parts->sheet, .strings = {}, .styles = {}};
  if (parts->shared_strings) {
    base::Result<SharedStrings> strings = readers.shared_strings(archive, *parts->shared_strings);
    if (!strings) return std::move(strings).take_error();
    sheet.strings = std::move(*strings);
  }
  if (parts->styles) {
    base::Result<DateStyles> styles = readers.styles(archive, *parts->styles);
    if (!styles) return std::move(styles).take_error();
    sheet.styles = std::move(*styles);
  }
  return sheet;
}

}  // namespace qv::convert::richdoc
