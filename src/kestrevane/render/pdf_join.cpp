#include "kestrevane/render/pdf_join.h"

#include <qpdf/Buffer.hh>
#include <qpdf/Pipeline.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageLabelDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>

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

// Pictures that several parts each hold, such as a logo in every page's header, kept
// once: each part's export stored its own copy.
class SharedPictures {
 public:
  void share_in(QPDFObjectHandle resources) {
    if (!resources.isDictionary()) return;
    if (resources.isIndirect() && !walked_.insert(resources.getObjGen()).second) return;
    QPDFObjectHandle xobjects = resources.getKey("/XObject");
    if (!xobjects.isDictionary()) return;
    for (const std::string& name : xobjects.getKeys()) {
      QPDFObjectHandle object = xobjects.getKey(name);
      if (!object.isStream()) continue;
      QPDFObjectHandle subtype = object.getDict().getKey("/Subtype");
      if (subtype.isNameAndEquals("/Form")) {
        if (walked_.insert(object.getObjGen()).second) share_in(object.getDict().getKey("/Resources"));
      } else if (subtype.isNameAndEquals("/Image")) {
        QPDFObjectHandle kept = kept_copy(object);
        if (kept.getObjGen() != object.getObjGen()) xobjects.replaceKey(name, kept);
      }
    }
  }

 private:
  // The object written out with every reference followed: a picture's colour space and
  // soft mask are objects of their own, one set per part. Pictures hold no cycles; the
  // depth bound only keeps a strange file finite.
  static void describe(QPDFObjectHandle object, std::string& out, int depth) {
    if (depth > 8) {
      out += object.unparse();
    } else if (object.isStream()) {
      QPDFObjectHandle dict = object.getDict().shallowCopy();
      dict.removeKey("/Length");
      describe(dict, out, depth + 1);
      const std::shared_ptr<Buffer> data = object.getRawStreamData();
      out += "stream" + std::to_string(data->getSize()) + ":";
      out.append(reinterpret_cast<const char*>(data->getBuffer()), data->getSize());
    } else if (object.isDictionary()) {
      out += "<<";
      for (const std::string& key : object.getKeys()) {
        out += key + " ";
        describe(object.getKey(key), out, depth + 1);
      }
      out += ">>";
    } else if (object.isArray()) {
      out += "[";
      for (QPDFObjectHandle item : object.aitems()) describe(item, out, depth + 1);
      out += "]";
    } else {
      out += object.unparseResolved() + " ";
    }
  }

  QPDFObjectHandle kept_copy(QPDFObjectHandle picture) {
    // Pages of one part share their pictures: each is described once.
    if (const auto done = resolved_.find(picture.getObjGen()); done != resolved_.end()) return done->second;
    QPDFObjectHandle kept = first_alike(picture);
    resolved_.emplace(picture.getObjGen(), kept);
    return kept;
  }

  QPDFObjectHandle first_alike(QPDFObjectHandle picture) {
    std::string key;
    describe(picture, key, 0);
    const std::size_t hash = std::hash<std::string>{}(key);
    const auto [begin, end] = seen_.equal_range(hash);
    for (auto it = begin; it != end; ++it) {
      std::string kept;
      describe(it->second, kept, 0);
      if (kept == key) return it->second;
    }
    seen_.emplace(hash, picture);
    return picture;
  }

  // By the hash of their identity; only ever looked up, so its order reaches no output.
  std::unordered_multimap<std::size_t, QPDFObjectHandle> seen_;
  std::map<QPDFObjGen, QPDFObjectHandle> resolved_;
  std::set<QPDFObjGen> walked_;
};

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
    SharedPictures pictures;
    for (QPDFPageObjectHelper& page : pages.getAllPages()) pictures.share_in(page.getAttribute("/Resources", false));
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
