// The hex writers: read the program image back from the closed debug file
// and write it in the chosen form (HexFormat).
#pragma once

namespace harlune {

// true when written (or HexFormat is 0); false when a file cannot be opened.
bool WriteHexFiles();

}  // namespace harlune
