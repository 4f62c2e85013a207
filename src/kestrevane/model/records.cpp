// Special members of the records that hold blocks while `Block` is still
// incomplete in their headers; they are defined here, where it is complete.
#include "kestrevane/model/block.h"
#include "kestrevane/model/fixed_element.h"
#include "kestrevane/model/paragraph.h"
#include "kestrevane/model/table.h"

namespace kestrevane::model {

InlineTextBox::InlineTextBox() = default;
InlineTextBox::InlineTextBox(const InlineTextBox&) = default;
InlineTextBox::InlineTextBox(InlineTextBox&&) noexcept = default;
InlineTextBox& InlineTextBox::operator=(const InlineTextBox&) = default;
InlineTextBox& InlineTextBox::operator=(InlineTextBox&&) noexcept = default;
InlineTextBox::~InlineTextBox() = default;
bool InlineTextBox::operator==(const InlineTextBox&) const = default;

bool HeldText::operator==(const HeldText& other) const {
  if (text != other.text) return false;
  if (!look || !other.look) return !look && !other.look;
  return look == other.look || *look == *other.look;
}

TableCell::TableCell() = default;
TableCell::TableCell(const TableCell&) = default;
TableCell::TableCell(TableCell&&) noexcept = default;
TableCell& TableCell::operator=(const TableCell&) = default;
TableCell& TableCell::operator=(TableCell&&) noexcept = default;
TableCell::~TableCell() = default;
bool TableCell::operator==(const TableCell&) const = default;

TextBoxShape::TextBoxShape() = default;
TextBoxShape::TextBoxShape(const TextBoxShape&) = default;
TextBoxShape::TextBoxShape(TextBoxShape&&) noexcept = default;
TextBoxShape& TextBoxShape::operator=(const TextBoxShape&) = default;
TextBoxShape& TextBoxShape::operator=(TextBoxShape&&) noexcept = default;
TextBoxShape::~TextBoxShape() = default;
bool TextBoxShape::operator==(const TextBoxShape&) const = default;

}  // namespace kestrevane::model
