/*
 * Works out, for each cell style, whether its number format shows a date or time. The styles part
 * is read once, collecting format codes by id and the format id of each cell style; the flags are
 * computed only after the whole part is read, so the order of the two sections does not matter.
 */
#include "kestrevane/parser/xlsx/workbook/xlsx_date_formats.h"

#include <optional>

#include "kestrevane/model/number_format.h"
#include "kestrevane/parser/xlsx/workbook/xlsx_workbook_xml.h"
#include "kestrevane/xml/reader.h"

namespace kestrevane::parser::xlsx::workbook {
namespace {

// Ids that have no code of their own here but always show a date or time.
bool is_east_asian_date(std::uint32_t id) { return (id >= 27 && id <= 36) || (id >= 50 && id <= 58); }


}  // namespace

bool is_date_number_format(std::uint32_t format_id, std::string_view custom_code) {
  if (!custom_code.empty()) return model::is_date_time_format(custom_code);
  if (const std::optional<std::string_view> builtin = model::builtin_number_format(format_id)) {
    return model::is_date_time_format(*builtin);
  }
  return is_east_asian_date(format_id);
}

DateStyles::DateStyles(const std::map<std::uint32_t, std::string>& custom,
                       const std::vector<std::uint32_t>& xf_formats) {
  dates_.reserve(xf_formats.size());
  for (const std::uint32_t id : xf_formats) {
    const auto found = custom.find(id);
    // One flag is added per style, so the position in the list is the style number that is_date()
    // takes.
    dates_.push_back(
        is_date_number_format(id, found == custom.end() ? std::string_view() : std::string_view(found->second)));
  }
}

qv::base::Result<DateStyles> read_date_styles(std::string_view styles_xml) {
  std::map<std::uint32_t, std::string> custom;
  std::vector<std::uint32_t> xf_formats;
  bool in_cell_xfs = false;
  xml::Reader reader(styles_xml, {.check_end_names = false});
  for (;;) {
    qv::base::Result<xml::Event> event = reader.next();
    if (!event) return std::move(event).take_error();
    const xml::Event& e = *event;
    if (e.is(xml::EventKind::Eof)) break;
    const std::string_view name = e.local_name();
    // `xf` records also occur in `cellStyleXfs`; counting those would shift the style numbers.
    if (name == "cellXfs") in_cell_xfs = e.is(xml::EventKind::Start);
    if (!e.opens()) continue;
    if (name == "numFmt") {
      const std::optional<std::uint32_t> id = read_u32_attr(e, "numFmtId");
      // A missing code is stored as empty, which leaves the decision to the id; a repeated id
      // keeps its last code.
      if (id) custom[*id] = read_attr_decoded(e, "formatCode").value_or("");
    } else if (name == "xf" && in_cell_xfs) {
      // A record without an id still takes a place, as format 0, so later styles keep their
      // numbers.
      xf_formats.push_back(read_u32_attr(e, "numFmtId").value_or(0));
    }
  }
  return DateStyles(custom, xf_formats);
}

}  // namespace kestrevane::parser::xlsx::workbook
