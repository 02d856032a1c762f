/*
 * Fixed texts, built afresh as strings on each call. The version number is written out in each
 * banner and again in the stamp's arithmetic, so a new version means changing all of them
 * together.
 */
#include "objfile/Version.h"

std::string Version::linker() { return "KAVRIN 4.03, Linker"; }
// Gives 40300 for 4.03, so stamps compare in version order as plain integers.
std::uint32_t Version::linker_stamp() { return 4 * 10000 + 3 * 100; }
std::string Version::librarian() { return "DRESK 4.03, Librarian"; }
std::string Version::coff2cod_short() { return "QUORRA 4.03"; }
std::string Version::coff2cod() { return "QUORRA 4.03, COFF to COD File Converter"; }
std::string Version::coff2hex() { return "VINTAR 4.03, COFF to HEX File Converter"; }
std::string Version::coffdump() { return "FENNIC 4.03, COFF Dump Utility"; }
std::string Version::coddump() { return "DOLVAT 4.03, COD Dump Utility"; }
std::string Version::disasm() { return "QUIMMEL 4.03, COFF Disassembler"; }
std::string Version::notice() { return "Zelk 8-bit tool chain. Free to use; provided without warranty."; }
