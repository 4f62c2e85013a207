#include "kestrevane/render/pdf_join.h"

#include <qpdf/Pipeline.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageLabelDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <exception>
#include <memory>
#include <string>

namespace kestrevane::render {
namespace {

class AppendTo final : public Pipeline {
 public:
  explicit AppendTo(std::vector<std::uint8_t>& out) : Pipeline("joined PDF", nullptr), out_(out) {}
  void write(unsigned char const* data, size_t len) override { out_.insert(out_.end(), data, data + len); }
  void finish() override {}

 private:
  std::vector<std::uint8_t>& out_;
};

std::unique_ptr<QPDF> open_part(const std::vector<std::uint8_t>& bytes, std::size_t index) {
  auto pdf = std::make_unique<QPDF>();
  pdf->setSuppressWarnings(true);
  const std::string name = "part " + std::to_string(index + 1);
  pdf->processMemoryFile(name.c_str(), reinterpret_cast<const char*>(bytes.data()), bytes.size());
  return pdf;
}

// Labels for the joined pages, or none when no part labels its pages.
std::vector<QPDFObjectHandle> joined_labels(const std::vector<std::unique_ptr<QPDF>>& parts) {
  bool any = false;
  for (const auto& part : parts) any = any || QPDFPageLabelDocumentHelper(*part).hasPageLabels();
  std::vector<QPDFObjectHandle> labels;
  if (!any) return labels;
  long long first = 0;
  for (const auto& part : parts) {
    const auto pages = static_cast<long long>(QPDFPageDocumentHelper(*part).getAllPages().size());
    if (pages == 0) continue;
    QPDFPageLabelDocumentHelper(*part).getLabelsForPageRange(0, pages - 1, first, labels);
    first += pages;
  }
  return labels;
}

std::vector<std::uint8_t> written(QPDF& pdf, std::size_t expected_size) {
  std::vector<std::uint8_t> out;
  out.reserve(expected_size);
  AppendTo sink(out);
  QPDFWriter writer(pdf);
  writer.setOutputPipeline(&sink);
  writer.setDecodeLevel(qpdf_dl_none);
  writer.setCompressStreams(false);
  writer.setObjectStreamMode(qpdf_o_disable);
  writer.setDeterministicID(true);
  writer.write();
  return out;
}

}  // namespace

qv::base::Result<std::vector<std::uint8_t>> join_pdf_parts(std::span<const std::vector<std::uint8_t>> parts) {
  if (parts.empty()) return qv::base::fail("PDF export failed: no pages to join");
  if (parts.size() == 1) return parts.front();
  try {
    // Every part stays open until the write: the joined pages read their streams from it.
    std::vector<std::unique_ptr<QPDF>> opened;
    opened.reserve(parts.size());
    std::size_t size = 0;
    for (std::size_t k = 0; k < parts.size(); ++k) {
      opened.push_back(open_part(parts[k], k));
      size += parts[k].size();
    }
    // Read before the first part gains the others' pages.
    const std::vector<QPDFObjectHandle> labels = joined_labels(opened);
    QPDF& first = *opened.front();
    QPDFPageDocumentHelper pages(first);
    for (std::size_t k = 1; k < opened.size(); ++k) {
      for (QPDFPageObjectHelper& page : QPDFPageDocumentHelper(*opened[k]).getAllPages()) pages.addPage(page, false);
    }
    if (!labels.empty()) {
      QPDFObjectHandle tree = QPDFObjectHandle::newDictionary();
      tree.replaceKey("/Nums", QPDFObjectHandle::newArray(labels));
      first.getRoot().replaceKey("/PageLabels", first.makeIndirectObject(tree));
    }
    return written(first, size);
  } catch (const std::exception& e) {
    return qv::base::fail(std::string("PDF export failed: the parts could not be joined: ") + e.what());
  }
}

}  // namespace kestrevane::render
