#pragma once
// SHA-256, for the display-memory digests of the state dump and for tests.
#include <array>
#include <cstdint>
#include <span>
#include <string>

namespace platform {

class Sha256 {
 public:
  Sha256();
  void Update(std::span<const uint8_t> data);
  std::array<uint8_t, 32> Finish();

 private:
  void Block(const uint8_t* block);

  std::array<uint32_t, 8> h_;
  std::array<uint8_t, 64> buffer_{};
  size_t buffered_ = 0;
  uint64_t total_bytes_ = 0;
};

// Lower-case hex of a digest.
std::string DigestHex(std::span<const uint8_t> digest);
std::string Sha256Hex(std::span<const uint8_t> data);

}  // namespace platform
