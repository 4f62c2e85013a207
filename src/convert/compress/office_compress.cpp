#include "convert/compress/office_compress.h"

#include <algorithm>
#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "convert/archive_guard.h"
#include "convert/compress/jpeg_header.h"
#include "convert/compress/jpeg_trial.h"
#include "convert/compress/ordered_jobs.h"
#include "image/decode.h"
#include "image/encode.h"
#include "image/jpeg_coding.h"
#include "image/limits.h"
#include "image/resize.h"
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

// A stored JPEG that keeps its size and that our encoder could only code coarser and no
// smaller is not worth a decode, as in a PDF.
bool jpeg_cannot_gain(std::span<const std::uint8_t> stored, image::ImageSize size, const QualityRules& rules) {
  if (image::scaled_size(size, rules.jpeg_scale) != size) return false;
  const std::optional<JpegHeader> header = read_jpeg_header(stored);
  if (!header || header->components != 3 || header->orientation != 1) return false;
  const base::Result<image::JpegCoding> coding = image::read_jpeg_coding(stored);
  return coding && reencode_cannot_gain(*coding, *header, *rules.ours);
}

// The re-encoded picture when it is strictly smaller; the name's extension, not the
// content, decides the output format.
Bytes shrink_picture(Bytes stored, Kind kind, const QualityRules& rules) {
  const std::optional<image::ImageFormat> format = image::sniff_format(stored);
  if (!format) return stored;
  const base::Result<image::ImageSize> size = image::read_image_size(stored, *format);
  if (!size || !image::check_image_dimensions(size->width, size->height)) return stored;
  if (kind == Kind::Jpeg && *format == image::ImageFormat::Jpeg && jpeg_cannot_gain(stored, *size, rules)) {
    return stored;
  }
  base::Result<image::Picture> picture = image::decode_image(stored, *format);
  if (!picture) return stored;
  image::Picture decoded = std::move(picture).value();
  base::Result<Bytes> encoded =
      kind == Kind::Png
          ? image::encode_png(image::scale_image(std::move(decoded), rules.png_scale))
          : image::encode_jpeg(image::scale_image(std::move(decoded), rules.jpeg_scale), rules.jpeg_quality);
  if (!encoded || encoded->size() >= stored.size()) return stored;
  return std::move(encoded).value();
}

base::Result<void> copy_entry(zip::Writer& out, zip::EntryReader& reader, std::string_view name, ReadBudget& budget) {
  return read_entry(reader, name, budget, [&](std::span<const std::uint8_t> chunk) { return out.write(chunk); });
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

// An entry read ahead, waiting for the pictures before it to be written.
struct HeldEntry {
  std::string name;
  Bytes data;
  bool picture = false;
};

// Entries are read and written in archive order on this thread; picture re-encodes run
// on `threads` threads in between, so the package does not depend on them.
class PackageRewriter {
 public:
  PackageRewriter(const QualityRules& rules, std::size_t threads)
      : budget_(ArchiveLimits{}), rules_(rules), jobs_(threads) {}

  base::Result<void> add(const zip::Archive& archive, std::size_t index, std::uint64_t& images) {
    const zip::Entry& entry = archive.entry(index);
    base::Result<zip::EntryReader> reader = archive.open_entry(index);
    if (!reader) return settle_then(std::move(reader).take_error());
    if (entry.is_directory()) return base::ok();
    const std::string& name = entry.name;
    const Kind kind = classify(name);
    if (kind == Kind::Other && jobs_.empty()) return stream_entry(*reader, name);

    base::Result<Bytes> data = collect_entry(*reader, name, budget_);
    if (!data) return settle_then(std::move(data).take_error());
    if (auto room = make_room(); !room) return room;
    if (kind == Kind::Other) {
      jobs_.queue(HeldEntry{name, std::move(data).value(), false});
    } else {
      ++images;
      jobs_.run([name, stored = std::move(data).value(), kind, rules = rules_]() mutable {
        return HeldEntry{name, shrink_picture(std::move(stored), kind, rules), true};
      });
    }
    return write_done(false);
  }

  base::Result<Bytes> finish() {
    if (auto written = write_done(true); !written) return std::move(written).take_error();
    return out_.finish();
  }

 private:
  base::Result<void> stream_entry(zip::EntryReader& reader, const std::string& name) {
    if (auto begun = out_.begin_entry(name, kOptions); !begun) return begun;
    if (auto copied = copy_entry(out_, reader, name, budget_); !copied) return copied;
    return out_.end_entry();
  }

  // Written as it would have been streamed: pictures whole, other entries chunk by chunk.
  base::Result<void> write_held(const HeldEntry& held) {
    if (auto begun = out_.begin_entry(held.name, kOptions); !begun) return begun;
    const std::span<const std::uint8_t> data(held.data);
    const std::size_t step = held.picture ? std::max<std::size_t>(data.size(), 1) : kChunk;
    for (std::size_t at = 0; at < data.size(); at += step) {
      if (auto written = out_.write(data.subspan(at, std::min(step, data.size() - at))); !written) return written;
    }
    return out_.end_entry();
  }

  // Writes the held entries that are ready, or all of them when `wait`.
  base::Result<void> write_done(bool wait) {
    while (std::optional<HeldEntry> held = jobs_.take(wait)) {
      if (auto written = write_held(*held); !written) return written;
    }
    return base::ok();
  }

  base::Result<void> make_room() {
    while (jobs_.full()) {
      if (auto written = write_held(*jobs_.take(true)); !written) return written;
    }
    return base::ok();
  }

  // A failure of a later entry is reported only after the entries before it are written,
  // as a failure of theirs comes first.
  base::Result<void> settle_then(base::Result<void> failure) {
    if (auto written = write_done(true); !written) return written;
    return failure;
  }

  static constexpr zip::WriteOptions kOptions{zip::Method::Deflate, 9, zip::DosDateTime{33, 0}};

  ReadBudget budget_;
  QualityRules rules_;
  zip::Writer out_;
  OrderedJobs<HeldEntry> jobs_;
};

base::Result<Bytes> rewrite(const zip::Archive& archive, const QualityRules& rules, std::size_t threads,
                            std::uint64_t& images) {
  PackageRewriter rewriter(rules, threads);
  for (std::size_t i = 0; i < archive.size(); ++i) {
    if (auto added = rewriter.add(archive, i, images); !added) return std::move(added).take_error();
  }
  return rewriter.finish();
}

}  // namespace

base::Result<CompressedDocument> compress_office_file(std::span<const std::uint8_t> package, std::uint8_t quality) {
  return compress_office_file_on_threads(package, quality, default_compress_threads());
}

base::Result<CompressedDocument> compress_office_file_on_threads(std::span<const std::uint8_t> package,
                                                                 std::uint8_t quality, std::size_t threads) {
  // A password makes the package a compound file, no ZIP: not damaged.
  if (is_encrypted_office_package(package)) return base::fail(encrypted_package_message("Office file"));
  base::Result<zip::Archive> archive = zip::Archive::open(package);
  if (!archive) return base::fail(message("Not a valid Office file: {}", archive.error()));
  if (auto guarded = guard_archive(*archive, ArchiveLimits{}); !guarded) return std::move(guarded).take_error();

  CompressedDocument result;
  base::Result<Bytes> bytes = rewrite(*archive, rules_for(quality), threads, result.images);
  if (!bytes) return std::move(bytes).take_error();
  result.bytes = std::move(bytes).value();
  return result;
}

}  // namespace qv::convert::compress
