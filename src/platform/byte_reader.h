#pragma once
// A forward-only reader over a span of bytes. Every read is checked: a read past the end
// returns zeros (or copies nothing) and sets a sticky failure flag, so a decoder can read a
// whole packet and test once. Little-endian words.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

namespace platform {

class ByteReader {
 public:
  ByteReader() = default;
  explicit ByteReader(std::span<const uint8_t> data) : data_(data) {}

  size_t Tell() const { return pos_; }
  size_t Size() const { return data_.size(); }
  size_t Remaining() const { return data_.size() - pos_; }
  bool Failed() const { return failed_; }
  bool AtEnd() const { return pos_ >= data_.size(); }

  uint8_t U8() {
    if (pos_ >= data_.size()) return Fail();
    return data_[pos_++];
  }
  int8_t S8() { return static_cast<int8_t>(U8()); }
  uint16_t U16() {
    if (Remaining() < 2) return Fail();
    const uint16_t v = static_cast<uint16_t>(data_[pos_] | (data_[pos_ + 1] << 8));
    pos_ += 2;
    return v;
  }
  uint32_t U32() {
    if (Remaining() < 4) return Fail();
    const uint32_t v = uint32_t{data_[pos_]} | (uint32_t{data_[pos_ + 1]} << 8) |
                       (uint32_t{data_[pos_ + 2]} << 16) | (uint32_t{data_[pos_ + 3]} << 24);
    pos_ += 4;
    return v;
  }

  // The next n bytes as a span, or an empty span (and failure) when fewer remain.
  std::span<const uint8_t> Bytes(size_t n) {
    if (Remaining() < n) {
      Fail();
      return {};
    }
    auto out = data_.subspan(pos_, n);
    pos_ += n;
    return out;
  }

  // For a hot loop that has proved its sizes against Remaining() first (the unchecked way, to
  // be used only so): the bytes from here on, and a move past n of them.
  const uint8_t* Here() const { return data_.data() + pos_; }
  void Advance(size_t n) { pos_ += n; }

  // A reader over the next n bytes (cut to what remains); this reader moves past them.
  ByteReader Sub(size_t n) {
    if (Remaining() < n) {
      failed_ = true;
      n = Remaining();
    }
    ByteReader sub(data_.subspan(pos_, n));
    pos_ += n;
    return sub;
  }

  void Skip(size_t n) {
    if (Remaining() < n) {
      Fail();
      return;
    }
    pos_ += n;
  }

  // Moves to an absolute position, cut to the end.
  void SeekTo(size_t pos) {
    if (pos > data_.size()) {
      failed_ = true;
      pos = data_.size();
    }
    pos_ = pos;
  }

 private:
  uint8_t Fail() {
    failed_ = true;
    pos_ = data_.size();
    return 0;
  }

  std::span<const uint8_t> data_;
  size_t pos_ = 0;
  bool failed_ = false;
};

}  // namespace platform
