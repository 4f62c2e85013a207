#include "convert/compress/office_compress.h"

#include <algorithm>
#include <array>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <zlib.h>

#include "convert/guards/archive_guard.h"
#include "convert/compress/jpeg_header.h"
#include "convert/compress/jpeg_trial.h"
#include "convert/compress/ordered_jobs.h"
#include "image/decode.h"
#include "image/encode.h"
#include "image/jpeg_coding.h"
#include "image/limits.h"
#include "image/resize.h"
#include "convert/common/message.h"
#include "convert/guards/security.h"
#include "zip/archive.h"
#include "zip/writer.h"

namespace qv::convert::compress {
namespace {

constexpr std::size_t kChunk = 64 * 1024;

struct QualityRules {
  float png_scale;
  float jpeg_scale;
  int jpeg_quality;
  std::shared_ptr<const image::JpegCoding> ours;  // what the encoder writes at `jpeg_quality`
};

QualityRules rules_for(std::uint8_t quality) {
  const int jpeg_quality = image::jpeg_quality_for(quality);
  return {image::png_scale_for_quality(quality), image::jpeg_scale_for_quality(quality), jpeg_quality,
          std::make_shared<const image::JpegCoding>(image::jpeg_encoder_coding(jpeg_quality))};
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
  explicit ReadBudget(const guards::ArchiveLimits& limits) : limits_(limits), left_(limits.max_total_bytes) {}

  base::Result<void> take(std::string_view name, std::uint64_t entry_bytes, std::size_t chunk) {
    if (entry_bytes > limits_.max_entry_bytes) {
      return base::fail(message("Archive entry '{}' exceeds the per-entry safety limit of {} MB.", name,
                                guards::whole_mb(limits_.max_entry_bytes)));
    }
    if (chunk > left_) return base::fail("Archive expands beyond the aggregate safety limit while reading.");
    left_ -= chunk;
    return base::ok();
  }

 private:
  guards::ArchiveLimits limits_;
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

// A stored JPEG that keeps its size and that our encoder could only code coarser and no
// smaller is not worth a decode, as in a PDF.
bool jpeg_cannot_gain(std::span<const std::uint8_t> stored, image::ImageSize size, const QualityRules& rules) {
  if (image::scaled_size(size, rules.jpeg_scale) != size) return false;
  const std::optional<JpegHeader> header = read_jpeg_header(stored);
  if (!header || header->components != 3 || header->orientation != 1) return false;
  const base::Result<image::JpegCoding> coding = image::read_jpeg_coding(stored);
  return coding && reencode_cannot_gain(*coding, *header, *rules.ours);
}

using DecodedPicture = std::shared_ptr<const image::Picture>;

// The re-encoded picture when it is strictly smaller; the name's extension, not the
// content, decides the output format. `decode` gives the stored picture decoded, or null.
template <class Decode>
std::optional<Bytes> shrink_picture(std::span<const std::uint8_t> stored, Kind kind, const QualityRules& rules,
                                    Decode&& decode) {
  const std::optional<image::ImageFormat> format = image::sniff_format(stored);
  if (!format) return std::nullopt;
  const base::Result<image::ImageSize> size = image::read_image_size(stored, *format);
  if (!size || !image::check_image_dimensions(size->width, size->height)) return std::nullopt;
  if (kind == Kind::Jpeg && *format == image::ImageFormat::Jpeg && jpeg_cannot_gain(stored, *size, rules)) {
    return std::nullopt;
  }
  const DecodedPicture decoded = decode(*format);
  if (!decoded) return std::nullopt;
  const float factor = kind == Kind::Png ? rules.png_scale : rules.jpeg_scale;
  std::optional<image::Picture> scaled;
  if (image::scaled_size(decoded->size(), factor) != decoded->size()) scaled = image::scale_image(*decoded, factor);
  const image::Picture& picture = scaled ? *scaled : *decoded;
  base::Result<Bytes> encoded =
      kind == Kind::Png ? image::encode_png(picture) : image::encode_jpeg(picture, rules.jpeg_quality);
  if (!encoded || encoded->size() >= stored.size()) return std::nullopt;
  return std::move(encoded).value();
}

base::Result<Bytes> collect_entry(zip::EntryReader& reader, std::string_view name, ReadBudget& budget) {
  Bytes data;
  auto collected = read_entry(reader, name, budget, [&](std::span<const std::uint8_t> chunk) {
    data.insert(data.end(), chunk.begin(), chunk.end());
    return base::ok();
  });
  if (!collected) return std::move(collected).take_error();
  return data;
}

}  // namespace

// What the ZIP writer would store for the data at level 9.
struct OfficePackage::Deflated {
  Bytes data;
  std::uint32_t crc32 = 0;
  std::uint64_t size = 0;
};

namespace {

constexpr int kDeflateLevel = 9;
constexpr zip::DosDateTime kDate{33, 0};

// One raw deflate stream of `data` with the ZIP writer's own settings, ended with the
// stream's end when `last`, else with a sync flush so that another can follow it.
std::optional<Bytes> deflate_piece(std::span<const std::uint8_t> data, bool last) {
  z_stream z{};
  if (deflateInit2(&z, kDeflateLevel, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) return std::nullopt;
  Bytes out(deflateBound(&z, static_cast<uLong>(data.size())) + 16);
  z.next_out = out.data();
  constexpr std::size_t kPiece = std::size_t{1} << 30;
  int rc = Z_OK;
  const int end = last ? Z_STREAM_END : Z_OK;
  for (std::size_t at = 0; rc == Z_OK;) {
    const std::size_t piece = std::min(kPiece, data.size() - at);
    z.next_in = const_cast<Bytef*>(data.data() + at);  // NOLINT: zlib only reads it
    z.avail_in = static_cast<uInt>(piece);
    at += piece;
    z.avail_out = static_cast<uInt>(std::min(kPiece, out.size() - z.total_out));
    const bool all_in = at == data.size();
    rc = deflate(&z, !all_in ? Z_NO_FLUSH : last ? Z_FINISH : Z_SYNC_FLUSH);
    if (rc == Z_BUF_ERROR) rc = Z_OK;
    if (!last && all_in && rc == Z_OK && z.avail_in == 0 && z.avail_out > 0) break;
  }
  const std::size_t written = z.total_out;
  deflateEnd(&z);
  if (rc != end) return std::nullopt;
  out.resize(written);
  return out;
}

// An entry this large (a sheet of many rows) is deflated in pieces side by side: as one
// stream it was the slowest step of the package. The cuts depend on the entry alone, so
// the package is the same on any number of threads.
constexpr std::size_t kSidePieceBytes = std::size_t{4} << 20;

base::Result<OfficePackage::Deflated> deflate_entry(std::span<const std::uint8_t> data, std::size_t threads = 1) {
  OfficePackage::Deflated out;
  out.size = data.size();
  out.crc32 = static_cast<std::uint32_t>(crc32_z(0, data.data(), data.size()));
  const auto failed = [] { return base::fail("compression failed while writing ZIP archive"); };
  if (data.size() <= kSidePieceBytes) {
    std::optional<Bytes> whole = deflate_piece(data, true);
    if (!whole) return failed();
    out.data = std::move(*whole);
    return out;
  }
  OrderedJobs<std::optional<Bytes>> jobs(threads);
  bool ok = true;
  const auto take = [&](bool wait) {
    std::optional<std::optional<Bytes>> piece = jobs.take(wait);
    if (!piece) return false;
    if (!*piece) ok = false;
    if (ok) out.data.insert(out.data.end(), (*piece)->begin(), (*piece)->end());
    return true;
  };
  for (std::size_t at = 0; at < data.size(); at += kSidePieceBytes) {
    const std::span<const std::uint8_t> piece = data.subspan(at, std::min(kSidePieceBytes, data.size() - at));
    const bool last = at + piece.size() == data.size();
    while (jobs.full()) take(true);
    // The entry's bytes outlive the jobs: every one is taken before this returns.
    jobs.run([piece, last] { return deflate_piece(piece, last); });
    while (take(false)) {
    }
  }
  while (take(true)) {
  }
  if (!ok) return failed();
  return out;
}

}  // namespace

struct OfficePackage::Entry {
  std::string name;
  Kind kind = Kind::Other;
  Bytes stored;                           // a picture's bytes as the package has them
  std::optional<Deflated> deflated;       // another entry, deflated once
  mutable std::once_flag stored_once;     // a picture kept as it is, deflated once
  mutable base::Result<Deflated> stored_deflated = base::fail("");
  bool keep_decoded = false;              // decoded once for all passes
  mutable std::once_flag decoded_once;
  mutable DecodedPicture decoded;
};

namespace {

// Decoded pictures kept across the passes of a search, at most this many bytes in all;
// the rest are decoded again on each pass.
constexpr std::uint64_t kKeptDecodedBytes = std::uint64_t{256} << 20;

DecodedPicture decode_picture(std::span<const std::uint8_t> stored, image::ImageFormat format) {
  base::Result<image::Picture> picture = image::decode_image(stored, format);
  if (!picture) return nullptr;
  return std::make_shared<const image::Picture>(std::move(picture).value());
}

// The most a picture can take decoded: four samples a pixel.
std::uint64_t decoded_bytes(std::span<const std::uint8_t> stored) {
  const std::optional<image::ImageFormat> format = image::sniff_format(stored);
  if (!format) return 0;
  const base::Result<image::ImageSize> size = image::read_image_size(stored, *format);
  return size ? std::uint64_t{size->width} * size->height * 4 : 0;
}

}  // namespace

OfficePackage::OfficePackage(std::size_t threads) : threads_(threads) {}
OfficePackage::OfficePackage(OfficePackage&&) noexcept = default;
OfficePackage& OfficePackage::operator=(OfficePackage&&) noexcept = default;
OfficePackage::~OfficePackage() = default;

base::Result<OfficePackage> OfficePackage::prepare(std::span<const std::uint8_t> package, std::size_t threads) {
  // A password makes the package a compound file, no ZIP: not damaged.
  if (guards::is_encrypted_office_package(package)) return base::fail(guards::encrypted_package_message("Office file"));
  base::Result<zip::Archive> archive = zip::Archive::open(package);
  if (!archive) return base::fail(message("Not a valid Office file: {}", archive.error()));
  if (auto guarded = guards::guard_archive(*archive, guards::ArchiveLimits{}); !guarded) return std::move(guarded).take_error();
  OfficePackage prepared(threads);
  ReadBudget budget(guards::ArchiveLimits{});
  std::uint64_t kept_decoded = 0;
  for (std::size_t i = 0; i < archive->size(); ++i) {
    const zip::Entry& entry = archive->entry(i);
    base::Result<zip::EntryReader> reader = archive->open_entry(i);
    if (!reader) return std::move(reader).take_error();
    if (entry.is_directory()) continue;
    base::Result<Bytes> data = collect_entry(*reader, entry.name, budget);
    if (!data) return std::move(data).take_error();
    auto held = std::make_unique<Entry>();
    held->name = entry.name;
    held->kind = classify(entry.name);
    if (held->kind == Kind::Other) {
      base::Result<Deflated> deflated = deflate_entry(*data, threads);
      if (!deflated) return std::move(deflated).take_error();
      held->deflated = std::move(deflated).value();
    } else {
      held->stored = std::move(data).value();
      const std::uint64_t decoded = decoded_bytes(held->stored);
      held->keep_decoded = decoded <= kKeptDecodedBytes - kept_decoded;
      if (held->keep_decoded) kept_decoded += decoded;
      ++prepared.images_;
    }
    prepared.entries_.push_back(std::move(held));
  }
  return prepared;
}

base::Result<CompressedDocument> OfficePackage::pass(std::uint8_t quality) const {
  const QualityRules rules = rules_for(quality);
  // Each picture as it goes into this pass's package, in archive order.
  using Picked = base::Result<std::shared_ptr<const Deflated>>;
  const auto pick = [this, &rules](const Entry& entry) -> Picked {
    const auto decode = [&entry](image::ImageFormat format) -> DecodedPicture {
      if (!entry.keep_decoded) return decode_picture(entry.stored, format);
      std::call_once(entry.decoded_once, [&] { entry.decoded = decode_picture(entry.stored, format); });
      return entry.decoded;
    };
    std::optional<Bytes> smaller = shrink_picture(entry.stored, entry.kind, rules, decode);
    if (smaller) {
      base::Result<Deflated> deflated = deflate_entry(*smaller);
      if (!deflated) return std::move(deflated).take_error();
      return std::make_shared<const Deflated>(std::move(deflated).value());
    }
    std::call_once(entry.stored_once, [&entry] { entry.stored_deflated = deflate_entry(entry.stored); });
    if (!entry.stored_deflated) return base::fail(entry.stored_deflated.error());
    // The entry outlives the pass, so its bytes are lent, not copied.
    return std::shared_ptr<const Deflated>(std::shared_ptr<const Deflated>{}, &*entry.stored_deflated);
  };
  OrderedJobs<Picked> jobs(threads_);
  std::vector<Picked> pictures;
  pictures.reserve(images_);
  for (const std::unique_ptr<Entry>& entry : entries_) {
    if (entry->kind == Kind::Other) continue;
    while (jobs.full()) pictures.push_back(std::move(*jobs.take(true)));
    jobs.run([&pick, held = entry.get()] { return pick(*held); });
    while (std::optional<Picked> done = jobs.take(false)) pictures.push_back(std::move(*done));
  }
  while (std::optional<Picked> done = jobs.take(true)) pictures.push_back(std::move(*done));

  zip::Writer out;
  std::size_t next_picture = 0;
  for (const std::unique_ptr<Entry>& entry : entries_) {
    const Deflated* data = entry->deflated ? &*entry->deflated : nullptr;
    if (data == nullptr) {
      const Picked& picked = pictures[next_picture++];
      if (!picked) return base::fail(picked.error());
      data = picked->get();
    }
    if (auto added = out.add_deflated(entry->name, data->data, data->crc32, data->size, kDate); !added) {
      return std::move(added).take_error();
    }
  }
  base::Result<Bytes> bytes = out.finish();
  if (!bytes) return std::move(bytes).take_error();
  return CompressedDocument{std::move(bytes).value(), images_};
}

base::Result<CompressedDocument> compress_office_file(std::span<const std::uint8_t> package, std::uint8_t quality) {
  return compress_office_file_on_threads(package, quality, default_compress_threads());
}

base::Result<CompressedDocument> compress_office_file_on_threads(std::span<const std::uint8_t> package,
                                                                 std::uint8_t quality, std::size_t threads) {
  base::Result<OfficePackage> prepared = OfficePackage::prepare(package, threads);
  if (!prepared) return std::move(prepared).take_error();
  return prepared->pass(quality);
}

}  // namespace qv::convert::compress
