// The sections of a linked executable with their bytes, read without the
// full model, for a converter that writes the program image: it needs the
// headers and the section contents, never the symbols, line records or
// relocations, whose places in the file are only checked.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "objfile/CoffRecords.h"
#include "objfile/LeanRead.h"

namespace objfile {

struct ImageSection {
    std::string_view name;
    scnhdr header;
    // The bytes the full reader's model holds for the section: `size` bytes
    // at `bytes`, or `size` zero bytes when `bytes` is null.
    const std::uint8_t* bytes = nullptr;
    std::uint32_t size = 0;
};

class LeanImage {
public:
    explicit LeanImage(const std::string& fileName) : cFile(fileName) {}

    // Reads the headers and finds every section's bytes; false when the file
    // holds anything Coff::makeSections would report or handle in an unusual
    // way (nothing is reported then: the caller reads it the full way).
    bool read();

    filehdr fileHeader;
    opthdr optHeader;
    std::vector<ImageSection> sections;  // in file order, names all different

private:
    InputFile cFile;
    // What the sections' names and bytes are kept in.
    std::string cNames;
    std::unique_ptr<std::uint8_t[]> cStrings, cContents;
};

}  // namespace objfile
