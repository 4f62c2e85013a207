#pragma once

#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

namespace kestrevane::model {

// A list kept on the heap: reads and writes like the std::vector<T> calls below, but
// costs one pointer while empty. For the lists most records never fill, so that a
// sheet's millions of cell paragraphs do not each carry an empty vector. A copy is a
// deep copy.
template <typename T>
class HeapVector {
 public:
  HeapVector() = default;
  HeapVector(std::vector<T> items)  // NOLINT: a vector goes straight into the field
      : items_(items.empty() ? nullptr : std::make_unique<std::vector<T>>(std::move(items))) {}
  HeapVector(const HeapVector& other)
      : items_(other.items_ ? std::make_unique<std::vector<T>>(*other.items_) : nullptr) {}
  HeapVector(HeapVector&&) noexcept = default;
  HeapVector& operator=(const HeapVector& other) {
    if (this != &other) items_ = other.items_ ? std::make_unique<std::vector<T>>(*other.items_) : nullptr;
    return *this;
  }
  HeapVector& operator=(HeapVector&&) noexcept = default;
  ~HeapVector() = default;

  bool empty() const { return !items_ || items_->empty(); }
  std::size_t size() const { return items_ ? items_->size() : 0; }
  const T& front() const { return items_->front(); }
  const T& back() const { return items_->back(); }
  const T& operator[](std::size_t i) const { return (*items_)[i]; }
  T& operator[](std::size_t i) { return (*items_)[i]; }
  const T* begin() const { return items_ ? items_->data() : nullptr; }
  const T* end() const { return items_ ? items_->data() + items_->size() : nullptr; }
  void push_back(T item) {
    if (!items_) items_ = std::make_unique<std::vector<T>>();
    items_->push_back(std::move(item));
  }
  void clear() { items_.reset(); }

  friend bool operator==(const HeapVector& a, const HeapVector& b) {
    if (a.empty() || b.empty()) return a.empty() && b.empty();
    return *a.items_ == *b.items_;
  }
  friend bool operator==(const HeapVector& a, const std::vector<T>& b) {
    return a.empty() ? b.empty() : *a.items_ == b;
  }

 private:
  std::unique_ptr<std::vector<T>> items_;
};

}  // namespace kestrevane::model
