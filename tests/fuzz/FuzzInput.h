// Reads the fuzzer's bytes as a stream of small choices; past the end every
// read gives zero, so any input is a complete case.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class FuzzInput {
 public:
  FuzzInput(const uint8_t* data, size_t size) : data_(data), size_(size) {}

  uint8_t Byte() { return pos_ < size_ ? data_[pos_++] : 0; }
  uint32_t U32() {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v = v << 8 | Byte();
    return v;
  }
  int32_t I32() { return static_cast<int32_t>(U32()); }
  // A value in [lo, hi].
  int Range(int lo, int hi) {
    return lo + static_cast<int>(U32() % static_cast<uint32_t>(hi - lo + 1));
  }
  // Up to max bytes; a length byte first.
  std::string Bytes(size_t max) {
    size_t n = Byte() % (max + 1);
    std::string s;
    while (n-- > 0 && pos_ < size_) s.push_back(static_cast<char>(data_[pos_++]));
    return s;
  }
  std::string Rest() {
    std::string s(reinterpret_cast<const char*>(data_ + pos_), size_ - pos_);
    pos_ = size_;
    return s;
  }
  bool Done() const { return pos_ >= size_; }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};
