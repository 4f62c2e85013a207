#include "convert/compress/pdf_compress.h"

#include <qpdf/Buffer.hh>
#include <qpdf/Pipeline.hh>
#include <qpdf/Pl_Flate.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjGen.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFWriter.hh>

#include <algorithm>
#include <array>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "convert/compress/jpeg_header.h"
#include "convert/compress/jpeg_trial.h"
#include "convert/compress/ordered_jobs.h"
#include "convert/compress/pdf_id.h"
#include "convert/compress/zlib_best.h"
#include "image/encode.h"
#include "image/jpeg_coding.h"
#include "image/resize.h"
#include "convert/common/message.h"
#include "convert/guards/security.h"

namespace qv::convert::compress {
namespace {

// A deflate stream that inflates past this is left alone rather than held in memory.
constexpr std::uint64_t kMaxInflatedStream = 104'857'600;
// Deflating an unfiltered stream must save more than this to be worth its filter entry.
constexpr std::size_t kMinDeflateGain = 19;

std::span<const std::uint8_t> view(const Buffer& buffer) {
  return {buffer.getBuffer(), buffer.getSize()};
}

std::string as_string(const Bytes& bytes) { return {bytes.begin(), bytes.end()}; }

// The /Filter entry is the name, or an array of exactly that one name.
bool filter_is(QPDFObjectHandle dict, const char* name) {
  QPDFObjectHandle filter = dict.getKey("/Filter");
  if (filter.isArray()) {
    if (filter.getArrayNItems() != 1) return false;
    filter = filter.getArrayItem(0);
  }
  return filter.isNameAndEquals(name);
}

std::optional<long long> integer_key(QPDFObjectHandle dict, const char* key) {
  QPDFObjectHandle value = dict.getKey(key);
  if (!value.isInteger()) return std::nullopt;
  return value.getIntValue();
}

// Colour spaces whose three components are exactly what an RGB JPEG stores.
bool is_three_component_space(QPDFObjectHandle space) {
  if (space.isNameAndEquals("/DeviceRGB")) return true;
  if (!space.isArray() || space.getArrayNItems() < 2) return false;
  QPDFObjectHandle family = space.getArrayItem(0);
  if (family.isNameAndEquals("/CalRGB")) return true;
  if (!family.isNameAndEquals("/ICCBased")) return false;
  QPDFObjectHandle profile = space.getArrayItem(1);
  return profile.isStream() && integer_key(profile.getDict(), "/N") == 3;
}

// Pictures that other pictures use as their soft mask; their samples are alpha values.
std::set<QPDFObjGen> soft_masks(const std::vector<QPDFObjectHandle>& objects) {
  std::set<QPDFObjGen> out;
  for (QPDFObjectHandle object : objects) {
    if (!object.isStream()) continue;
    QPDFObjectHandle mask = object.getDict().getKey("/SMask");
    if (mask.isIndirect()) out.insert(mask.getObjGen());
  }
  return out;
}

// A re-encoded RGB JPEG shows the same picture only under these conditions: the source
// is an RGB JPEG the decoder reads as the viewer does, nothing maps or masks its samples,
// and it is not itself a mask.
bool can_reencode(QPDFObjectHandle stream, const JpegHeader& header, const std::set<QPDFObjGen>& masks) {
  QPDFObjectHandle dict = stream.getDict();
  if (masks.count(stream.getObjGen()) != 0) return false;
  if (dict.hasKey("/Decode") || dict.getKey("/Mask").isArray()) return false;
  if (dict.getKey("/ImageMask").isBool() && dict.getKey("/ImageMask").getBoolValue()) return false;
  if (dict.getKey("/DecodeParms").isDictionary() && dict.getKey("/DecodeParms").hasKey("/ColorTransform")) {
    return false;
  }
  if (!is_three_component_space(dict.getKey("/ColorSpace"))) return false;
  if (integer_key(dict, "/BitsPerComponent") != 8) return false;
  if (header.components != 3 || header.orientation != 1) return false;
  return integer_key(dict, "/Width") == static_cast<long long>(header.width) &&
         integer_key(dict, "/Height") == static_cast<long long>(header.height);
}

struct JpegRules {
  float scale;
  int quality;
  std::shared_ptr<const image::JpegCoding> ours;  // what the encoder writes at `quality`
};

struct StoredJpeg {
  std::shared_ptr<Buffer> raw;
  JpegHeader header;
};

// A stream's new data, worked out off the main thread; empty when it gains nothing.
// qpdf objects are touched on the main thread only.
struct Shrunk {
  std::size_t object = 0;
  Bytes data;
  std::optional<image::ImageSize> picture_size;
};

std::optional<Bytes> encoded(const image::Picture& picture, int quality) {
  base::Result<Bytes> bytes = image::encode_jpeg(picture, quality);
  if (!bytes) return std::nullopt;
  return std::move(bytes).value();
}

std::optional<Bytes> at_full_size(std::span<const std::uint8_t> stored, const JpegRules& rules) {
  base::Result<Bytes> bytes = image::reencode_jpeg(stored, rules.quality);
  if (!bytes) return std::nullopt;
  return std::move(bytes).value();
}

// The DCT takes the picture most of the way down; the filter does the rest.
std::optional<Bytes> reduced(std::span<const std::uint8_t> stored, image::ImageSize target, const JpegRules& rules) {
  base::Result<image::Picture> picture = image::jpeg_decode_at_least(stored, target);
  if (!picture) return std::nullopt;
  if (picture->size() == target) return encoded(*picture, rules.quality);
  return encoded(image::resize_triangle(*picture, target.width, target.height), rules.quality);
}

Shrunk reencode_jpeg(std::size_t object, const StoredJpeg& jpeg, const JpegRules& rules) {
  Shrunk out{object, {}, std::nullopt};
  const std::span<const std::uint8_t> stored = view(*jpeg.raw);
  const image::ImageSize full{jpeg.header.width, jpeg.header.height};
  const image::ImageSize target = image::scaled_size(full, rules.scale);
  std::optional<Bytes> bytes = target == full ? at_full_size(stored, rules) : reduced(stored, target, rules);
  if (!bytes || bytes->size() >= stored.size()) return out;
  out.data = std::move(*bytes);
  if (target != full) out.picture_size = target;
  return out;
}

Shrunk recompress_flate(std::size_t object, const std::shared_ptr<Buffer>& raw) {
  Shrunk out{object, {}, std::nullopt};
  std::optional<Bytes> plain = zlib_inflate(view(*raw), kMaxInflatedStream);
  if (!plain) return out;
  Bytes packed = zlib_compress_best(*plain);
  if (packed.empty() || packed.size() >= raw->getSize()) return out;
  out.data = std::move(packed);
  return out;
}

Shrunk deflate_unfiltered(std::size_t object, const std::shared_ptr<Buffer>& raw) {
  Shrunk out{object, {}, std::nullopt};
  Bytes packed = zlib_compress_best(view(*raw));
  if (packed.empty() || packed.size() + kMinDeflateGain >= raw->getSize()) return out;
  out.data = std::move(packed);
  return out;
}

// A stream the library cannot read, or a picture the decoder cannot, is left as it is.
template <class Step>
void leniently(Step&& step) {
  try {
    step();
  } catch (const std::exception&) {
  }
}

// The raw data of a stream worth working on, or none.
std::shared_ptr<Buffer> raw_data(QPDFObjectHandle stream) {
  std::shared_ptr<Buffer> raw;
  leniently([&] { raw = stream.getRawStreamData(); });
  return raw;
}

// A stream's first bytes and its last two, read without holding the rest.
class StreamStart : public Pipeline {
 public:
  static constexpr std::size_t kHeadBytes = 65536;

  StreamStart() : Pipeline("stream start", nullptr) {}
  void write(unsigned char const* data, size_t len) override {
    const std::span<const unsigned char> chunk(data, len);
    const std::size_t room = kHeadBytes - std::min(kHeadBytes, head_.size());
    head_.insert(head_.end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(std::min(room, len)));
    for (const unsigned char byte : chunk.last(std::min<std::size_t>(len, 2))) {
      last_two_[0] = last_two_[1];
      last_two_[1] = byte;
    }
    total_ += len;
  }
  void finish() override {}

  std::span<const std::uint8_t> head() const { return head_; }
  std::span<const std::uint8_t, 2> last_two() const { return last_two_; }
  bool whole() const { return total_ == head_.size(); }

 private:
  Bytes head_;
  std::array<std::uint8_t, 2> last_two_{};
  std::size_t total_ = 0;
};

// A stream the start held whole is not read a second time.
std::shared_ptr<Buffer> copy_of(std::span<const std::uint8_t> bytes) {
  auto buffer = std::make_shared<Buffer>(bytes.size());
  std::copy(bytes.begin(), bytes.end(), buffer->getBuffer());
  return buffer;
}

// Not decoded at all when the header shows a re-encode at full size cannot gain; then
// only the stream's start is read.
bool worth_decoding(std::span<const std::uint8_t> start, const JpegHeader& header, const JpegRules& rules) {
  const image::ImageSize full{header.width, header.height};
  if (image::scaled_size(full, rules.scale) != full) return true;
  const base::Result<image::JpegCoding> coding = image::read_jpeg_coding(start);
  return coding && !reencode_cannot_gain(*coding, header, *rules.ours);
}

std::optional<StoredJpeg> jpeg_to_reencode(QPDFObjectHandle stream, const std::set<QPDFObjGen>& masks,
                                           const JpegRules& rules) {
  StreamStart start;
  bool piped = false;
  leniently([&] {
    bool filtered = false;
    piped = stream.pipeStreamData(&start, &filtered, 0, qpdf_dl_none, true);
  });
  if (!piped) return std::nullopt;
  std::shared_ptr<Buffer> raw;
  std::optional<JpegHeader> header;
  leniently([&] {
    header = start.whole() ? read_jpeg_header(start.head())
                           : read_jpeg_header_from_start(start.head(), start.last_two());
  });
  if (!header && !start.whole()) {
    // Metadata longer than the start: the whole stream tells.
    raw = raw_data(stream);
    if (!raw) return std::nullopt;
    leniently([&] { header = read_jpeg_header(view(*raw)); });
  }
  bool eligible = false;
  leniently([&] {
    eligible = header && can_reencode(stream, *header, masks) &&
               std::uint64_t{header->width} * header->height <= guards::kMaxPdfImagePixels;
  });
  if (!eligible) return std::nullopt;
  if (!worth_decoding(raw ? view(*raw) : start.head(), *header, rules)) return std::nullopt;
  if (!raw) raw = start.whole() ? copy_of(start.head()) : raw_data(stream);
  if (!raw) return std::nullopt;
  return StoredJpeg{std::move(raw), *header};
}

void write_back(std::vector<QPDFObjectHandle>& objects, const Shrunk& shrunk) {
  if (shrunk.data.empty()) return;
  QPDFObjectHandle stream = objects[shrunk.object];
  leniently([&] {
    QPDFObjectHandle dict = stream.getDict();
    if (shrunk.picture_size) {
      dict.replaceKey("/Width", QPDFObjectHandle::newInteger(shrunk.picture_size->width));
      dict.replaceKey("/Height", QPDFObjectHandle::newInteger(shrunk.picture_size->height));
      dict.replaceKey("/BitsPerComponent", QPDFObjectHandle::newInteger(8));
    }
    // Only an unfiltered stream that was deflated gets a new filter.
    const QPDFObjectHandle filter =
        dict.hasKey("/Filter") ? dict.getKey("/Filter") : QPDFObjectHandle::newName("/FlateDecode");
    stream.replaceStreamData(as_string(shrunk.data), filter, QPDFObjectHandle::newNull());
  });
}

// Stream data is read and written back in object order on this thread; the decoding and
// encoding between run on `threads` threads, so the output does not depend on them.
std::uint64_t shrink_streams(QPDF& pdf, const JpegRules& rules, std::size_t threads) {
  std::vector<QPDFObjectHandle> objects = pdf.getAllObjects();
  const std::set<QPDFObjGen> masks = soft_masks(objects);
  OrderedJobs<Shrunk> jobs(threads);
  const auto submit = [&](auto job) {
    while (jobs.full()) write_back(objects, *jobs.take(true));
    jobs.run(std::move(job));
    while (std::optional<Shrunk> done = jobs.take(false)) write_back(objects, *done);
  };
  // A job that throws (out of memory) leaves its stream as it is.
  const auto guarded = [](std::size_t i, auto step) {
    return [i, step = std::move(step)]() -> Shrunk {
      try {
        return step();
      } catch (const std::exception&) {
        return Shrunk{i, {}, std::nullopt};
      }
    };
  };

  std::uint64_t images = 0;
  for (std::size_t i = 0; i < objects.size(); ++i) {
    QPDFObjectHandle object = objects[i];
    if (!object.isStream()) continue;
    QPDFObjectHandle dict = object.getDict();
    if (dict.getKey("/Subtype").isNameAndEquals("/Image") && filter_is(dict, "/DCTDecode")) {
      ++images;
      if (std::optional<StoredJpeg> jpeg = jpeg_to_reencode(object, masks, rules)) {
        submit(guarded(i, [i, jpeg = std::move(*jpeg), rules] { return reencode_jpeg(i, jpeg, rules); }));
      }
    } else if (!dict.hasKey("/DecodeParms") && filter_is(dict, "/FlateDecode")) {
      if (std::shared_ptr<Buffer> raw = raw_data(object)) {
        submit(guarded(i, [i, raw] { return recompress_flate(i, raw); }));
      }
    }
  }
  // The streams above all have a filter, so none of them is also one of these. XMP
  // metadata stays readable by tools that do not inflate streams.
  for (std::size_t i = 0; i < objects.size(); ++i) {
    QPDFObjectHandle object = objects[i];
    if (!object.isStream()) continue;
    QPDFObjectHandle dict = object.getDict();
    if (dict.hasKey("/Filter") || dict.getKey("/Type").isNameAndEquals("/Metadata")) continue;
    if (std::shared_ptr<Buffer> raw = raw_data(object)) {
      submit(guarded(i, [i, raw] { return deflate_unfiltered(i, raw); }));
    }
  }
  while (!jobs.empty()) write_back(objects, *jobs.take(true));
  return images;
}

// The writer's output straight into the result, without the two copies a memory
// buffer would take.
class AppendTo : public Pipeline {
 public:
  explicit AppendTo(Bytes& out) : Pipeline("output", nullptr), out_(out) {}
  void write(unsigned char const* data, size_t len) override { out_.insert(out_.end(), data, data + len); }
  void finish() override {}

 private:
  Bytes& out_;
};

// An object written as the null object, which the reader rightly reads as null.
bool written_as_null(std::span<const std::uint8_t> pdf, qpdf_offset_t offset) {
  if (offset < 0 || static_cast<std::uint64_t>(offset) >= pdf.size()) return false;
  const std::string_view rest(reinterpret_cast<const char*>(pdf.data()) + offset,
                              std::min<std::size_t>(pdf.size() - static_cast<std::size_t>(offset), 64));
  const std::size_t obj = rest.find("obj");
  if (obj == std::string_view::npos) return false;
  const std::size_t value = rest.find_first_not_of(" \t\r\n\f", obj + 3);
  return value != std::string_view::npos && rest.substr(value).starts_with("null");
}

// The reader turns an object it can't read (a stream whose /Length refers to itself, a
// number too large for it) into null with a warning, and the rewrite would then drop it:
// a page whose content was lost comes out blank. A file that refers to such an object is
// refused, not rewritten; one nothing refers to loses nothing.
std::optional<QPDFObjGen> first_lost_object(QPDF& pdf, std::span<const std::uint8_t> bytes) {
  const std::map<QPDFObjGen, QPDFXRefEntry> xref = pdf.getXRefTable();
  std::set<QPDFObjGen> seen;
  std::vector<QPDFObjectHandle> pending{pdf.getTrailer()};
  while (!pending.empty()) {
    QPDFObjectHandle object = pending.back();
    pending.pop_back();
    if (object.isIndirect()) {
      const QPDFObjGen id = object.getObjGen();
      if (!seen.insert(id).second) continue;
      if (object.isNull()) {
        const auto entry = xref.find(id);
        if (entry != xref.end() && entry->second.getType() == 1 && !written_as_null(bytes, entry->second.getOffset())) {
          return id;
        }
        continue;
      }
    }
    if (object.isStream()) {
      pending.push_back(object.getDict());
    } else if (object.isDictionary()) {
      // The map keeps the entries whose value reads as null, which iterating the keys skips.
      for (auto& [key, value] : object.getDictAsMap()) pending.push_back(value);
    } else if (object.isArray()) {
      for (QPDFObjectHandle item : object.aitems()) pending.push_back(item);
    }
  }
  return std::nullopt;
}

enum class IdMode { Placeholder, Deterministic };

// Only what the trailer reaches is written, so unreferenced objects drop out here.
Bytes write_pdf(QPDF& pdf, std::size_t expected_size, IdMode id) {
  // The writer deflates object and xref streams at qpdf's process-wide level; a compressor
  // wants the best. Every PDF this program writes through qpdf gains from it.
  static std::once_flag best_level;
  std::call_once(best_level, [] { Pl_Flate::setCompressionLevel(9); });
  Bytes out;
  out.reserve(expected_size);
  AppendTo sink(out);
  QPDFWriter writer(pdf);
  writer.setOutputPipeline(&sink);
  writer.setDecodeLevel(qpdf_dl_none);
  writer.setCompressStreams(true);
  if (pdf.getTrailer().hasKey("/Encrypt")) {
    writer.setObjectStreamMode(qpdf_o_disable);
  } else {
    writer.setObjectStreamMode(qpdf_o_generate);
    writer.setMinimumPDFVersion("1.5");
    if (id == IdMode::Placeholder) {
      writer.setStaticID(true);
    } else {
      writer.setDeterministicID(true);
    }
  }
  writer.write();
  return out;
}

// The /ID is a digest of the output either way; the writer's own takes one thread over
// the whole file, ours digests it in pieces on all of them.
Bytes save(QPDF& pdf, std::size_t expected_size, std::size_t threads) {
  if (pdf.getTrailer().hasKey("/Encrypt")) return write_pdf(pdf, expected_size, IdMode::Deterministic);
  Bytes out = write_pdf(pdf, expected_size, IdMode::Placeholder);
  if (stamp_content_id(out, threads)) return out;
  return write_pdf(pdf, expected_size, IdMode::Deterministic);
}

}  // namespace

base::Result<CompressedDocument> compress_pdf(std::span<const std::uint8_t> bytes, std::uint8_t quality) {
  return compress_pdf_on_threads(bytes, quality, default_compress_threads());
}

base::Result<CompressedDocument> compress_pdf_on_threads(std::span<const std::uint8_t> bytes, std::uint8_t quality,
                                                         std::size_t threads) {
  QPDF pdf;
  pdf.setSuppressWarnings(true);
  try {
    pdf.processMemoryFile("input", reinterpret_cast<const char*>(bytes.data()), bytes.size());
  } catch (const std::exception& e) {
    return base::fail(message("Couldn't read this PDF: {}", e.what()));
  }
  try {
    if (const std::optional<QPDFObjGen> lost = first_lost_object(pdf, bytes)) {
      return base::fail(message("Couldn't read this PDF: object {} {} is damaged and compressing would lose it",
                                lost->getObj(), lost->getGen()));
    }
    CompressedDocument result;
    const int jpeg_quality = image::jpeg_quality_for(quality);
    const JpegRules rules{image::jpeg_scale_for_quality(quality), jpeg_quality,
                          std::make_shared<const image::JpegCoding>(image::jpeg_encoder_coding(jpeg_quality))};
    result.images = shrink_streams(pdf, rules, threads);
    result.bytes = save(pdf, bytes.size(), threads);
    return result;
  } catch (const std::exception& e) {
    return base::fail(e.what());
  }
}

}  // namespace qv::convert::compress
