// The current source position that every diagnostic names. The scanner owns
// and updates it; the translation layer sets it from each tree node it reads.
#pragma once

#include <cstdio>
#include <string>

// The file name as the scanner holds it (the driver's source name first,
// then each "#line" name).
extern std::string yyfilename;
// The current line.
extern int yylineno;
// The scanner's input, the preprocessed file that the driver opens; the
// scanner defines it.
extern FILE* yyin;
