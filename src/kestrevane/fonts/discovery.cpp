#include "kestrevane/fonts/discovery.h"

#include "kestrevane/fonts/disambiguation.h"
#include "kestrevane/fonts/folder_scan.h"
#include "kestrevane/fonts/mapped_file.h"
#include "kestrevane/fonts/system_font_folders.h"

namespace kestrevane::fonts {
namespace {

namespace fs = std::filesystem;

struct Found {
  std::vector<render::FontInfo> infos;
  std::vector<FontSlot> slots;
};

void admit_file(const fs::path& path, Found& found) {
  const auto file = MappedFile::open(path);
  if (!file) return;
  const auto bytes = file->bytes();
  const std::uint32_t faces = render::font_face_count(bytes);
  for (std::uint32_t index = 0; index < faces; ++index) {
    auto info = render::parse_font_info(bytes, index);
    if (!info) continue;
    found.infos.push_back(std::move(*info));
    found.slots.emplace_back(path, index);
  }
}

void scan_into(const std::vector<fs::path>& folders, Found& found) {
  ScanVisited visited;
  for (const fs::path& folder : folders) {
    scan_font_folder(folder, visited, [&found](const fs::path& path) { admit_file(path, found); });
  }
}

}  // namespace

FontCollection discover_fonts(const std::vector<FontSource>& sources, bool include_system) {
  Found found;
  for (const FontSource& source : sources) scan_into({source.path}, found);
  if (include_system) scan_into(system_font_folders(), found);

  disambiguate_families(found.infos, [&found](std::size_t i) {
    return file_first_family_name(found.slots[i].path(), found.slots[i].index());
  });
  FontCollection collection{build_font_book(found.infos), std::move(found.infos),
                            std::move(found.slots)};
  return collection;
}

}  // namespace kestrevane::fonts
