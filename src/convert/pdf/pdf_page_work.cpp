#include "convert/pdf/pdf_page_work.h"

#include <qpdf/Buffer.hh>
#include <qpdf/BufferInputSource.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjGen.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFTokenizer.hh>

#include <algorithm>
#include <charconv>
#include <exception>
#include <limits>
#include <map>
#include <set>
#include <utility>

#include "convert/common/message.h"
#include "convert/pdf/pdf_stream_data.h"
#include "convert/guards/security.h"

namespace qv::convert::pdf {
namespace {

constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
std::uint64_t add(std::uint64_t a, std::uint64_t b) { return b > kMax - a ? kMax : a + b; }

std::uint64_t multiply(std::uint64_t a, std::uint64_t b) {
  std::uint64_t product = 0;
  return __builtin_mul_overflow(a, b, &product) ? kMax : product;
}

// One content stream or form as drawn once, its forms included; nestings are counted
// from where it is drawn.
struct StreamWork {
  std::uint64_t operators = 0;
  std::uint64_t drawn_bytes = 0;
  std::uint32_t state_nesting = 0;
  std::uint32_t form_nesting = 0;
};

void add_drawn(StreamWork& to, const StreamWork& form, std::uint32_t states_open) {
  to.operators = add(to.operators, form.operators);
  to.drawn_bytes = add(to.drawn_bytes, form.drawn_bytes);
  // Drawing a form saves the graphics state around it.
  to.state_nesting = std::max(to.state_nesting, states_open + 1 + form.state_nesting);
  to.form_nesting = std::max(to.form_nesting, 1 + form.form_nesting);
}

class PageCounter;

// Walks one content stream token by token: the parser of the object reader builds an
// object for every operand and takes five times as long.
class OperatorCounter {
 public:
  OperatorCounter(PageCounter& page, QPDFObjectHandle resources, std::uint32_t level)
      : page_(page), resources_(std::move(resources)), level_(level) {}

  void run(std::string& content);

  StreamWork work;

 private:
  // Returns false to stop.
  bool operation(const std::string& op, const std::shared_ptr<InputSource>& input, QPDFTokenizer& tokenizer);
  void draw_xobject();
  void inline_image_key_or_value(const QPDFTokenizer::Token& token);

  PageCounter& page_;
  QPDFObjectHandle resources_;
  std::uint32_t level_;
  std::uint32_t states_open_ = 0;
  std::optional<std::string> last_name_;  // the operand just before an operator, when a name

  // Between BI and ID: the image's dictionary, key after value.
  bool in_image_dict_ = false;
  int image_dict_depth_ = 0;
  bool expect_key_ = true;
  std::string image_key_;
  std::uint64_t image_width_ = 0;
  std::uint64_t image_height_ = 0;
};

class PageCounter {
 public:
  explicit PageCounter(const PageWorkLimits& limits) : limits_(limits) {}

  // Forms shared by pages are read once for the document.
  PageWork count(QPDFPageObjectHelper& page) {
    work_ = {};
    used_once_ = {};
    QPDFObjectHandle resources = page.getAttribute("/Resources", false);
    QPDFObjectHandle dict = page.getObjectHandle();
    StreamWork total;
    if (std::optional<std::string> content = decode(dict.getKey("/Contents"))) {
      total = walk(std::move(*content), resources, 0);
    }
    count_resources(resources, 0);
    QPDFObjectHandle annots = dict.getKey("/Annots");
    if (annots.isArray()) {
      for (QPDFObjectHandle annot : annots.aitems()) {
        if (stopped(total)) break;
        count_appearances(annot, resources, total);
      }
    }
    work_.operators = add(total.operators, used_once_.operators);
    work_.drawn_bytes = add(total.drawn_bytes, used_once_.drawn_bytes);
    work_.state_nesting = std::max(total.state_nesting, used_once_.state_nesting);
    work_.form_nesting = std::max({work_.form_nesting, total.form_nesting, used_once_.form_nesting});
    return work_;
  }

  // A form drawn at `level` (the page's own content is level 0); none when it is not drawn.
  std::optional<StreamWork> form(QPDFObjectHandle stream, const QPDFObjectHandle& caller_resources,
                                 std::uint32_t level) {
    const QPDFObjGen id = stream.getObjGen();
    // The interpreter does not draw a form inside itself.
    if (drawing_.count(id) != 0) return std::nullopt;
    if (level > limits_.form_nesting) {
      // Deep enough to refuse; what lies below is not looked at.
      work_.form_nesting = level;
      return std::nullopt;
    }
    if (auto known = done_.find(id); known != done_.end()) return known->second;
    StreamWork work;
    if (std::optional<std::string> content = decode(stream)) {
      QPDFObjectHandle own = stream.getDict().getKey("/Resources");
      drawing_.insert(id);
      try {
        work = walk(std::move(*content), own.isDictionary() ? own : caller_resources, level);
        count_resources(own, level);
      } catch (...) {
        drawing_.erase(id);
        throw;
      }
      drawing_.erase(id);
    }
    done_.emplace(id, work);
    return work;
  }

  void saw_inline_image(std::uint64_t pixels) { work_.largest_inline_image = std::max(work_.largest_inline_image, pixels); }

  // Counting further cannot change the answer.
  bool stopped(const StreamWork& work) const {
    return work.operators > limits_.operators || used_once_.operators > limits_.operators ||
           work.drawn_bytes > limits_.drawn_bytes ||
           work.state_nesting > limits_.state_nesting || work.form_nesting > limits_.form_nesting ||
           work_.form_nesting > limits_.form_nesting || work_.content_bytes > limits_.content_bytes ||
           work_.largest_inline_image > guards::kMaxPdfImagePixels;
  }

 private:
  // A stream, or an array of them joined at token boundaries. Each stream's decoded size
  // is taken from the page's budget once, however often it is drawn.
  std::optional<std::string> decode(QPDFObjectHandle streams) {
    std::vector<QPDFObjectHandle> list;
    if (streams.isArray()) {
      for (QPDFObjectHandle item : streams.aitems()) {
        if (item.isStream()) list.push_back(item);
      }
    } else if (streams.isStream()) {
      list.push_back(streams);
    }
    if (list.empty()) return std::nullopt;
    std::string content;
    for (QPDFObjectHandle stream : list) {
      if (!content.empty()) content += '\n';
      std::uint64_t budget = limits_.content_bytes - std::min(work_.content_bytes, limits_.content_bytes);
      const std::uint64_t before = budget;
      StreamRead read = StreamRead::Undecodable;
      try {
        read = read_stream_data(stream, budget, content);
      } catch (const std::exception&) {
      }
      work_.content_bytes = add(work_.content_bytes, before - budget);
      if (read == StreamRead::OverBudget) {
        work_.content_bytes = limits_.content_bytes + 1;
        return std::nullopt;
      }
      // Undecodable data is drawn as far as it goes, which the part read here stands for.
    }
    return content;
  }

  StreamWork walk(std::string content, const QPDFObjectHandle& resources, std::uint32_t level) {
    OperatorCounter counter(*this, resources, level);
    try {
      counter.run(content);
    } catch (const std::exception&) {
      // What was read so far is what the interpreter would draw.
    }
    counter.work.drawn_bytes = add(counter.work.drawn_bytes, content.size());
    return counter.work;
  }

  // Streams the interpreter reads when the page uses them: tiling patterns and Type 3
  // glyphs, counted as if drawn once, and the data of mesh shadings, by its size. Each is
  // read once for the document; drawing them again is the draw budget's to count.
  void count_resources(QPDFObjectHandle resources, std::uint32_t level) {
    if (!resources.isDictionary()) return;
    if (resources.isIndirect() && !resources_seen_.insert(resources.getObjGen()).second) return;
    const auto each = [](QPDFObjectHandle dict, const auto& visit) {
      if (!dict.isDictionary()) return;
      for (auto& [name, value] : dict.ditems()) visit(value);
    };
    const auto draw_once = [&](QPDFObjectHandle stream, const QPDFObjectHandle& stream_resources) {
      if (!stream.isStream()) return;
      if (std::optional<StreamWork> drawn = form(stream, stream_resources, level + 1)) add_drawn(used_once_, *drawn, 0);
    };
    each(resources.getKey("/Pattern"), [&](QPDFObjectHandle pattern) {
      if (pattern.isStream()) {
        draw_once(pattern, resources);
      } else if (pattern.isDictionary()) {
        read_data(pattern.getKey("/Shading"));
      }
    });
    each(resources.getKey("/Shading"), [&](QPDFObjectHandle shading) { read_data(shading); });
    each(resources.getKey("/Font"), [&](QPDFObjectHandle font) {
      if (!font.isDictionary() || !font.getKey("/Subtype").isNameAndEquals("/Type3")) return;
      QPDFObjectHandle own = font.getKey("/Resources");
      each(font.getKey("/CharProcs"),
           [&](QPDFObjectHandle glyph) { draw_once(glyph, own.isDictionary() ? own : resources); });
    });
  }

  void read_data(QPDFObjectHandle stream) {
    if (!stream.isStream() || !read_.insert(stream.getObjGen()).second) return;
    decode(stream);  // only its size counts
  }

  void count_appearances(QPDFObjectHandle annot, const QPDFObjectHandle& resources, StreamWork& total) {
    if (!annot.isDictionary()) return;
    QPDFObjectHandle appearance = annot.getKey("/AP");
    if (!appearance.isDictionary()) return;
    QPDFObjectHandle normal = appearance.getKey("/N");
    auto draw = [&](QPDFObjectHandle stream) {
      if (std::optional<StreamWork> drawn = form(stream, resources, 1)) add_drawn(total, *drawn, 0);
    };
    if (normal.isStream()) {
      draw(normal);
    } else if (normal.isDictionary()) {
      for (auto& [state, stream] : normal.ditems()) {
        if (stream.isStream()) draw(stream);
      }
    }
  }

  const PageWorkLimits& limits_;
  PageWork work_;
  StreamWork used_once_;  // patterns and glyphs of the page's resources
  std::map<QPDFObjGen, StreamWork> done_;
  std::set<QPDFObjGen> drawing_;
  std::set<QPDFObjGen> resources_seen_;
  std::set<QPDFObjGen> read_;
};

void OperatorCounter::run(std::string& content) {
  // The buffer only borrows the content, which outlives the walk.
  Buffer buffer(reinterpret_cast<unsigned char*>(content.data()), content.size());
  auto input = std::make_shared<BufferInputSource>("content", &buffer);
  QPDFTokenizer tokenizer;
  tokenizer.allowEOF();
  for (;;) {
    const QPDFTokenizer::Token token = tokenizer.readToken(input, "content", true);
    const QPDFTokenizer::token_type_e type = token.getType();
    if (type == QPDFTokenizer::tt_eof) return;
    if (in_image_dict_ && type != QPDFTokenizer::tt_word) {
      inline_image_key_or_value(token);
      continue;
    }
    if (type == QPDFTokenizer::tt_word) {
      if (!operation(token.getValue(), input, tokenizer)) return;
      last_name_.reset();
    } else if (type == QPDFTokenizer::tt_name) {
      last_name_ = token.getValue();
    } else {
      last_name_.reset();
    }
  }
}

bool OperatorCounter::operation(const std::string& op, const std::shared_ptr<InputSource>& input,
                                QPDFTokenizer& tokenizer) {
  work.operators = add(work.operators, 1);
  if (op == "q") {
    ++states_open_;
    work.state_nesting = std::max(work.state_nesting, states_open_);
  } else if (op == "Q") {
    if (states_open_ > 0) --states_open_;
  } else if (op == "Do") {
    draw_xobject();
  } else if (op == "BI") {
    in_image_dict_ = true;
    image_dict_depth_ = 0;
    expect_key_ = true;
    image_width_ = image_height_ = 0;
  } else if (op == "ID") {
    in_image_dict_ = false;
    page_.saw_inline_image(multiply(image_width_, image_height_));
    // The data starts after the one white-space byte that ended ID and runs to EI.
    char skipped = 0;
    input->read(&skipped, 1);
    tokenizer.expectInlineImage(input);
    if (tokenizer.readToken(input, "content", true).getType() == QPDFTokenizer::tt_bad) return false;
  }
  return !page_.stopped(work);
}

void OperatorCounter::draw_xobject() {
  if (!last_name_ || !resources_.isDictionary()) return;
  QPDFObjectHandle xobjects = resources_.getKey("/XObject");
  if (!xobjects.isDictionary()) return;
  QPDFObjectHandle xobject = xobjects.getKey(*last_name_);
  if (!xobject.isStream() || !xobject.getDict().getKey("/Subtype").isNameAndEquals("/Form")) return;
  if (std::optional<StreamWork> drawn = page_.form(xobject, resources_, level_ + 1)) {
    add_drawn(work, *drawn, states_open_);
  }
}

void OperatorCounter::inline_image_key_or_value(const QPDFTokenizer::Token& token) {
  const QPDFTokenizer::token_type_e type = token.getType();
  if (type == QPDFTokenizer::tt_array_open || type == QPDFTokenizer::tt_dict_open) {
    ++image_dict_depth_;
    return;
  }
  if (type == QPDFTokenizer::tt_array_close || type == QPDFTokenizer::tt_dict_close) {
    if (image_dict_depth_ > 0) --image_dict_depth_;
    if (image_dict_depth_ == 0) expect_key_ = true;  // a whole array or dictionary was the value
    return;
  }
  if (image_dict_depth_ > 0) return;
  if (expect_key_) {
    image_key_ = type == QPDFTokenizer::tt_name ? token.getValue() : std::string();
    expect_key_ = false;
    return;
  }
  expect_key_ = true;
  if (type != QPDFTokenizer::tt_integer) return;
  long long value = 0;
  const std::string& text = token.getValue();
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || value <= 0) return;
  const auto n = static_cast<std::uint64_t>(value);
  if (image_key_ == "/W" || image_key_ == "/Width") image_width_ = n;
  if (image_key_ == "/H" || image_key_ == "/Height") image_height_ = n;
}

std::optional<std::string> refusal(const PageWork& work, const PageWorkLimits& limits, std::uint64_t page) {
  if (work.largest_inline_image > guards::kMaxPdfImagePixels) {
    return message("This PDF contains an image of {} megapixels, exceeding the safety limit of {} megapixels.",
                   work.largest_inline_image / 1'000'000, guards::kMaxPdfImagePixels / 1'000'000);
  }
  if (work.form_nesting > limits.form_nesting) {
    return message("Page {} of this PDF draws forms inside forms more than {} levels deep, exceeding the safety limit.",
                   page, limits.form_nesting);
  }
  if (work.state_nesting > limits.state_nesting) {
    return message("Page {} of this PDF nests graphics states more than {} levels deep, exceeding the safety limit.",
                   page, limits.state_nesting);
  }
  if (work.content_bytes > limits.content_bytes) {
    return message("Page {} of this PDF has more than {} MB of content, exceeding the safety limit.", page,
                   limits.content_bytes >> 20);
  }
  if (work.drawn_bytes > limits.drawn_bytes) {
    return message("Page {} of this PDF draws more than {} MB of content, exceeding the safety limit.", page,
                   limits.drawn_bytes >> 20);
  }
  if (work.operators > limits.operators) {
    return message("Page {} of this PDF has more than {} drawing operations, exceeding the safety limit.", page,
                   limits.operators);
  }
  return std::nullopt;
}

// Calls `visit` with each page's work in page order until it returns false; false when
// the reader can't load the file.
template <class Visit>
bool for_each_page(std::span<const std::uint8_t> pdf, const PageWorkLimits& limits, Visit&& visit) {
  QPDF document;
  document.setSuppressWarnings(true);
  std::vector<QPDFPageObjectHelper> pages;
  try {
    document.processMemoryFile("input.pdf", reinterpret_cast<const char*>(pdf.data()), pdf.size());
    pages = QPDFPageDocumentHelper(document).getAllPages();
  } catch (const std::exception&) {
    return false;
  }
  PageCounter counter(limits);
  for (QPDFPageObjectHelper& page : pages) {
    PageWork work;
    try {
      work = counter.count(page);
    } catch (const std::exception&) {
      work = {};  // a page the reader can't walk is the interpreter's to report
    }
    if (!visit(work)) break;
  }
  return true;
}

}  // namespace

std::optional<std::vector<PageWork>> measure_pdf_pages(std::span<const std::uint8_t> pdf,
                                                       const PageWorkLimits& limits) {
  std::vector<PageWork> out;
  if (!for_each_page(pdf, limits, [&](const PageWork& work) {
        out.push_back(work);
        return true;
      })) {
    return std::nullopt;
  }
  return out;
}

base::Result<void> check_pdf_page_work(std::span<const std::uint8_t> pdf, const PageWorkLimits& limits) {
  std::optional<std::string> refused;
  std::uint64_t page = 0;
  for_each_page(pdf, limits, [&](const PageWork& work) {
    refused = refusal(work, limits, ++page);
    return !refused;
  });
  if (refused) return base::fail(std::move(*refused));
  return base::ok();
}

std::string page_work_exceeded(std::uint64_t page) {
  return message("Page {} of this PDF takes more work to draw than the safety limit allows.", page);
}

std::uint64_t pattern_tiles(int x0, int y0, int x1, int y1) {
  if (x1 <= x0 || y1 <= y0) return 0;
  const auto columns = static_cast<std::uint64_t>(static_cast<std::int64_t>(x1) - x0);
  const auto rows = static_cast<std::uint64_t>(static_cast<std::int64_t>(y1) - y0);
  return multiply(columns, rows);
}

}  // namespace qv::convert::pdf
