#include "convert/compress/office_compress.h"

#include <array>
#include <string>
#include <string_view>
#include <utility>

#include "convert/archive_guard.h"
#include "convert/image/decode.h"
#include "convert/image/encode.h"
#include "convert/image/limits.h"
#include "convert/image/resize.h"
#include "convert/message.h"
#include "convert/security.h"
#include "zip/archive.h"
#include "zip/writer.h"

namespace qv::convert::compress {
namespace {

constexpr std::size_t kChunk = 64 * 1024;

struct QualityRules {
  float png_scale;
  float jpeg_scale;
  int jpeg_quality;
};

QualityRules rules_for(std::uint8_t quality) {
  return {image::png_scale_for_quality(quality), image::jpeg_scale_for_quality(quality),
          image::jpeg_quality_for(quality)};
}

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

bool ends_with_any(std::string_view text, std::initializer_list<std::string_view> suffixes) {
  for (const std::string_view s : suffixes) {
    if (text.ends_with(s)) return true;
  }
  return false;
}

enum class Kind { Other, Png, Jpeg };

Kind classify(std::string_view name) {
  const std::string lower = ascii_lower(name);
  if (lower.find("/media/") == std::string::npos) return Kind::Other;
  if (lower.ends_with(".png")) return Kind::Png;
  if (ends_with_any(lower, {".jpg", ".jpeg"})) return Kind::Jpeg;
  return Kind::Other;
}

// Counts what is really read, whatever the directory declared.
class ReadBudget {
 public:
  explicit ReadBudget(const ArchiveLimits& limits) : limits_(limits), left_(limits.max_total_bytes) {}

  base::Result<void> take(std::string_view name, std::uint64_t entry_bytes, std::size_t chunk) {
    if (entry_bytes > limits_.max_entry_bytes) {
      return base::fail(message("Archive entry '{}' exceeds the per-entry safety limit of {} MB.", name,
                                whole_mb(limits_.max_entry_bytes)));
    }
    if (chunk > left_) return base::fail("Archive expands beyond the aggregate safety limit while reading.");
    left_ -= chunk;
    return base::ok();
  }

 private:
  ArchiveLimits limits_;
  std::uint64_t left_;
};

// Reads the whole entry through the budget, handing each chunk to `sink`.
template <class Sink>
base::Result<void> read_entry(zip::EntryReader& reader, std::string_view name, ReadBudget& budget, Sink&& sink) {
  std::array<std::uint8_t, kChunk> buffer{};
  std::uint64_t total = 0;
  for (;;) {
    base::Result<std::size_t> got = reader.read(buffer);
    if (!got) return base::fail(message("Failed to read '{}': {}", name, got.error()));
    if (*got == 0) return base::ok();
    total += *got;
    if (auto taken = budget.take(name, total, *got); !taken) return taken;
    if (auto sunk = sink(std::span<const std::uint8_t>(buffer.data(), *got)); !sunk) return sunk;
  }
}

// The re-encoded picture when it is strictly smaller; the name's extension, not the
// content, decides the output format.
Bytes shrink_picture(Bytes stored, Kind kind, const QualityRules& rules) {
  const std::optional<image::ImageFormat> format = image::sniff_format(stored);
  if (!format) return stored;
  const base::Result<image::ImageSize> size = image::read_image_size(stored, *format);
  if (!size || !image::check_image_dimensions(size->width, size->height)) return stored;
  base::Result<image::Picture> picture = image::decode_image(stored, *format);
  if (!picture) return stored;
  base::Result<Bytes> encoded =
      kind == Kind::Png ? image::encode_png(image::scale_image(*picture, rules.png_scale))
                        : image::encode_jpeg(image::scale_image(*picture, rules.jpeg_scale), rules.jpeg_quality);
  if (!encoded || encoded->size() >= stored.size()) return stored;
  return std::move(encoded).value();
}

base::Result<void> copy_entry(zip::Writer& out, zip::EntryReader& reader, std::string_view name, ReadBudget& budget) {
  return read_entry(reader, name, budget, [&](std::span<const std::uint8_t> chunk) { return out.write(chunk); });
}

base::Result<void> rewrite_picture(zip::Writer& out, zip::EntryReader& reader, std::string_view name, Kind kind,
                                   ReadBudget& budget, const QualityRules& rules) {
  Bytes stored;
  auto collected = read_entry(reader, name, budget, [&](std::span<const std::uint8_t> chunk) {
    stored.insert(stored.end(), chunk.begin(), chunk.end());
    return base::ok();
  });
  if (!collected) return collected;
  const Bytes chosen = shrink_picture(std::move(stored), kind, rules);
  return out.write(chosen);
}

base::Result<Bytes> rewrite(const zip::Archive& archive, const QualityRules& rules, std::uint64_t& images) {
  const ArchiveLimits limits;
  ReadBudget budget(limits);
  const zip::WriteOptions options{zip::Method::Deflate, 9, zip::DosDateTime{33, 0}};
  zip::Writer out;
  for (std::size_t i = 0; i < archive.size(); ++i) {
    const zip::Entry& entry = archive.entry(i);
    base::Result<zip::EntryReader> reader = archive.open_entry(i);
    if (!reader) return std::move(reader).take_error();
    if (entry.is_directory()) continue;
    const std::string& name = entry.name;
    const Kind kind = classify(name);
    if (auto begun = out.begin_entry(name, options); !begun) return std::move(begun).take_error();
    base::Result<void> written = base::ok();
    if (kind == Kind::Other) {
      written = copy_entry(out, *reader, name, budget);
    } else {
      ++images;
      written = rewrite_picture(out, *reader, name, kind, budget, rules);
    }
    if (!written) return std::move(written).take_error();
    if (auto ended = out.end_entry(); !ended) return std::move(ended).take_error();
  }
  return out.finish();
}

}  // namespace

base::Result<CompressedDocument> compress_office_file(std::span<const std::uint8_t> package, std::uint8_t quality) {
  base::Result<zip::Archive> archive = zip::Archive::open(package);
  if (!archive) return base::fail(message("Not a valid Office file: {}", archive.error()));
  if (auto guarded = guard_archive(*archive, ArchiveLimits{}); !guarded) return std::move(guarded).take_error();

  CompressedDocument result;
  base::Result<Bytes> bytes = rewrite(*archive, rules_for(quality), result.images);
  if (!bytes) return std::move(bytes).take_error();
  result.bytes = std::move(bytes).value();
  return result;
}

}  // namespace qv::convert::compress
