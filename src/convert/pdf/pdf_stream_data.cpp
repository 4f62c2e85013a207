/*
 * Decodes a stream through qpdf into a string, taking each chunk from a budget that callers can
 * share between streams. The sink does the counting, read_stream_data sorts the outcome into three
 * cases, and append_stream_data words the failures.
 */
#include "convert/pdf/pdf_stream_data.h"

#include <qpdf/Pipeline.hh>

#include <stdexcept>

#include "convert/common/message.h"

namespace qv::convert::pdf {
namespace {

struct OverBudget : std::runtime_error {
  OverBudget() : std::runtime_error("over budget") {}
};

// Collects the decoded bytes; throwing stops the decompression at once. The reader may
// catch that and report a failed decoding, so the sink remembers why it threw.
class BudgetSink final : public Pipeline {
 public:
  BudgetSink(std::uint64_t& budget, std::string& out) : Pipeline("budget", nullptr), budget_(budget), out_(out) {}

  void write(unsigned char const* data, std::size_t len) override {
    // Tested before storing: with 10 bytes left, a chunk of 12 adds nothing and leaves the 10.
    if (len > budget_) {
      over_ = true;
      throw OverBudget();
    }
    budget_ -= len;
    out_.append(reinterpret_cast<const char*>(data), len);
  }
  void finish() override {}
  bool over() const { return over_; }

 private:
  bool over_ = false;
  std::uint64_t& budget_;
  std::string& out_;
};

}  // namespace

StreamRead read_stream_data(QPDFObjectHandle stream, std::uint64_t& budget, std::string& out) {
  BudgetSink sink(budget, out);
  bool decoded = false;
  try {
    // The 0 asks for no re-encoding of the decoded data.
    decoded = stream.pipeStreamData(&sink, 0, qpdf_dl_specialized, true, false);
  } catch (const OverBudget&) {
    decoded = false;
  }
  if (sink.over()) return StreamRead::OverBudget;
  // A stream that fails partway can leave its first chunks in `out`, already taken from the
  // budget.
  return decoded ? StreamRead::Decoded : StreamRead::Undecodable;
}

base::Result<void> append_stream_data(QPDFObjectHandle stream, std::uint64_t& budget, std::string& out,
                                      const std::string& what, std::uint64_t cap) {
  switch (read_stream_data(stream, budget, out)) {
    case StreamRead::Decoded:
      return base::ok();
    case StreamRead::OverBudget:
      // Shifting by 20 turns bytes into MB: 33,554,432 gives 32.
      return base::fail(message("{} decodes to more than {} MB, exceeding the safety limit", what, cap >> 20));
    case StreamRead::Undecodable:
      break;
  }
  return base::fail(message("{} cannot be decoded", what));
}

}  // namespace qv::convert::pdf
