// Word-like packages for the DOCX reader's tests.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace kestrevane::parser::docx::testing {

using Parts = std::map<std::string, std::string>;

std::vector<std::uint8_t> zip_parts(const Parts& parts);

// "[Content_Types].xml", the package and document relationships, styles with
// docDefaults, settings, a theme and numbering around `body` (the children of w:body).
Parts word_package(const std::string& body);

std::string document_xml(const std::string& body);

// A paragraph of one run.
std::string para(const std::string& text, const std::string& ppr = "");

}  // namespace kestrevane::parser::docx::testing
