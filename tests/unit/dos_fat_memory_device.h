// A sector device over an image held in memory, for the image drive tests:
// it records every write and flush in order (for power-loss replays) and
// can fail the k-th read, write or flush (for I/O fault tests).
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "dos/dos.h"
#include "dos/disk/sector_device.h"

namespace fat_test {

// One device access as it reached the image: a write (at, bytes) or a flush.
struct device_event {
    bool flush = false;
    std::uint64_t at = 0;
    std::string bytes;
};

struct device_record {
    std::vector<device_event> events;
    std::vector<std::uint64_t> read_positions;  // where each read began
    long reads = 0, writes = 0, flushes = 0;
    // 1-based number of the access to fail; 0 = none.
    long fail_read = 0, fail_write = 0, fail_flush = 0;
};

class memory_device final : public dos::disk::sector_device {
public:
    memory_device(std::string image, device_record& record)
        : sector_device(image.size(), false), image_(std::move(image)), record_(record) {}
    const std::string& image() const { return image_; }

protected:
    dos::error read_at(std::uint64_t at, void* buffer, std::size_t size) override {
        if (++record_.reads == record_.fail_read) return dos::error::read_fault;
        record_.read_positions.push_back(at);
        std::memcpy(buffer, image_.data() + at, size);
        return dos::error::none;
    }
    dos::error write_at(std::uint64_t at, const void* buffer, std::size_t size) override {
        if (++record_.writes == record_.fail_write) return dos::error::write_fault;
        std::memcpy(image_.data() + at, buffer, size);
        record_.events.push_back({false, at, std::string(static_cast<const char*>(buffer), size)});
        return dos::error::none;
    }
    dos::error flush_device() override {
        if (++record_.flushes == record_.fail_flush) return dos::error::write_fault;
        record_.events.push_back({true, 0, {}});
        return dos::error::none;
    }

private:
    std::string image_;
    device_record& record_;
};

}  // namespace fat_test
