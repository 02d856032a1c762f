// Pieces of the object reader and writer that the library code shares.
// Not part of the public interface.
#pragma once

#include <cstdint>
#include <istream>
#include <memory>
#include <string>
#include <vector>

#include "objfile/Coff.h"

namespace objfile {

// Sections without stored bytes (uninitialised data) are held as zero-filled
// buffers whose sizes no file length bounds. They are bounded instead by the
// address spaces of the supported devices (program memory below 2 MiB, data
// memory far smaller): per object, and per library.
constexpr std::uint64_t MAX_ZERO_FILLED_OBJECT = 2u * 1024 * 1024;
constexpr std::uint64_t MAX_ZERO_FILLED_LIBRARY = 16u * 1024 * 1024;

// Coff::make on an open stream, drawing zero-filled sections from `budget`.
std::unique_ptr<Coff> readCoff(std::istream& file, std::uint64_t start, const std::string& name,
                               std::uint64_t& budget);

// What a listing of a library takes from a member, without its contents:
// the file header, the size Coff::size() gives for the member's model, and
// the external symbols it defines (in symbol-table order) with the string
// table that names them.
struct CoffSummary {
    filehdr header;
    std::uint32_t size = 0;
    std::vector<syment> extDefinitions;
    StringTable strings;
};

// Reads an object image with every check readCoff makes and the same
// reports, keeping only its summary; false after a reported error.
bool summarizeCoff(std::istream& file, std::uint64_t start, const std::string& name, std::uint64_t& budget,
                   CoffSummary& summary);

// True when the model's headers describe exactly the image Coff::write
// emits; otherwise reports why and answers false.
bool coffWritable(const Coff& coff);
// The same with the model's section parts found already.
bool coffWritable(const Coff& coff, const std::vector<Coff::ConstSectionParts>& parts);

}  // namespace objfile
