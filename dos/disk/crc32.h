// CRC-32 as used by GPT partition tables (the IEEE 802.3 polynomial,
// reflected, initial value and final XOR all ones; the same as zlib's crc32).
#pragma once

#include <cstddef>
#include <cstdint>

namespace dos {

std::uint32_t crc32(const std::uint8_t* data, std::size_t size);

}  // namespace dos
