/*
 * Walks the operators of a page's content and collects the text they show. The qpdf parser hands
 * objects to TextWalker, which saves operands until an operator arrives, applies it and clears
 * them. Shown strings pass through the current font's decoder into current_, a piece that is moved
 * to text_ at a font change and at the end. An error is stored and stops the parsing, and finish
 * returns either that error or the text.
 */
#include "convert/richdoc/pdftext/page_text.h"

#include <qpdf/QPDF.hh>

#include <optional>
#include <vector>

#include "convert/common/message.h"

namespace qv::convert::richdoc {
namespace {

// A gap wider than a tenth of the font size reads as a word break.
constexpr long long kSpaceGap = -100;
// More than any text operator takes.
constexpr std::size_t kKeptOperands = 64;

class TextWalker final : public QPDFObjectHandle::ParserCallbacks {
 public:
  TextWalker(const FontLookup& fonts, std::size_t page_number, std::uint64_t max_operations)
      : fonts_(fonts), page_number_(page_number), max_operations_(max_operations) {}

  void handleObject(QPDFObjectHandle object, std::size_t, std::size_t) override {
    if (!object.isOperator()) {
      // Operands past any operator's needs are not kept: a run of numbers without an
      // operator would otherwise be held whole.
      if (operands_.size() < kKeptOperands) operands_.push_back(object);
      return;
    }
    // The operator that reaches the limit still runs; the next one fails. The error is stored
    // before parsing stops, because finish looks only there.
    if (++operators_ > max_operations_) {
      error_ = message("the content of page {} has more than {} operations, exceeding the safety limit", page_number_,
                       max_operations_);
      terminateParsing();
      return;
    }
    apply(object.getOperatorValue());
    operands_.clear();
    if (error_) terminateParsing();
  }
  void handleEOF() override {}

  base::Result<std::string> finish() {
    if (error_) return base::fail(*error_);
    // The last piece has no font change after it, so it is added here.
    close_piece();
    return std::move(text_);
  }

 private:
  void apply(const std::string& op) {
    if (op == "Tf") {
      select_font();
    } else if (op == "Tj" || op == "TJ") {
      // With no font selected, or one the page does not define, the string cannot be decoded and
      // is passed over.
      if (font_ == nullptr) return;
      for (QPDFObjectHandle operand : operands_) append_operand(operand);
    } else if (op == "'") {
      if (font_ == nullptr) return;
      // This operator moves to the next line before it shows its string, so the line feed goes in
      // first.
      end_line();
      if (!operands_.empty() && operands_.back().isString()) append_string(operands_.back());
    } else if (op == "\"") {
      if (font_ == nullptr) return;
      end_line();
      // The first two operands are word and character spacing; the text is the third.
      if (operands_.size() == 3 && operands_[2].isString()) append_string(operands_[2]);
    } else if (op == "T*" || op == "ET") {
      end_line();
    }
  }

  void select_font() {
    // Text decoded so far is closed off before the font changes. The old font is then cleared, so
    // a failed lookup cannot leave it in use.
    close_piece();
    font_ = nullptr;
    if (operands_.empty() || !operands_.front().isName()) {
      error_ = "a Tf operator has no font name";
      return;
    }
    std::string name = operands_.front().getName();
    if (name.starts_with('/')) name.erase(0, 1);
    base::Result<const FontDecoder*> font = fonts_(name);
    if (!font) {
      error_ = font.error();
      return;
    }
    font_ = *font;
  }

  // qpdf bounds the nesting of arrays it parses, and so this recursion.
  void append_operand(QPDFObjectHandle operand) {
    if (operand.isString()) {
      append_string(operand);
    } else if (operand.isArray()) {
      // [(Hel) -20 (lo) -250 (world)] gives "Hello world " with a space at the end: -20 is too
      // small a gap, -250 counts as one, and the array itself adds the last space.
      for (QPDFObjectHandle item : operand.aitems()) append_operand(item);
      current_ += ' ';
    } else if (operand.isInteger() && operand.getIntValue() < kSpaceGap) {
      current_ += ' ';
    }
  }

  void append_string(QPDFObjectHandle string) { font_->append_text(string.getStringValue(), current_); }

  void end_line() {
    // Looks at the current piece only. Repeated line ends within a piece give one line feed, but
    // an empty piece gets its own even when text_ already ends with one.
    if (current_.empty() || current_.back() != '\n') current_ += '\n';
  }

  void close_piece() {
    text_ += current_;
    current_.clear();
  }

  // Held by reference, so the lookup must outlive the walker, and the decoders it returns must
  // stay alive until the walk ends.
  const FontLookup& fonts_;
  std::size_t page_number_;
  std::uint64_t max_operations_;
  std::uint64_t operators_ = 0;
  std::vector<QPDFObjectHandle> operands_;
  const FontDecoder* font_ = nullptr;
  std::string current_;
  std::string text_;
  std::optional<std::string> error_;
};

}  // namespace

base::Result<std::string> content_text(std::string content, const FontLookup& fonts, std::size_t page_number,
                                       std::uint64_t max_operations) {
  // The parser takes a stream object, so the content is wrapped in one owned by an empty in-memory
  // document, which has to live until parsing is done.
  QPDF scratch;
  scratch.emptyPDF();
  scratch.setSuppressWarnings(true);
  QPDFObjectHandle stream = scratch.newStream(std::move(content));
  TextWalker walker(fonts, page_number, max_operations);
  QPDFObjectHandle::parseContentStream(stream, &walker);
  return walker.finish();
}

}  // namespace qv::convert::richdoc
