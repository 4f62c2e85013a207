// The WordprocessingML and the package that PDF to Word and text to Word write.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "zip/writer.h"

namespace qv::convert::pdf_word {

struct TextPiece;

using Bytes = std::vector<std::uint8_t>;

struct MediaEntry {
  std::string extension;  // "jpg" or "png"
  Bytes bytes;
};

// "jpg" for bytes that begin like a JPEG file, else "png".
MediaEntry make_media_entry(Bytes bytes);

struct PictureItem {
  Bytes bytes;  // a complete JPEG or PNG file
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  bool behind = true;
};

inline constexpr std::string_view kXmlDeclaration = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)";

// Characters XML 1.0 can't carry left out of text bound for a document part.
std::string xml_safe(std::string_view text);

std::string write_run_properties(const TextPiece& piece);
// The anchored picture number `n` (from 1): file "word/media/img{n}", id "rIdImg{n}".
std::string write_picture_anchor(const PictureItem& item, std::uint32_t n);
std::string section_properties(double width, double height);

base::Result<Bytes> write_docx_package(std::string_view body, std::string_view section, const std::vector<MediaEntry>& media);

// Entries deflated at level 6.
base::Result<void> add_package_part(zip::Writer& writer, std::string_view name, std::string_view bytes);
base::Result<void> add_package_part(zip::Writer& writer, std::string_view name, const Bytes& bytes);
base::Result<Bytes> finish_package(zip::Writer& writer);

enum class PackageMedia { none, pictures };
// "[Content_Types].xml" and "_rels/.rels" for a package whose main part is
// word/document.xml; `pictures` declares the JPEG and PNG types too.
base::Result<void> add_package_frame(zip::Writer& writer, PackageMedia media);

}  // namespace qv::convert::pdf_word
