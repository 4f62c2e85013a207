/*
 * Turns cells given in row order into a one-sheet XLSX package. SheetDataXml does the shared work:
 * it checks each cell's place and appends its XML to one growing string. XlsxMemoryWriter keeps
 * that string whole and wraps it when the package is asked for. XlsxFileWriter cuts it into pieces
 * that are deflated while rows still come, then saves the result in one go. Both end in pack, so
 * the parts around the sheet are the same either way.
 */
#include "convert/richdoc/tables/xlsx_memory_writer.h"

#include <charconv>
#include <cmath>
#include <span>

#include "base/usable_cpus.h"
#include "base/utf8.h"
#include "convert/richdoc/tables/output_file.h"
#include "convert/richdoc/tables/parallel_deflate.h"
#include "kestrevane/xml/escape.h"
#include "zip/writer.h"

namespace qv::convert::richdoc {
namespace {

// The sheet size of the format, and its longest cell text.
constexpr std::uint64_t kMaxRows = 1'048'576;
constexpr std::uint64_t kMaxCols = 16'384;
constexpr std::size_t kMaxTextChars = 32'767;

constexpr std::string_view kXmlDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
constexpr std::string_view kMainNamespace = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
constexpr std::string_view kRelationshipTypes = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

// The body may be unfinished: sheet_xml_head passes only the opening of the worksheet and leaves
// the rest to the rows and the tail.
std::string xml_part(std::string_view body) {
  std::string out(kXmlDeclaration);
  out += body;
  return out;
}

std::string content_types() {
  return xml_part(
      "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
      "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
      "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
      "<Override PartName=\"/xl/workbook.xml\" "
      "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
      "<Override PartName=\"/xl/worksheets/sheet1.xml\" "
      "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>"
      "<Override PartName=\"/xl/styles.xml\" "
      "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml\"/>"
      "</Types>");
}

// The three values go into the attributes unescaped, so callers must pass text without quotes,
// ampersands or angle brackets.
std::string relationship(std::string_view id, std::string_view kind, std::string_view target) {
  std::string out = "<Relationship Id=\"";
  out += id;
  out += "\" Type=\"";
  out += kRelationshipTypes;
  out += '/';
  out += kind;
  out += "\" Target=\"";
  out += target;
  out += "\"/>";
  return out;
}

std::string relationships(std::string_view items) {
  std::string body = "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
  body += items;
  body += "</Relationships>";
  return xml_part(body);
}

// The sheet is tied to its part by r:id alone, so rId1 here must stay the id that pack gives the
// worksheet relationship.
std::string workbook() {
  std::string body = "<workbook xmlns=\"";
  body += kMainNamespace;
  body += "\" xmlns:r=\"";
  body += kRelationshipTypes;
  body += "\"><sheets><sheet name=\"Sheet1\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>";
  return xml_part(body);
}

// One font, the two fills every reader expects, one border and one cell format.
std::string styles() {
  // Cells are written without a style attribute and so take cell format 0, which is why cellXfs
  // needs its one entry.
  std::string body = "<styleSheet xmlns=\"";
  body += kMainNamespace;
  body +=
      "\"><fonts count=\"1\"><font><sz val=\"11\"/><name val=\"Calibri\"/><family val=\"2\"/></font></fonts>"
      "<fills count=\"2\"><fill><patternFill patternType=\"none\"/></fill>"
      "<fill><patternFill patternType=\"gray125\"/></fill></fills>"
      "<borders count=\"1\"><border><left/><right/><top/><bottom/><diagonal/></border></borders>"
      "<cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/></cellStyleXfs>"
      "<cellXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"/></cellXfs>"
      "<cellStyles count=\"1\"><cellStyle name=\"Normal\" xfId=\"0\" builtinId=\"0\"/></cellStyles>"
      "</styleSheet>";
  return xml_part(body);
}

// Keeps tab, line feed and carriage return out of the control characters, and leaves out
// surrogates, U+FFFE and U+FFFF, which XML 1.0 does not allow even as references.
bool xml_char(char32_t c) {
  if (c < 0x20) return c == 0x9 || c == 0xA || c == 0xD;
  return c <= 0xD7FF || (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}

struct CleanText {
  std::string text;
  std::size_t chars = 0;  // in UTF-16 units, as the format counts them
};

// ASCII that XML carries as it is.
bool plain_ascii(char c) {
  // The cast makes the bytes of multibyte characters compare as 0x80 and up whether or not char is
  // signed, so they end a plain run.
  const auto u = static_cast<unsigned char>(c);
  return (u >= 0x20 && u < 0x80) || c == '\t' || c == '\n' || c == '\r';
}

// A result equal to the size means the text needs no cleaning and its byte count is also its count
// of UTF-16 units; SheetDataXml::text relies on both.
std::size_t plain_ascii_prefix(std::string_view bytes) {
  std::size_t n = 0;
  while (n < bytes.size() && plain_ascii(bytes[n])) ++n;
  return n;
}

// Copies runs of plain ASCII whole and decodes one character at a time between them. The bytes 61
// 01 C3 A9 give "aé" with chars 2: 01 is decoded, refused by xml_char and neither copied nor
// counted.
CleanText xml_clean(std::string_view bytes) {
  CleanText out;
  out.text.reserve(bytes.size());
  while (!bytes.empty()) {
    const std::size_t run = plain_ascii_prefix(bytes);
    out.text.append(bytes.data(), run);
    out.chars += run;
    bytes.remove_prefix(run);
    if (bytes.empty()) break;
    const base::DecodedChar decoded = base::decode_utf8_char(bytes);
    // Taken before the prefix is removed, since bytes no longer starts at this character
    // afterwards.
    const std::string_view taken = bytes.substr(0, decoded.length);
    bytes.remove_prefix(decoded.length);
    if (!xml_char(decoded.code_point)) continue;
    // A well-formed character is its own encoding; only ill-formed bytes are re-encoded.
    if (decoded.valid) {
      out.text += taken;
    } else {
      base::append_utf8(out.text, decoded.code_point);
    }
    // A character above U+FFFF is a surrogate pair in UTF-16, so U+1F600 counts as 2 although it
    // is one character.
    out.chars += decoded.code_point > 0xFFFF ? 2 : 1;
  }
  return out;
}

// Readers may drop white space at the ends of a text unless told to keep it.
bool needs_preserve(std::string_view text) {
  // The empty check comes first because front and back need at least one character.
  const auto white = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  return !text.empty() && (white(text.front()) || white(text.back()));
}

// "A", "AB", ... from a column counted from 0, then the row's number as written.
void append_reference(std::string& out, std::uint64_t col, std::string_view row_number) {
  // Three letters are enough for the 16,384 columns, the last being XFD; place has checked the
  // column before this runs.
  char letters[4];
  std::size_t n = 0;
  // There is no zero digit, hence the c - 1. The letters come out last first: column 27 gives c =
  // 28, then B, then c = 1 and A, which the next loop turns round to AB.
  for (std::uint64_t c = col + 1; c > 0; c = (c - 1) / 26) letters[n++] = static_cast<char>('A' + (c - 1) % 26);
  while (n > 0) out += letters[--n];
  out += row_number;
}

// Only a view: the text must outlive the span.
std::span<const std::uint8_t> as_bytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// A fixed date, so that the same workbook always packs to the same bytes.
constexpr int kLevel = kSheetDeflateLevel;
constexpr zip::WriteOptions kOptions{.method = zip::Method::Deflate, .level = kLevel, .modified = zip::DosDateTime{}};
// Sheet pieces deflated apart: big enough that the restart costs little in size.
constexpr std::size_t kPieceBytes = 1 << 20;

// Closes the open row if there is one; a sheet without cells gets only the closing tags of
// sheetData and worksheet.
std::string sheet_tail(const SheetDataXml& cells) { return std::string(cells.row_end()) + std::string(kSheetXmlEnd); }

// Every part in package order, the sheet added by `add_sheet`.
template <class AddSheet>
base::Result<std::vector<std::uint8_t>> pack(AddSheet&& add_sheet) {
  // Each step runs only while the ones before it succeeded, so the first failure is the one
  // returned and no package is finished after it.
  zip::Writer zip;
  const auto add = [&](std::string_view name, const std::string& data) { return zip.add(name, data, kOptions); };
  base::Result<void> built = add("[Content_Types].xml", content_types());
  if (built) built = add("_rels/.rels", relationships(relationship("rId1", "officeDocument", "xl/workbook.xml")));
  if (built) built = add("xl/workbook.xml", workbook());
  if (built) {
    built = add("xl/_rels/workbook.xml.rels", relationships(relationship("rId1", "worksheet", "worksheets/sheet1.xml") +
                                                            relationship("rId2", "styles", "styles.xml")));
  }
  // The callback must add the sheet as xl/worksheets/sheet1.xml, the name that the content types
  // and the workbook's relationships already point to.
  if (built) built = add_sheet(zip);
  if (built) built = add("xl/styles.xml", styles());
  if (!built) return std::move(built).take_error();
  return zip.finish();
}

}  // namespace

// Ends inside an open sheetData, ready for rows; sheet_tail supplies the matching end.
std::string sheet_xml_head() {
  std::string head = xml_part("<worksheet xmlns=\"");
  head += kMainNamespace;
  head += "\"><sheetData>";
  return head;
}

// The whole package is built in memory before the path is opened, so a failure to pack never
// touches the file there.
base::Result<void> save_sheet_package(const std::filesystem::path& path, DeflatedData sheet) {
  base::Result<std::vector<std::uint8_t>> package = pack([&](zip::Writer& zip) {
    return zip.add_deflated("xl/worksheets/sheet1.xml", sheet.bytes, sheet.crc32, sheet.size, kOptions.modified);
  });
  sheet.bytes = {};
  if (!package) return std::move(package).take_error();
  base::Result<OutputFile> file = OutputFile::open(path);
  if (!file) return std::move(file).take_error();
  const std::string_view bytes(reinterpret_cast<const char*>(package->data()), package->size());
  if (auto written = file->write(bytes); !written) return written;
  return file->finish();
}

// Checks without recording anything. Gaps are fine, but going back or repeating a cell is not:
// after row 2, column 3, next_col_ is 4 and the same place is refused. Before the first cell, any
// place within the sheet size will do.
base::Result<void> SheetDataXml::skip(std::uint64_t row, std::uint64_t col) const {
  if (row >= kMaxRows || col >= kMaxCols) return base::fail("Worksheet row or column index out of range.");
  if (row_open_ && (row < row_ || (row == row_ && col < next_col_))) {
    return base::fail("Worksheet cells must be written in row order.");
  }
  return base::ok();
}

// Leaves the cell's start tag open after its reference, so the caller must go on with further
// attributes or the closing bracket. Nothing is appended when the place is refused.
base::Result<void> SheetDataXml::place(std::uint64_t row, std::uint64_t col) {
  if (auto placeable = skip(row, col); !placeable) return placeable;
  if (!row_open_ || row != row_) {
    if (row_open_) xml += "</row>";
    // The format counts rows from 1. The digits are kept because the reference of each later cell
    // in this row ends with them, and 24 characters hold any 64-bit number, so the result needs no
    // check.
    const std::to_chars_result written = std::to_chars(row_number_, row_number_ + sizeof row_number_, row + 1);
    row_number_size_ = static_cast<std::size_t>(written.ptr - row_number_);
    xml += "<row r=\"";
    xml.append(row_number_, row_number_size_);
    xml += "\">";
    row_open_ = true;
    row_ = row;
  }
  // Only written cells move this on; a blank that went through skip leaves the position as it was.
  next_col_ = col + 1;
  xml += "<c r=\"";
  append_reference(xml, col, std::string_view(row_number_, row_number_size_));
  xml += '"';
  return base::ok();
}

base::Result<void> SheetDataXml::number(std::uint64_t row, std::uint64_t col, double value) {
  // The format has no cell for these; they never reach here from a reader's typing.
  if (!std::isfinite(value)) return base::fail("Worksheet numbers must be finite.");
  if (auto placed = place(row, col); !placed) return placed;
  char digits[32];
  // Gives the shortest digits that read back as the same double, such as 0.1 or 1e+300, which fit
  // in the buffer with room to spare.
  const std::to_chars_result written = std::to_chars(digits, digits + sizeof digits, value);
  xml += "><v>";
  xml.append(digits, written.ptr);
  xml += "</v></c>";
  return base::ok();
}

base::Result<void> SheetDataXml::text(std::uint64_t row, std::uint64_t col, std::string_view value) {
  // Most texts are plain ASCII and go in without a cleaned copy.
  CleanText clean;
  // Views either the caller's value or clean.text, so clean is declared outside the branch to live
  // as long as this view.
  std::string_view text = value;
  std::size_t chars = value.size();
  if (plain_ascii_prefix(value) != value.size()) {
    clean = xml_clean(value);
    text = clean.text;
    chars = clean.chars;
  }
  // Tested before place, so a refused text leaves no half-written cell and does not move the
  // position. The count is in UTF-16 units: 20,000 characters above U+FFFF count as 40,000 and are
  // refused.
  if (chars > kMaxTextChars) return base::fail("String exceeds Excel's limit of 32,767 characters.");
  if (auto placed = place(row, col); !placed) return placed;
  xml += needs_preserve(text) ? " t=\"inlineStr\"><is><t xml:space=\"preserve\">" : " t=\"inlineStr\"><is><t>";
  // A carriage return takes the escaping path too, because XML readers turn a bare one into a line
  // feed.
  if (text.find_first_of("&<>\r") == std::string_view::npos) {
    xml += text;
  } else {
    kestrevane::xml::append_escaped_text(xml, text);
  }
  xml += "</t></is></c>";
  return base::ok();
}

base::Result<void> XlsxMemoryWriter::number(std::uint64_t row, std::uint64_t col, double value) {
  return cells_.number(row, col, value);
}

base::Result<void> XlsxMemoryWriter::text(std::uint64_t row, std::uint64_t col, std::string_view value) {
  return cells_.text(row, col, value);
}

// Leaves the cells untouched, so it can be called more than once, and cells may still be added
// between calls.
base::Result<std::vector<std::uint8_t>> XlsxMemoryWriter::package() const {
  const std::string head = sheet_xml_head();
  const std::string tail = sheet_tail(cells_);
  // The cells go in as they are, rather than copied into one more string.
  return pack([&](zip::Writer& zip) -> base::Result<void> {
    if (auto begun = zip.begin_entry("xl/worksheets/sheet1.xml", kOptions); !begun) return begun;
    for (const std::string_view piece : {std::string_view(head), std::string_view(cells_.xml), std::string_view(tail)}) {
      if (auto written = zip.write(as_bytes(piece)); !written) return written;
    }
    return zip.end_entry();
  });
}

// The head goes in as the start of the first piece; SheetDataXml only appends to xml and never
// looks at what is already there.
XlsxFileWriter::XlsxFileWriter(std::filesystem::path path)
    : path_(std::move(path)), deflater_(std::make_unique<ParallelDeflater>(kLevel, base::usable_cpus())) {
  cells_.xml = sheet_xml_head();
}
// A moved-from writer has no deflater left, so it may only be assigned to or destroyed.
XlsxFileWriter::XlsxFileWriter(XlsxFileWriter&&) noexcept = default;
XlsxFileWriter& XlsxFileWriter::operator=(XlsxFileWriter&&) noexcept = default;
XlsxFileWriter::~XlsxFileWriter() = default;

// May cut in the middle of a row, though never inside a cell: SheetDataXml tracks the open row in
// its own fields, not in the string taken away here.
base::Result<void> XlsxFileWriter::hand_on_full_piece() {
  if (cells_.xml.size() < kPieceBytes) return base::ok();
  std::string piece = std::exchange(cells_.xml, std::string());
  // The exchange leaves a string without storage. The extra eighth is room for the cell that
  // crosses the piece size, as the size is only tested after a whole cell.
  cells_.xml.reserve(kPieceBytes + kPieceBytes / 8);
  return deflater_->push(std::move(piece));
}

base::Result<void> XlsxFileWriter::number(std::uint64_t row, std::uint64_t col, double value) {
  if (auto written = cells_.number(row, col, value); !written) return written;
  return hand_on_full_piece();
}

base::Result<void> XlsxFileWriter::text(std::uint64_t row, std::uint64_t col, std::string_view value) {
  // The place is still checked, so a blank cell out of range or out of order fails as a written
  // one would.
  if (value.empty()) return cells_.skip(row, col);
  if (auto written = cells_.text(row, col, value); !written) return written;
  return hand_on_full_piece();
}

// Must be the last call, and made once: it closes the sheet and finishes the deflater with
// whatever is left, however short. The path is not opened before this point.
base::Result<void> XlsxFileWriter::save() {
  cells_.xml += sheet_tail(cells_);
  base::Result<DeflatedData> sheet = deflater_->finish(std::exchange(cells_.xml, std::string()));
  if (!sheet) return std::move(sheet).take_error();
  return save_sheet_package(path_, std::move(*sheet));
}

}  // namespace qv::convert::richdoc
