/*
 * Takes the fonts embedded in a DOCX or PPTX package and writes them as font files into a new
 * temporary folder. load_embedded_fonts leads the way: it reads the declarations, resolves their
 * relationship ids to part names, finds a key for each part, restores the bytes, and hands the
 * results to write_embedded_font_folder. A single font that fails on the way is skipped, while a
 * missing declaring or relationships part, or no font at all, gives none. The returned
 * EmbeddedFontSet owns the folder and deletes it on destruction, so it must live as long as the
 * files are needed by path.
 */
#include "kestrevane/fonts/embedded_fonts.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <map>
#include <system_error>

#include "base/utf8.h"
#include "kestrevane/xml/reader.h"
#include "platform/folders.h"
#include "platform/unique_fd.h"
#include "zip/archive.h"

namespace kestrevane::fonts {
namespace {

// Font parts and package XML are small; anything larger is not read.
constexpr std::uint64_t kMaxPartBytes = 64ull * 1024 * 1024;

// Part of each folder name, so two calls in one process get different names even when the clock
// gives them the same time.
std::atomic<std::uint64_t> folder_counter{0};

struct FontRef {
  std::string rel_id;
  std::string key_text;  // DOCX only
};

// One declared family while it is being read. The references stay in document order, which later
// decides the file numbers.
struct FontDecl {
  std::optional<std::string> name;
  std::vector<FontRef> refs;
};

std::optional<std::string> attr(const xml::Event& event, std::string_view qualified) {
  const auto attribute = event.attributes().find(qualified);
  if (!attribute) return std::nullopt;
  const auto value = attribute->value();
  if (!value) return std::nullopt;
  return value->str();
}

// Looks for the second name only if the first gives no value, so the prefixed attribute wins when
// both are present.
std::optional<std::string> attr_or(const xml::Event& event, std::string_view first, std::string_view second) {
  if (auto value = attr(event, first)) return value;
  return attr(event, second);
}

bool is_docx_embed(std::string_view local) {
  return local == "embedRegular" || local == "embedBold" || local == "embedItalic" || local == "embedBoldItalic";
}

bool is_pptx_face(std::string_view local) {
  return local == "regular" || local == "bold" || local == "italic" || local == "boldItalic";
}

// Closes the current declaration, keeping it only if it has a name and at least one font
// reference. It resets the slot in either case, so elements after the end tag cannot attach to a
// finished declaration.
void keep_if_usable(std::optional<FontDecl>& open, std::vector<FontDecl>& kept) {
  if (open && open->name && !open->refs.empty()) kept.push_back(std::move(*open));
  open.reset();
}

// Reads the declarations in one forward pass with at most one open at a time. DOCX has the name on
// the declaring element itself, while PPTX gives it in a font child, so there the name is filled
// in later. A read error ends the loop like the end of the text: declarations already closed are
// kept, and one still open is dropped.
std::vector<FontDecl> read_declarations(std::string_view text, Format format) {
  std::vector<FontDecl> kept;
  std::optional<FontDecl> open;
  xml::Reader reader(text, xml::Options{.check_end_names = false});
  const std::string_view decl_element = format == Format::Docx ? "font" : "embeddedFont";
  while (true) {
    auto event = reader.next();
    if (!event || event->is(xml::EventKind::Eof)) break;
    const std::string_view local = event->local_name();
    if (event->is(xml::EventKind::Start) && local == decl_element) {
      open = FontDecl{};
      if (format == Format::Docx) open->name = attr_or(*event, "w:name", "name");
    } else if (event->is(xml::EventKind::End) && local == decl_element) {
      keep_if_usable(open, kept);
    } else if (event->is(xml::EventKind::Empty) && open) {
      // A DOCX reference needs both its relationship id and its key, since the key cannot be had
      // from anywhere else. For PPTX the key text stays empty and is taken from the part name
      // later.
      if (format == Format::Docx && is_docx_embed(local)) {
        auto id = attr(*event, "r:id");
        auto key = attr_or(*event, "w:fontKey", "fontKey");
        if (id && key) open->refs.push_back({std::move(*id), std::move(*key)});
      } else if (format == Format::Pptx && local == "font") {
        open->name = attr(*event, "typeface");
      } else if (format == Format::Pptx && is_pptx_face(local)) {
        if (auto id = attr(*event, "r:id")) open->refs.push_back({std::move(*id), {}});
      }
    }
  }
  return kept;
}

std::map<std::string, std::string> read_relationships(std::string_view text) {
  std::map<std::string, std::string> map;
  xml::Reader reader(text, xml::Options{.check_end_names = false});
  while (true) {
    auto event = reader.next();
    if (!event || event->is(xml::EventKind::Eof)) break;
    if (!event->opens() || event->local_name() != "Relationship") continue;
    auto id = attr(*event, "Id");
    auto target = attr(*event, "Target");
    // emplace keeps the first target when an id occurs twice.
    if (id && target) map.emplace(std::move(*id), std::move(*target));
  }
  return map;
}

// Turns a relationship target into an archive entry name, which has no leading slash.
// "/word/fonts/a.odttf" becomes "word/fonts/a.odttf", and a relative "fonts/a.odttf" in a DOCX
// gets "word/" in front with the same result. The min covers a target of slashes only, where the
// search finds nothing and the result is empty.
std::string part_name(const std::string& target, Format format) {
  if (target.starts_with('/')) return target.substr(std::min(target.find_first_not_of('/'), target.size()));
  return (format == Format::Docx ? "word/" : "ppt/") + target;
}

// PPTX keys come from the part's file name: a braced GUID and ".fntdata".
std::optional<FontKey> pptx_part_key(std::string_view part) {
  const std::size_t slash = part.rfind('/');
  const std::string_view last = slash == std::string_view::npos ? part : part.substr(slash + 1);
  // 46 characters are 38 for the braced GUID and 8 for ".fntdata". The length test comes first, so
  // reading index 37, where the closing brace belongs, stays within the string.
  if (last.size() != 46 || last.front() != '{' || last[37] != '}' || !last.ends_with(".fntdata")) {
    return std::nullopt;
  }
  return parse_font_key(last.substr(0, 38));
}

std::optional<int> hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return std::nullopt;
}

std::uint64_t now_nanoseconds() {
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(since).count();
  // A clock set before the epoch would give a negative count, so it is taken as 0.
  return ns < 0 ? 0 : static_cast<std::uint64_t>(ns);
}

const char* extension(FontContainerKind kind) {
  switch (kind) {
    case FontContainerKind::OpenType:
      return "otf";
    case FontContainerKind::Collection:
      return "ttc";
    case FontContainerKind::TrueType:
      break;
  }
  return "ttf";
}

// Create-new, never through a link; the whole file or failure.
bool write_font_file(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
  // O_EXCL makes the call fail if the name exists, so no file is overwritten, and mode 0600 leaves
  // access to the owner alone.
  qv::platform::UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!fd.valid()) return false;
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd.get(), bytes.data() + done, bytes.size() - done);
    // A call interrupted by a signal is repeated from the same offset. A short write moves the
    // offset on, and a result of 0 counts as failure, so the loop cannot spin without progress.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  // Closing can still report a write error, so the file counts as written only when that succeeds
  // too.
  return fd.close().ok();
}

// Errors are dropped because this also runs in the destructor and the noexcept move assignment,
// where there is nobody to report them to.
void remove_folder(const std::filesystem::path& folder) {
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
}

}  // namespace

EmbeddedFontSet::EmbeddedFontSet(EmbeddedFontSet&& other) noexcept
    : folder_(std::move(other.folder_)), count_(other.count_) {
  // A moved-from path need not be empty, so it is cleared by hand. Otherwise the other object's
  // destructor could delete the folder that this one now owns.
  other.folder_.clear();
  other.count_ = 0;
}

EmbeddedFontSet& EmbeddedFontSet::operator=(EmbeddedFontSet&& other) noexcept {
  // The folder held so far is deleted before the new one is taken over. Without the self check,
  // assigning an object to itself would delete its own files.
  if (this != &other) {
    if (!folder_.empty()) remove_folder(folder_);
    folder_ = std::move(other.folder_);
    count_ = other.count_;
    other.folder_.clear();
    other.count_ = 0;
  }
  return *this;
}

EmbeddedFontSet::~EmbeddedFontSet() {
  if (!folder_.empty()) remove_folder(folder_);
}

std::optional<FontKey> parse_font_key(std::string_view text) {
  while (text.starts_with('{')) text.remove_prefix(1);
  while (text.ends_with('}')) text.remove_suffix(1);
  // The hex digits per group, 32 in all. A missing, extra or wrongly sized group gives none, so
  // the byte loop below can index all 32 digits without a length check.
  constexpr std::array<std::size_t, 5> kGroups = {8, 4, 4, 4, 12};
  std::string digits;
  std::size_t group = 0;
  std::size_t pos = 0;
  while (true) {
    const std::size_t dash = text.find('-', pos);
    const std::string_view piece = text.substr(pos, dash == std::string_view::npos ? std::string_view::npos : dash - pos);
    if (group >= kGroups.size() || piece.size() != kGroups[group]) return std::nullopt;
    digits += piece;
    ++group;
    if (dash == std::string_view::npos) break;
    pos = dash + 1;
  }
  if (group != kGroups.size()) return std::nullopt;
  FontKey key{};
  for (std::size_t k = 0; k < 16; ++k) {
    const auto hi = hex_digit(digits[2 * k]);
    const auto lo = hex_digit(digits[2 * k + 1]);
    if (!hi || !lo) return std::nullopt;
    // The bytes go in back to front: the last pair of digits in the text becomes key[0] and the
    // first becomes key[15]. A GUID ending in "1F" gives key[0] = 1 * 16 + 15 = 31.
    key[15 - k] = static_cast<std::uint8_t>(*hi * 16 + *lo);
  }
  return key;
}

void deobfuscate_font(std::vector<std::uint8_t>& data, const FontKey& key) {
  // Only the first 32 bytes are changed, the 16-byte key being used twice; byte 17 is combined
  // with key[1]. XOR undoes itself, so running this a second time would bring back the stored
  // form. Shorter data is processed up to its end.
  for (std::size_t i = 0; i < 32 && i < data.size(); ++i) data[i] ^= key[i % 16];
}

DecodedFont sniff_font_container(std::vector<std::uint8_t> bytes) {
  FontContainerKind kind = FontContainerKind::TrueType;
  if (bytes.size() >= 4) {
    const std::string_view head(reinterpret_cast<const char*>(bytes.data()), 4);
    if (head == "ttcf") kind = FontContainerKind::Collection;
    if (head == "OTTO") kind = FontContainerKind::OpenType;
  }
  return DecodedFont{std::move(bytes), kind};
}

std::string embedded_font_file_name(std::size_t position, FontContainerKind kind) {
  char name[32];
  // Position 3 with an OpenType font gives "font-0003.otf". Four digits are a minimum width, and
  // even a 20-digit position fits the buffer with its ending.
  std::snprintf(name, sizeof name, "font-%04zu.%s", position, extension(kind));
  return name;
}

std::optional<EmbeddedFontSet> write_embedded_font_folder(const std::filesystem::path& temp_folder,
                                                          std::string_view tag,
                                                          const std::vector<DecodedFont>& fonts) {
  const std::uint64_t counter = folder_counter.fetch_add(1);
  const std::string name = std::string(tag) + "-" + std::to_string(::getpid()) + "-" +
                           std::to_string(now_nanoseconds()) + "-" + std::to_string(counter);
  const std::filesystem::path folder = temp_folder / name;
  // Private to this user, and never a folder someone else made under the same name.
  if (::mkdir(folder.c_str(), 0700) != 0) return std::nullopt;
  std::size_t written = 0;
  for (std::size_t i = 0; i < fonts.size(); ++i) {
    // Files are numbered by position in the list, not by success, so a failed font does not shift
    // the names of those after it. The set is returned if at least one file was written.
    if (write_font_file(folder / embedded_font_file_name(i, fonts[i].kind), fonts[i].bytes)) ++written;
  }
  if (written == 0) {
    remove_folder(folder);
    return std::nullopt;
  }
  return EmbeddedFontSet(folder, written);
}

std::optional<EmbeddedFontSet> load_embedded_fonts(std::span<const std::uint8_t> input, Format format) {
  // Only these two formats have a known place for font declarations here; others return before the
  // archive is opened.
  if (format != Format::Docx && format != Format::Pptx) return std::nullopt;
  auto archive = qv::zip::Archive::open(input);
  if (!archive) return std::nullopt;
  const bool docx = format == Format::Docx;
  auto declaring = archive->read_string(docx ? "word/fontTable.xml" : "ppt/presentation.xml", kMaxPartBytes);
  if (!declaring || !qv::base::is_valid_utf8(*declaring)) return std::nullopt;
  const std::vector<FontDecl> decls = read_declarations(*declaring, format);
  if (decls.empty()) return std::nullopt;
  auto rels_text = archive->read_string(docx ? "word/_rels/fontTable.xml.rels" : "ppt/_rels/presentation.xml.rels",
                                        kMaxPartBytes);
  if (!rels_text) return std::nullopt;
  const auto rels = read_relationships(*rels_text);
  std::vector<DecodedFont> fonts;
  for (const FontDecl& decl : decls) {
    for (const FontRef& ref : decl.refs) {
      const auto target = rels.find(ref.rel_id);
      if (target == rels.end()) continue;
      const std::string part = part_name(target->second, format);
      // The key has a different source in each format: the declaration's key text for DOCX, the
      // part's own file name for PPTX. That is why the part name is resolved first.
      const auto key = docx ? parse_font_key(ref.key_text) : pptx_part_key(part);
      if (!key) continue;
      auto bytes = archive->read_bytes(part, kMaxPartBytes);
      if (!bytes) continue;
      deobfuscate_font(*bytes, *key);
      fonts.push_back(sniff_font_container(std::move(*bytes)));
    }
  }
  if (fonts.empty()) return std::nullopt;
  return write_embedded_font_folder(qv::platform::temp_folder(),
                                    docx ? "kestrevane-docx-fonts" : "kestrevane-pptx-fonts", fonts);
}

}  // namespace kestrevane::fonts
