/*
 * Turns one source file into the bytes of an existing staging file: it shrinks a picture, changes
 * a picture's format, shrinks a document, or runs a converter picked by source extension and
 * target. dispatch_conversion chooses the path from the request's flags. The chosen step writes
 * the staging file and reports the quality used and a note for the user through the slots, where
 * it has them. The slots also carry control: post_step shrinks a converter's result only while
 * handled is still false, so it has to run after the converter.
 */
#include "convert/dispatch.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string_view>

#include "convert/compress_output.h"
#include "convert/converters.h"
#include "convert/common/message.h"
#include "image/check.h"
#include "image/decode.h"
#include "image/encode.h"
#include "image/image_pdf.h"
#include "image/resize.h"
#include "convert/common/output.h"
#include "convert/guards/security.h"
#include "convert/text_file.h"
#include "platform/files.h"

namespace qv::convert {
namespace {

using namespace std::string_view_literals;

// The longest side, in pixels, that reencode_image passes on to an icon; a larger picture is
// shrunk first.
constexpr std::uint32_t kIconSide = 256;
// Used when the user asked for no compression. image_to_pdf then leaves quality_used empty, as
// this value was not the user's choice.
constexpr std::uint8_t kImagePdfDefaultQuality = 90;
constexpr std::array kSpreadsheets = {"xlsx"sv, "xlsm"sv, "xls"sv, "xlsb"sv, "ods"sv};
// Both compress_document and post_step test the target against this list, so a type added here
// must be one that compress_file_into and compress_output_in_place can handle.
constexpr std::array kCompressedTargets = {"pdf"sv, "docx"sv, "xlsx"sv, "pptx"sv};

template <std::size_t N>
bool contains(const std::array<std::string_view, N>& set, std::string_view value) {
  return std::find(set.begin(), set.end(), value) != set.end();
}

// A picture made smaller than its source's size says so: the user asked for fewer bytes,
// not fewer pixels.
std::optional<std::string> scaled_note(const image::Picture& source, const image::CompressedImage& result) {
  // A zero width counts as no size reported, so no note is made. Otherwise one differing side is
  // enough: 4000×3000 turned into 2000×1500 gives "Scaled down: 4000×3000 became 2000×1500
  // pixels".
  if (result.width == 0 || (result.width == source.width && result.height == source.height)) return std::nullopt;
  return message("Scaled down: {}×{} became {}×{} pixels", source.width, source.height, result.width, result.height);
}

// A picture cut short converts, as viewers show it, but the user should know its rest
// was made up.
std::optional<std::string> picture_note(const image::Picture& source, std::optional<std::string> more) {
  // An intact picture hands the other remark through unchanged, so callers can pass whatever they
  // have, std::nullopt included.
  if (!source.cut_short) return more;
  constexpr std::string_view kCut = "Part of the picture was missing: the file is cut short";
  return more ? message("{}; {}", kCut, *more) : std::string(kCut);
}

base::Result<void> write_bytes(const std::filesystem::path& staging, const image::Bytes& bytes) {
  return write_staging_bytes(staging, std::span<const std::uint8_t>(bytes));
}

base::Result<image::Picture> load_image(const std::filesystem::path& source) {
  return image::decode_checked_image_file(source);
}

// The same format at the job's quality. A re-encode that is not smaller than the source
// is worthless, so the source's own bytes stay.
base::Result<void> compress_image(const DispatchRequest& r, DispatchSlots& slots) {
  base::Result<image::Picture> picture = load_image(r.source);
  if (!picture) return std::move(picture).take_error();
  base::Result<image::CompressedImage> compressed = image::compress_image_to_target(
      *picture, r.ext, r.compression.quality(), r.compression.target_bytes());
  if (!compressed) return std::move(compressed).take_error();
  slots.handled = true;
  base::Result<std::uint64_t> source_size = platform::file_size(r.source);
  if (!source_size) return std::move(source_size).take_error();
  // An equal size counts as no gain too: a 500,000-byte source re-encoded to 500,000 bytes is
  // copied instead. quality_used then stays empty, since no new quality applies to the bytes that
  // were kept.
  if (compressed->bytes.size() >= *source_size) {
    if (platform::SysStatus copied = platform::copy_into_existing_file(r.source, r.staging); !copied) {
      return base::fail(copied.message());
    }
    slots.note = picture_note(*picture, std::nullopt);
    return base::ok();
  }
  if (auto written = write_bytes(r.staging, compressed->bytes); !written) return written;
  slots.quality_used = compressed->quality;
  slots.note = picture_note(*picture, scaled_note(*picture, *compressed));
  return base::ok();
}

base::Result<void> reencode_image(const DispatchRequest& r, DispatchSlots& slots) {
  // PNG to JPEG encodes each band of rows as soon as it is decoded.
  std::optional<image::CheckedImageFile> png;
  // Only the plain conversion takes this way; a chosen quality or target size needs
  // compress_image_to_target further down.
  if (r.compression.is_none() && r.ext == "png" && r.target == "jpg") {
    base::Result<image::CheckedImageFile> checked = image::read_checked_image_file(r.source);
    if (!checked) return std::move(checked).take_error();
    // The result has two layers: an empty optional means this encoder did not take the picture and
    // the ordinary path goes on, while an error inside it ends the conversion.
    if (std::optional<base::Result<image::Bytes>> jpeg = image::png_to_jpeg_overlapped(checked->bytes)) {
      if (!*jpeg) return std::move(*jpeg).take_error();
      slots.handled = true;
      return write_bytes(r.staging, **jpeg);
    }
    // Keeps the bytes already read and checked, so that the ordinary path decodes them instead of
    // reading the file a second time.
    png = std::move(checked).value();
  }
  base::Result<image::Picture> loaded =
      png ? image::decode_image(png->bytes, png->format) : load_image(r.source);
  if (!loaded) return std::move(loaded).take_error();
  image::Picture picture = std::move(loaded).value();
  // The resize below replaces the whole picture, so the flag is saved here and put back
  // afterwards; the note about a cut-short source depends on it.
  const bool cut_short = picture.cut_short;
  // One side over the limit is enough: 512×100 is resized, while 256×256 goes through as it is.
  if (r.target == "ico" && (picture.width > kIconSide || picture.height > kIconSide)) {
    const image::ImageSize fitted = image::fit_within(picture.size(), kIconSide);
    picture = image::thumbnail(picture, fitted.width, fitted.height);
  }
  picture.cut_short = cut_short;
  slots.handled = true;
  if (r.compression.is_none()) {
    base::Result<image::Bytes> bytes = image::encode_other_image(picture, r.target);
    if (!bytes) return std::move(bytes).take_error();
    slots.note = picture_note(picture, std::nullopt);
    return write_bytes(r.staging, *bytes);
  }
  base::Result<image::CompressedImage> compressed = image::compress_image_to_target(
      picture, r.target, r.compression.quality(), r.compression.target_bytes());
  if (!compressed) return std::move(compressed).take_error();
  if (auto written = write_bytes(r.staging, compressed->bytes); !written) return written;
  slots.quality_used = compressed->quality;
  slots.note = picture_note(picture, scaled_note(picture, *compressed));
  return base::ok();
}

base::Result<void> image_to_pdf(const DispatchRequest& r, DispatchSlots& slots) {
  base::Result<image::Picture> picture = load_image(r.source);
  if (!picture) return std::move(picture).take_error();
  const std::uint8_t quality = r.compression.is_none() ? kImagePdfDefaultQuality : r.compression.quality();
  base::Result<image::ImagePdf> pdf = image::image_to_pdf(*picture, quality, r.compression.target_bytes());
  if (!pdf) return std::move(pdf).take_error();
  if (auto written = write_bytes(r.staging, pdf->bytes); !written) return written;
  if (!r.compression.is_none()) slots.quality_used = pdf->quality;
  slots.note = picture_note(*picture, std::nullopt);
  slots.handled = true;
  return base::ok();
}

// "Compress" of a document: the compressor reads the source itself, so the staging file
// is written once, and a type it cannot shrink is copied as it is.
base::Result<void> compress_document(const DispatchRequest& r, DispatchSlots& slots) {
  // The size is checked before the compressor is given the path, so an oversized source fails with
  // the staging file still untouched.
  if (auto size_ok = guards::check_file_size(r.source, guards::kMaxSourceBytes, "File"); !size_ok) return size_ok;
  // A .md target gets none() here and is therefore copied, while a .pdf target keeps the user's
  // setting.
  const ResolvedCompression compression =
      contains(kCompressedTargets, r.target) ? r.compression : ResolvedCompression::none();
  base::Result<std::optional<std::uint8_t>> quality = compress_file_into(r.source, r.staging, r.target, compression);
  if (!quality) return std::move(quality).take_error();
  slots.quality_used = *quality;
  return base::ok();
}

base::Result<void> write_lossy_text(const DispatchRequest& r) {
  base::Result<std::string> text = read_text_file_lossy(r.source);
  if (!text) return std::move(text).take_error();
  return write_staging_bytes(r.staging, std::string_view(*text));
}

// text_to_pdf is told whether compression was asked for and answers whether it dealt with it. A
// false answer leaves the work to post_step, which then shrinks the PDF if the user wanted that.
base::Result<void> run_text_to_pdf(const DispatchRequest& r, DispatchSlots& slots) {
  base::Result<bool> handled = text_to_pdf(r.source, r.staging, !r.compression.is_none());
  if (!handled) return std::move(handled).take_error();
  slots.handled = *handled;
  return base::ok();
}

// A table's result with its notes, the workbook's first, joined as sentences.
base::Result<void> noted_table(base::Result<TableNote> written, std::optional<std::string> workbook_note,
                               DispatchSlots& slots) {
  if (!written) return std::move(written).take_error();
  // Two notes "A" and "B" become "A. B"; with one or none, the slot takes the one that exists or
  // ends up empty.
  if (workbook_note && *written) {
    slots.note = *workbook_note + ". " + **written;
  } else {
    slots.note = workbook_note ? std::move(workbook_note) : std::move(*written);
  }
  return base::ok();
}

// The converters of documents, texts and tables, by source and target.
base::Result<void> run_converter(const DispatchRequest& r, DispatchSlots& slots) {
  const std::string_view ext = r.ext;
  const std::string_view target = r.target;
  const std::filesystem::path& src = r.source;
  const std::filesystem::path& out = r.staging;
  // A .txt source counts as a table for the csv, txt, md, json, html and xlsx targets, yet as
  // running text for pdf and docx.
  const bool delimited = ext == "csv" || ext == "txt";
  const bool text_doc = ext == "md" || ext == "log";

  if (ext == "json") return noted_table(convert_table_data(src, out, "json", target), std::nullopt, slots);
  if (contains(kSpreadsheets, ext)) {
    if (target == "pdf") return convert_office_to_pdf(src, out, "Excel to PDF");
    if (target == "csv" || target == "txt") {
      base::Result<void> written = spreadsheet_to_delimited(src, out, target);
      // The note is asked for only after a success, so a failed conversion reports its error
      // alone.
      if (written) slots.note = other_sheets_note(src);
      return written;
    }
    base::Result<TableNote> written = convert_table_data(src, out, ext, target);
    // This must come before written is moved into noted_table, because its success decides whether
    // there is a note to fetch.
    std::optional<std::string> sheets = written ? other_sheets_note(src) : std::nullopt;
    return noted_table(std::move(written), std::move(sheets), slots);
  }
  if (delimited && (target == "md" || target == "json" || target == "html")) {
    return noted_table(convert_table_data(src, out, ext, target), std::nullopt, slots);
  }
  if (delimited && (target == "csv" || target == "txt")) return convert_delimited_text(src, out, ext);
  if (ext == "csv" && target == "pdf") return csv_to_pdf(src, out, "csv");
  if (ext == "txt" && target == "pdf") return run_text_to_pdf(r, slots);
  if (delimited && target == "xlsx") return delimited_file_to_xlsx(src, out, ext);
  if (delimited && target == "docx") return text_file_to_docx(src, out);
  if (text_doc && target == "pdf") return run_text_to_pdf(r, slots);
  if (text_doc && target == "docx") return text_file_to_docx(src, out);
  // Takes whatever target is left for .md and .log without checking its name, so it has to stay
  // below the pdf and docx lines.
  if (text_doc) return write_lossy_text(r);
  if (ext == "docx") {
    if (target == "md") return docx_to_markdown(src, out);
    if (target == "html") return docx_to_html(src, out);
    if (target == "xlsx") return docx_tables_to_xlsx(src, out);
    if (target == "pdf") return docx_to_pdf(src, out);
    if (target == "txt") return docx_to_text(src, out);
  }
  if (ext == "pptx" && target == "pdf") return convert_office_to_pdf(src, out, "PowerPoint to PDF");
  if (ext == "pptx" && target == "txt") return pptx_to_text(src, out);
  if (ext == "pdf" && target == "docx") {
    base::Result<std::optional<std::string>> noted = pdf_to_word_noted(src, out);
    if (!noted) return std::move(noted).take_error();
    slots.note = std::move(*noted);
    return base::ok();
  }
  if (ext == "pdf" && target == "txt") return pdf_to_text_with_fallback(src, out);
  // Pairs that no line above takes end here, such as pptx to docx, or a docx source with a target
  // not listed in its block.
  return base::fail("Unsupported conversion");
}

// Shrinks an Office or PDF result when compression was asked for and nothing applied it.
base::Result<void> post_step(const DispatchRequest& r, DispatchSlots& slots) {
  // The result stays as converted when no compression was asked for, when the converter applied
  // it, or when the target is outside the list, such as txt. A csv turned into xlsx with
  // compression goes on and is shrunk in place.
  if (r.compression.is_none() || slots.handled || !contains(kCompressedTargets, r.target)) return base::ok();
  base::Result<std::optional<std::uint8_t>> quality = compress_output_in_place(r.staging, r.target, r.compression);
  if (!quality) return std::move(quality).take_error();
  slots.quality_used = *quality;
  return base::ok();
}

}  // namespace

// The order of the tests matters: a picture to be compressed must be caught first, since
// reencode_image never compares its result with the source's size and could return a larger file.
// The slots should arrive fresh, because a handled left true by an earlier call would make
// post_step skip the shrinking.
base::Result<void> dispatch_conversion(const DispatchRequest& request, DispatchSlots& slots) {
  if (request.compress_row && request.image_source) return compress_image(request, slots);
  if (request.image_source) {
    return request.target == "pdf" ? image_to_pdf(request, slots) : reencode_image(request, slots);
  }
  if (request.compress_row) return compress_document(request, slots);
  base::Result<void> converted = run_converter(request, slots);
  if (!converted) return converted;
  return post_step(request, slots);
}

}  // namespace qv::convert
