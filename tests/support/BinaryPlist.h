// Binary property lists of arrays built object by object, for the shapes
// no encoder writes: deep nesting, cycles, objects shared level after level.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ulvo::test {

// A "bplist00" document whose object n is an array of the objects listed in
// children[n] (4-byte references); the top object is 0.
inline std::string binaryPlistOfArrays(const std::vector<std::vector<std::uint32_t>>& children) {
    const auto bigEndian = [](std::string& out, std::uint64_t value, int width) {
        for (int shift = (width - 1) * 8; shift >= 0; shift -= 8)
            out += static_cast<char>(value >> shift & 0xff);
    };
    std::string out = "bplist00";
    std::vector<std::uint64_t> offsets;
    for (const auto& refs : children) {
        offsets.push_back(out.size());
        if (refs.size() < 15) {
            out += static_cast<char>(0xa0 | refs.size());
        } else {
            out += static_cast<char>(0xaf);
            out += static_cast<char>(0x12);  // a 4-byte integer holds the count
            bigEndian(out, refs.size(), 4);
        }
        for (const std::uint32_t ref : refs)
            bigEndian(out, ref, 4);
    }
    const std::uint64_t table = out.size();
    for (const std::uint64_t offset : offsets)
        bigEndian(out, offset, 8);
    out += std::string(6, '\0');
    out += static_cast<char>(8);  // offset size
    out += static_cast<char>(4);  // reference size
    bigEndian(out, children.size(), 8);
    bigEndian(out, 0, 8);  // top object
    bigEndian(out, table, 8);
    return out;
}

// `levels` arrays, each holding the next `fanOut` times; the last is empty.
// With a fan-out of 1 it nests `levels` deep; with 2 a reader that copies
// shared objects builds 2^levels nodes.
inline std::string binaryPlistChain(std::uint32_t levels, std::uint32_t fanOut = 1) {
    std::vector<std::vector<std::uint32_t>> children(levels + 1);
    for (std::uint32_t level = 0; level < levels; ++level)
        children[level].assign(fanOut, level + 1);
    return binaryPlistOfArrays(children);
}

}  // namespace ulvo::test
