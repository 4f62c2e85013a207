/*
 * Finds an element's end by pulling events and counting starts against ends. On success the reader
 * has consumed the element, so its next event is what follows.
 */
#include "kestrevane/xml/subtree.h"

namespace kestrevane::xml {

qv::base::Result<Subtree> skip_subtree(Reader& reader, const Event& start) {
  Subtree tree{start.begin, start.end, start.end, start.end, true};
  // The tree already has an empty content range at the tag's end; an expanded empty tag reaches
  // the same offsets through its End event.
  if (start.kind == EventKind::Empty) return tree;
  if (start.kind != EventKind::Start) return qv::base::fail("not the start of an element");
  std::size_t depth = 1;
  while (true) {
    auto event = reader.next();
    if (!event) return std::move(event).take_error();
    switch (event->kind) {
      case EventKind::Start:
        ++depth;
        break;
      case EventKind::End:
        if (--depth == 0) {
          tree.content_end = event->begin;
          tree.end = event->end;
          return tree;
        }
        break;
      case EventKind::Eof:
        // Running out of input is no error here.
        tree.content_end = tree.end = reader.input().size();
        tree.closed = false;
        return tree;
      default:
        break;
    }
  }
}

}  // namespace kestrevane::xml
