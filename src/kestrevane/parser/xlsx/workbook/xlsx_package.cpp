/*
 * Finds the parts of a workbook package by following relationships. The package's own
 * relationships name the workbook part, and the workbook's relationships turn its sheet ids into
 * part names, along with the shared strings and styles. Opening the first sheet runs these steps
 * in that order, because each needs the result of the one before, and returns the first error met.
 * Format-specific reading is left to the function pointers the caller passes in.
 */
#include "kestrevane/parser/xlsx/workbook/xlsx_package.h"

#include "kestrevane/parser/package_parts.h"
#include "kestrevane/xml/reader.h"

namespace kestrevane::parser::xlsx::workbook {
namespace {

// A missing attribute and one whose value cannot be decoded both give an empty string.
std::string attribute(const xml::Event& event, std::string_view name) {
  const std::optional<xml::Attribute> found = event.attributes().find(name);
  if (!found) return {};
  const std::optional<xml::Decoded> value = found->value();
  return value ? value->str() : std::string();
}

}  // namespace

qv::base::Result<std::vector<PartRelationship>> parse_package_relationships(std::string_view rels_xml,
                                                                            std::string_view owning_part) {
  std::vector<PartRelationship> out;
  xml::Reader reader(rels_xml, {.check_end_names = false});
  for (;;) {
    qv::base::Result<xml::Event> event = reader.next();
    if (!event) return std::move(event).take_error();
    if (event->is(xml::EventKind::Eof)) break;
    if (!event->opens() || event->local_name() != "Relationship") continue;
    // External targets are not parts of the package, so they are dropped before the target is
    // resolved against the owning part.
    if (attribute(*event, "TargetMode") == "External") continue;
    out.push_back(PartRelationship{.id = attribute(*event, "Id"),
                                   .target = resolve_part_target(owning_part, attribute(*event, "Target")),
                                   .type = attribute(*event, "Type"),
                                   .target_mode = std::nullopt});
  }
  return out;
}

qv::base::Result<std::vector<PartRelationship>> read_package_relationships(const qv::zip::Archive& archive,
                                                                           std::string_view part) {
  const std::string rels = relationships_part_path(part);
  // A part without relationships is normal, so this is an empty list; a relationship part that is
  // present but unreadable is an error.
  if (!archive.find(rels)) return std::vector<PartRelationship>{};
  qv::base::Result<std::string> text = archive.read_string(rels, kMaxPartBytes);
  if (!text) return std::move(text).take_error();
  return parse_package_relationships(*text, part);
}

qv::base::Result<std::string> workbook_part(const qv::zip::Archive& archive, std::string_view fallback) {
  // The empty part name stands for the package itself.
  qv::base::Result<std::vector<PartRelationship>> root = read_package_relationships(archive, "");
  if (!root) return std::move(root).take_error();
  if (const PartRelationship* office = find_relationship_by_type(*root, "officeDocument")) return office->target;
  return std::string(fallback);
}

bool has_relationship_type(const PartRelationship& relationship, std::string_view kind) {
  const std::string_view type = relationship.type;
  // The slash test makes `kind` match a whole last segment: "sheet" does not match a type ending
  // in "/worksheet". The strict size test comes first because an equal size would make the index
  // wrap around.
  return type.size() > kind.size() && type.ends_with(kind) && type[type.size() - kind.size() - 1] == '/';
}

// The result points into `relationships`, so it is valid only while that vector lives unchanged;
// with duplicate ids the first wins.
const PartRelationship* find_relationship_by_id(const std::vector<PartRelationship>& relationships,
                                                std::string_view id) {
  for (const PartRelationship& r : relationships) {
    if (r.id == id) return &r;
  }
  return nullptr;
}

const PartRelationship* find_relationship_by_type(const std::vector<PartRelationship>& relationships,
                                                  std::string_view kind) {
  for (const PartRelationship& r : relationships) {
    if (has_relationship_type(r, kind)) return &r;
  }
  return nullptr;
}

qv::base::Result<WorkbookParts> workbook_parts(const std::vector<PartRelationship>& relationships,
                                               const std::vector<std::string>& sheet_ids) {
  WorkbookParts parts;
  for (const std::string& id : sheet_ids) {
    // An id with no relationship is skipped like a sheet of another kind, and the search goes on.
    const PartRelationship* sheet = find_relationship_by_id(relationships, id);
    // Chart sheets and dialog sheets hold no cells.
    if (sheet != nullptr && has_relationship_type(*sheet, "worksheet")) {
      parts.sheet = sheet->target;
      break;
    }
  }
  // A worksheet whose target is empty ends up here too.
  if (parts.sheet.empty()) return qv::base::fail("Workbook has no sheets");
  if (const PartRelationship* strings = find_relationship_by_type(relationships, "sharedStrings")) {
    parts.shared_strings = strings->target;
  }
  if (const PartRelationship* styles = find_relationship_by_type(relationships, "styles")) parts.styles = styles->target;
  return parts;
}

// `sheet_ids` is called on every workbook that is found, the other two readers only when the
// workbook names their part.
qv::base::Result<FirstSheet> open_first_sheet(const qv::zip::Archive& archive, std::string_view fallback,
                                              const WorkbookReaders& readers) {
  qv::base::Result<std::string> workbook = workbook_part(archive, fallback);
  if (!workbook) return std::move(workbook).take_error();
  qv::base::Result<std::vector<std::string>> ids = readers.sheet_ids(archive, *workbook);
  if (!ids) return std::move(ids).take_error();
  qv::base::Result<std::vector<PartRelationship>> rels = read_package_relationships(archive, *workbook);
  if (!rels) return std::move(rels).take_error();
  qv::base::Result<WorkbookParts> parts = workbook_parts(*rels, *ids);
  if (!parts) return std::move(parts).take_error();
  FirstSheet sheet{.part = parts->sheet, .strings = {}, .styles = {}};
  if (parts->shared_strings) {
    // A part that is named but cannot be read fails the whole open; the empty defaults serve only
    // workbooks that name none.
    qv::base::Result<SharedStrings> strings = readers.shared_strings(archive, *parts->shared_strings);
    if (!strings) return std::move(strings).take_error();
    sheet.strings = std::move(*strings);
  }
  if (parts->styles) {
    qv::base::Result<DateStyles> styles = readers.styles(archive, *parts->styles);
    if (!styles) return std::move(styles).take_error();
    sheet.styles = std::move(*styles);
  }
  return sheet;
}

}  // namespace kestrevane::parser::xlsx::workbook
