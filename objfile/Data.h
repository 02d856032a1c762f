// An owned byte buffer: the raw data of one section.
#pragma once

#include <cstdint>
#include <memory>
#include <ostream>

class Data {
public:
    Data() = default;
    // n zero bytes.
    explicit Data(std::uint32_t n);
    // A copy of the n bytes at p.
    Data(std::uint32_t n, const void* p);

    Data(const Data& other);
    Data(Data&& other) noexcept;
    Data& operator=(const Data& other);
    Data& operator=(Data&& other) noexcept;
    ~Data() = default;

    // The first byte, or nullptr for an empty buffer.
    std::uint8_t* bytes() { return cBytes.get(); }
    const std::uint8_t* bytes() const { return cBytes.get(); }
    std::uint32_t size() const { return cSize; }

    // Appends a copy of the other buffer's bytes.
    void append(const Data& other);

    // Hex dump: 32 bytes a line in groups of four.
    void print(std::ostream& out) const;

private:
    std::uint32_t cSize = 0;
    std::unique_ptr<std::uint8_t[]> cBytes;
};
