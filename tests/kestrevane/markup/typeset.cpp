/*
 * Takes markup through the engine in stages: a world holding the source and the fonts, a compiled
 * document, then a layout snapshot whose text items are joined. The first stage to fail returns
 * its error and ends the call.
 */
#include "typeset.h"

#include "kestrevane/fonts/builtin_faces.h"
#include "kestrevane/render/typst_engine.h"
#include "kestrevane/render/typst_frames.h"
#include "kestrevane/render/typst_world.h"

namespace kestrevane::markup::testing {

qv::base::Result<std::string> typeset_text(std::string_view markup) {
  render::TypstWorld::Builder builder(markup);
  for (const render::Font& font : render::bundled_fonts()) builder.add_font(font);
  // The built-in faces come as results that can fail, so both lists are checked before the world
  // is built.
  for (const auto& list : {fonts::builtin_selawik_faces(), fonts::builtin_noto_serif_faces()}) {
    if (!list.ok()) return qv::base::fail(list.error());
    for (const render::Font& font : *list) builder.add_font(font);
  }
  auto world = std::move(builder).build();
  if (!world) return std::move(world).take_error();
  auto document = render::compile_document(*world);
  if (!document) return std::move(document).take_error();
  auto snapshot = render::LayoutSnapshot::take(*document);
  if (!snapshot) return std::move(snapshot).take_error();
  std::string text;
  for (const render::LayoutItem& item : snapshot->items()) {
    if (item.kind == render::ItemKind::Text) text += item.text;
  }
  return text;
}

}  // namespace kestrevane::markup::testing
