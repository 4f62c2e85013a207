// Builds metafile bytes record by record.
#pragma once

#include <bit>
#include <cstdint>
#include <initializer_list>
#include <vector>

namespace kestrevane::metafile::testing {

// A growing byte buffer in little-endian order, as metafiles store numbers. The append methods
// return the object itself, so that a payload can be written as one chain.
class Bytes {
 public:
  // Keeps only the low 16 bits, which lets u32 pass its upper half after a shift.
  Bytes& u16(std::uint32_t v) {
    data_.push_back(static_cast<std::uint8_t>(v));
    data_.push_back(static_cast<std::uint8_t>(v >> 8));
    return *this;
  }
  Bytes& u32(std::uint32_t v) { return u16(v & 0xFFFF).u16(v >> 16); }
  // Negative values go in as two's complement: -2 is stored as 0xFFFE.
  Bytes& i16(int v) { return u16(static_cast<std::uint16_t>(v)); }
  Bytes& i32(int v) { return u32(static_cast<std::uint32_t>(v)); }
  // Stores the float's bit pattern, not a rounded number.
  Bytes& f32(float v) { return u32(std::bit_cast<std::uint32_t>(v)); }
  Bytes& bytes(std::initializer_list<std::uint8_t> values) {
    data_.insert(data_.end(), values);
    return *this;
  }
  const std::vector<std::uint8_t>& data() const { return data_; }
  std::size_t size() const { return data_.size(); }

 private:
  std::vector<std::uint8_t> data_;
};

// An EMF: records of type, size and payload.
class Emf {
 public:
  // A short header with 16 zero bytes of payload, which gives no reference device.
  Emf() { record(1, Bytes().u32(0).u32(0).u32(0).u32(0)); }
  // With the header's reference device: its size in pixels and in millimetres.
  Emf(int pixels_x, int pixels_y, int mm_x, int mm_y) {
    Bytes header;
    // Sixteen zero fields are 64 bytes; with the record's own 8, the device sizes start at byte
    // 72.
    for (int i = 0; i < 16; ++i) header.u32(0);
    record(1, header.i32(pixels_x).i32(pixels_y).i32(mm_x).i32(mm_y));
  }
  Emf& record(std::uint32_t type, const Bytes& payload) {
    // The size counts the 8 bytes of type and size. The payload is taken as it is, so padding is
    // up to the caller.
    out_.u32(type).u32(static_cast<std::uint32_t>(8 + payload.size()));
    for (const auto b : payload.data()) out_.bytes({b});
    return *this;
  }
  Emf& brush(std::uint32_t index, std::uint32_t colorref, std::uint32_t style = 0) {
    return record(39, Bytes().u32(index).u32(style).u32(colorref).u32(0));
  }
  Emf& pen(std::uint32_t index, std::uint32_t style, std::uint32_t width, std::uint32_t colorref) {
    // The four zeros after the index are offsets and sizes for a pattern bitmap, which this pen
    // does not have.
    return record(95, Bytes().u32(index).u32(0).u32(0).u32(0).u32(0).u32(style).u32(width).u32(0)
                          .u32(colorref).u32(0).u32(0));
  }
  Emf& select(std::uint32_t index) { return record(37, Bytes().u32(index)); }
  Emf& poly(std::uint32_t type, std::initializer_list<std::pair<int, int>> points) {
    Bytes payload;
    // The bounds are left at zero, then come the count and the points in 16 bits each, so the type
    // must be one that uses this short form.
    payload.u32(0).u32(0).u32(0).u32(0).u32(static_cast<std::uint32_t>(points.size()));
    for (const auto& [x, y] : points) payload.i16(x).i16(y);
    return record(type, payload);
  }
  Emf& eof() { return record(14, Bytes().u32(0).u32(0).u32(0)); }
  const std::vector<std::uint8_t>& data() const { return out_.data(); }

 private:
  Bytes out_;
};

// A placeable WMF with the given bounding box; records follow the 40 header bytes.
class Wmf {
 public:
  Wmf(int left, int top, int right, int bottom, std::uint32_t key = 0x9AC6CDD7,
      std::uint16_t header_size = 9) {
    out_.u32(key).u16(0).i16(left).i16(top).i16(right).i16(bottom).u16(1440).u32(0).u16(0);
    out_.u16(1).u16(header_size).u16(0x0300).u32(0).u16(0).u32(0).u16(0);
  }
  Wmf& record(std::uint16_t function, const Bytes& params) {
    // Sizes count 16-bit words: 2 for the size, 1 for the function and then the parameters, which
    // must have an even number of bytes.
    out_.u32(static_cast<std::uint32_t>(3 + params.size() / 2)).u16(function);
    for (const auto b : params.data()) out_.bytes({b});
    return *this;
  }
  // Unlike in an EMF, the record names no index: a new object takes the lowest free slot, so the
  // order of creation decides what select must name.
  Wmf& brush(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint16_t style = 0) {
    return record(0x02FC, Bytes().u16(style).bytes({r, g, b, 0}).u16(0));
  }
  Wmf& pen(std::uint16_t style, int width, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    // The width is stored as a point, whose second coordinate is unused.
    return record(0x02FA, Bytes().u16(style).i16(width).i16(0).bytes({r, g, b, 0}));
  }
  Wmf& select(std::uint16_t index) { return record(0x012D, Bytes().u16(index)); }
  Wmf& remove(std::uint16_t index) { return record(0x01F0, Bytes().u16(index)); }
  Wmf& polygon(std::initializer_list<std::pair<int, int>> points) {
    Bytes params;
    params.u16(static_cast<std::uint16_t>(points.size()));
    for (const auto& [x, y] : points) params.i16(x).i16(y);
    return record(0x0324, params);
  }
  // A StretchDIB of a 2 x 1 bitmap, one red and one blue pixel (24 bits, rows padded to 4
  // bytes), to the destination box; `usage` 1 says its colours are palette indices.
  Wmf& stretch_dib(int x, int y, int width, int height, std::uint16_t usage = 0, std::uint16_t bit_count = 24) {
    Bytes params;
    // WMF parameters run from last to first, so heights come before widths and y before x.
    params.u32(0x00CC0020).u16(usage).i16(1).i16(2).i16(0).i16(0).i16(height).i16(width).i16(y).i16(x);
    params.u32(40).i32(2).i32(1).u16(1).u16(bit_count).u32(0).u32(8).u32(0).u32(0).u32(0).u32(0);
    // One bit a pixel needs a palette ahead of the row, here black and white; 0x80 makes the left
    // pixel entry 1 and the right one entry 0.
    if (bit_count == 1) params.bytes({0, 0, 0, 0, 255, 255, 255, 0, 0x80, 0, 0, 0});
    else params.bytes({0, 0, 255, 255, 0, 0, 0, 0});
    return record(0x0F43, params);
  }
  Wmf& eof() { return record(0x0000, Bytes()); }
  const std::vector<std::uint8_t>& data() const { return out_.data(); }

 private:
  Bytes out_;
};

}  // namespace kestrevane::metafile::testing
