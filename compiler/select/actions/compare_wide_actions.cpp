// Code of the 24- and 32-bit compares: ordered compares (less-than and
// greater-than, signed and unsigned), equality and tests against zero.
// Like the 16-bit family each rule leaves its answer in one flag for a
// consumer of the branch classes.
//
// An ordered compare is one subtraction M - S through the borrow chain:
// M = L, S = R for less-than and the reverse for greater-than, so C ends
// clear exactly when the compare holds. A signed compare first loads C with
// S's sign and leaves on N when the signs differ. Compares of two memory
// operands, and of the 32-bit ones with an integer constant, go through the
// back end's multi-byte builders; the other operand pairs (a library
// argument, W, a general constant, program memory against a stack slot)
// have sequences of their own, built here for three or four bytes.
#include <string>

#include "actions.h"
#include "compare_code.h"
#include "compiler/back/gen18seq.h"

namespace sel::act {
namespace {

// How a row builds its code. A: o18CompareLong of two operands. B1, B2,
// C1, C2: a 24-bit operand X against an integer constant c (X - c, c - X),
// unsigned and signed. D1 to D4: a stack slot against a library argument
// (X - arg and arg - X unsigned, then signed). E1 to E4: a stack slot
// against a general constant g, in the same four forms. F1 to F6: a stack
// slot against W (X - W and W - X unsigned; signed with W zero-extended;
// signed with W sign-extended), F3a, F3b and F5b three 32-bit variants.
// G1, G2: signed, a stack slot against program memory. I1, I2: a 32-bit
// operand against an integer constant through the builders (X - K, K - X).
// Eq, EqConst: equality through the builders. Code: the row's own text.
enum class Form {
    // The operator's name, not the row, tells which operand is the minuend, so one form serves
    // less-than and greater-than, signed and unsigned.
    A,
    // The same form serves both operators by swapping letters: rule 1991 (less-than) has X = L and
    // c = R, while rule 2058 (greater-than) has X = R and c = L. Both compute X - c, and a borrow
    // means the compare holds.
    B1,
    B2,
    C1,
    C2,
    D1,
    D2,
    D3,
    D4,
    // E1 to E4 must stay next to each other in this order, because compareWide picks out the forms
    // that refuse a float constant with a range test from E1 to E4.
    E1,
    E2,
    E3,
    E4,
    F1,
    F2,
    F3,
    F4,
    F5,
    F6,
    // The variants differ in how they find a sign. F3a and F3b test bit 7 of the slot's top byte
    // directly, where F3 loads that byte and branches on N. F5b takes W's sign from the extension
    // byte in PRODL+1, where F5 takes it from PRODL.
    F3a,
    F3b,
    F5b,
    G1,
    G2,
    I1,
    I2,
    Eq,
    EqConst,
    Code
};

// One rule's recipe: the order of the kids' code, the form that builds the compare, and the
// letters or text which that form needs.
struct RowWide {
    int rule;
    Join join;
    Form form;
    // A blank x belongs to rows whose form takes no operand letter (A and Code). A blank y means
    // that the form either has no constant or takes it from the kid opposite X, which compareWide
    // works out itself.
    char x = ' ', y = ' ';  // the form's operand letters (X, then c or g)
    // Set for Form::Code rows and null for the others. Branch distances in it count items from the
    // branch itself, so +1 is the next item. In rule 2149 "BNZ +3" passes over the MOVF and the
    // IORWF and lands behind the last item, with Z still clear from the XORWF.
    const char* code = nullptr;
};

// rowOf finds a row by position, so the rows must stay in rule order without gaps, apart from the
// jump from 2154 to 2165. In the equality texts that push through FSR1, each exit also has to
// leave FSR1 on the argument's first byte. In rule 2139 the first BNZ therefore lands on the
// closing SUBFSR, and the second, one POSTDEC1 later, lands behind it.
constexpr RowWide kRows[] = {
    {1979, Join::LR, Form::A},
    {1980, Join::LR, Form::A},
    {1981, Join::LR, Form::A},
    {1982, Join::LR, Form::A},
    {1983, Join::RL, Form::A},
    {1984, Join::LR, Form::A},
    {1985, Join::RL, Form::A},
    {1986, Join::LR, Form::A},
    {1987, Join::RL, Form::A},
    {1988, Join::LR, Form::A},
    {1989, Join::RL, Form::A},
    {1990, Join::LR, Form::A},
    {1991, Join::RL, Form::B1, 'L', 'R'},
    {1992, Join::RL, Form::B1, 'L', 'R'},
    {1993, Join::RL, Form::B1, 'L', 'R'},
    {1994, Join::RL, Form::B1, 'L', 'R'},
    {1995, Join::LR, Form::B2, 'R', 'L'},
    {1996, Join::LR, Form::B2, 'R', 'L'},
    {1997, Join::LR, Form::B2, 'R', 'L'},
    {1998, Join::LR, Form::B2, 'R', 'L'},
    {1999, Join::LR, Form::A},
    {2000, Join::LR, Form::A},
    {2001, Join::LR, Form::A},
    {2002, Join::LR, Form::A},
    {2003, Join::LR, Form::A},
    {2004, Join::LR, Form::D1, 'L', ' '},
    {2005, Join::RL, Form::D2, 'R', ' '},
    {2006, Join::LR, Form::A},
    {2007, Join::RL, Form::A},
    {2008, Join::LR, Form::A},
    {2009, Join::RL, Form::A},
    {2010, Join::RL, Form::E1, 'L', 'R'},
    {2011, Join::LR, Form::E2, 'R', 'L'},
    {2012, Join::LR, Form::F1, 'L', ' '},
    {2013, Join::RL, Form::F2, 'R', ' '},
    {2014, Join::L, Form::Code, ' ', ' ', "BCF STATUS,C"},
    {2015, Join::L, Form::Code, ' ', ' ', "MOVF [L.0],W; IORWF [L.1],W; IORWF [L.2],W"},
    {2016, Join::LR, Form::A},
    {2017, Join::LR, Form::A},
    {2018, Join::LR, Form::A},
    {2019, Join::LR, Form::A},
    {2020, Join::RL, Form::A},
    {2021, Join::RL, Form::A},
    {2022, Join::RL, Form::C1, 'L', 'R'},
    {2023, Join::RL, Form::C1, 'L', 'R'},
    {2024, Join::RL, Form::C1, 'L', 'R'},
    {2025, Join::LR, Form::C2, 'R', 'L'},
    {2026, Join::LR, Form::C2, 'R', 'L'},
    {2027, Join::L, Form::Code, ' ', ' ', "BANKSEL L; MOVLW 0x80; ANDWF L.2,W"},
    {2028, Join::LR, Form::A},
    {2029, Join::LR, Form::D3, 'L', ' '},
    {2030, Join::RL, Form::D4, 'R', ' '},
    {2031, Join::LR, Form::G1, 'L', ' '},
    {2032, Join::RL, Form::G2, 'R', ' '},
    {2033, Join::LR, Form::A},
    {2034, Join::RL, Form::A},
    {2035, Join::LR, Form::A},
    {2036, Join::LR, Form::A},
    {2037, Join::LR, Form::A},
    {2038, Join::LR, Form::A},
    {2039, Join::RL, Form::E3, 'L', 'R'},
    {2040, Join::LR, Form::E4, 'R', 'L'},
    {2041, Join::L, Form::Code, ' ', ' ', "RLCF [L.2],W"},
    {2042, Join::LR, Form::F5, 'L', ' '},
    {2043, Join::RL, Form::F6, 'R', ' '},
    {2044, Join::LR, Form::F3, 'L', ' '},
    {2045, Join::RL, Form::F4, 'R', ' '},
    {2046, Join::LR, Form::A},
    {2047, Join::LR, Form::A},
    {2048, Join::LR, Form::A},
    {2049, Join::LR, Form::A},
    {2050, Join::RL, Form::A},
    {2051, Join::LR, Form::A},
    {2052, Join::RL, Form::A},
    {2053, Join::LR, Form::A},
    {2054, Join::RL, Form::A},
    {2055, Join::LR, Form::A},
    {2056, Join::RL, Form::A},
    {2057, Join::LR, Form::A},
    {2058, Join::LR, Form::B1, 'R', 'L'},
    {2059, Join::LR, Form::B1, 'R', 'L'},
    {2060, Join::LR, Form::B1, 'R', 'L'},
    {2061, Join::LR, Form::B1, 'R', 'L'},
    {2062, Join::RL, Form::B2, 'L', 'R'},
    {2063, Join::RL, Form::B2, 'L', 'R'},
    {2064, Join::RL, Form::B2, 'L', 'R'},
    {2065, Join::RL, Form::B2, 'L', 'R'},
    {2066, Join::LR, Form::A},
    {2067, Join::LR, Form::A},
    {2068, Join::LR, Form::A},
    {2069, Join::LR, Form::A},
    {2070, Join::LR, Form::A},
    {2071, Join::LR, Form::D2, 'L', ' '},
    {2072, Join::RL, Form::D1, 'R', ' '},
    {2073, Join::LR, Form::A},
    {2074, Join::RL, Form::A},
    {2075, Join::LR, Form::A},
    {2076, Join::RL, Form::A},
    {2077, Join::RL, Form::E2, 'L', 'R'},
    {2078, Join::LR, Form::E1, 'R', 'L'},
    {2079, Join::LR, Form::F2, 'L', ' '},
    {2080, Join::RL, Form::F1, 'R', ' '},
    {2081, Join::L, Form::Code, ' ', ' ', "MOVF [L.0],W; IORWF [L.1],W; IORWF [L.2],W"},
    {2082, Join::L, Form::Code, ' ', ' ', "BCF STATUS,C"},
    {2083, Join::LR, Form::A},
    {2084, Join::LR, Form::A},
    {2085, Join::LR, Form::A},
    {2086, Join::LR, Form::A},
    {2087, Join::RL, Form::A},
    {2088, Join::RL, Form::A},
    {2089, Join::LR, Form::C1, 'R', 'L'},
    {2090, Join::LR, Form::C1, 'R', 'L'},
    {2091, Join::LR, Form::C1, 'R', 'L'},
    {2092, Join::RL, Form::C2, 'L', 'R'},
    {2093, Join::RL, Form::C2, 'L', 'R'},
    {2094, Join::LR, Form::A},
    {2095, Join::LR, Form::A},
    {2096, Join::LR, Form::A},
    {2097, Join::LR, Form::A},
    {2098, Join::LR, Form::A},
    {2099, Join::LR, Form::D4, 'L', ' '},
    {2100, Join::RL, Form::D3, 'R', ' '},
    {2101, Join::LR, Form::G2, 'L', ' '},
    {2102, Join::RL, Form::G1, 'R', ' '},
    {2103, Join::LR, Form::A},
    {2104, Join::RL, Form::A},
    {2105, Join::RL, Form::C2, 'L', 'R'},
    {2106, Join::LR, Form::C1, 'R', 'L'},
    {2107, Join::RL, Form::E4, 'L', 'R'},
    {2108, Join::LR, Form::E3, 'R', 'L'},
    {2109, Join::L, Form::Code, ' ', ' ', "RLCF [L.2],W"},
    {2110, Join::LR, Form::F6, 'L', ' '},
    {2111, Join::RL, Form::F5, 'R', ' '},
    {2112, Join::LR, Form::F4, 'L', ' '},
    {2113, Join::RL, Form::F3, 'R', ' '},
    {2114, Join::LR, Form::Eq, 'L', 'R'},
    {2115, Join::LR, Form::Eq, 'L', 'R'},
    {2116, Join::LR, Form::Eq, 'L', 'R'},
    {2117, Join::LR, Form::Eq, 'L', 'R'},
    {2118, Join::LR, Form::Eq, 'L', 'R'},
    {2119, Join::RL, Form::Eq, 'L', 'R'},
    {2120, Join::RL, Form::Eq, 'L', 'R'},
    {2121, Join::LR, Form::Eq, 'L', 'R'},
    {2122, Join::LR, Form::Eq, 'L', 'R'},
    {2123, Join::RL, Form::Eq, 'L', 'R'},
    {2124, Join::RL, Form::Eq, 'L', 'R'},
    {2125, Join::LR, Form::Eq, 'L', 'R'},
    {2126, Join::LR, Form::EqConst, 'R', 'L'},
    {2127, Join::LR, Form::EqConst, 'R', 'L'},
    {2128, Join::LR, Form::EqConst, 'R', 'L'},
    {2129, Join::LR, Form::EqConst, 'R', 'L'},
    {2130, Join::RL, Form::EqConst, 'L', 'R'},
    {2131, Join::RL, Form::EqConst, 'L', 'R'},
    {2132, Join::RL, Form::EqConst, 'L', 'R'},
    {2133, Join::RL, Form::EqConst, 'L', 'R'},
    {2134, Join::LR, Form::Eq, 'L', 'R'},
    {2135, Join::LR, Form::Eq, 'L', 'R'},
    {2136, Join::LR, Form::Eq, 'L', 'R'},
    {2137, Join::LR, Form::Eq, 'L', 'R'},
    {2138, Join::LR, Form::Eq, 'L', 'R'},
    {2139, Join::LR, Form::Code, ' ', ' ',
     "SUBFSR FSR1,1; MOVF POSTDEC1,W; XORWF [L.2],W; BNZ +6; MOVF POSTDEC1,W; XORWF [L.1],W; BNZ +4; MOVF POSTINC1,W; XORWF [L.0],W; SUBFSR FSR1,1"},
    {2140, Join::LR, Form::Code, ' ', ' ',
     "SUBFSR FSR1,1; MOVF POSTDEC1,W; XORWF [R.2],W; BNZ +6; MOVF POSTDEC1,W; XORWF [R.1],W; BNZ +4; MOVF POSTINC1,W; XORWF [R.0],W; SUBFSR FSR1,1"},
    {2141, Join::LR, Form::Eq, 'L', 'R'},
    {2142, Join::RL, Form::Eq, 'L', 'R'},
    {2143, Join::LR, Form::Eq, 'L', 'R'},
    {2144, Join::RL, Form::Eq, 'L', 'R'},
    {2145, Join::RL, Form::EqConst, 'L', 'R'},
    {2146, Join::LR, Form::EqConst, 'R', 'L'},
    {2147, Join::LR, Form::Code, ' ', ' ',
     "XORWF [L.0],W; BNZ +9; CLRF PRODL+1; BTFBC [L.0],7,+2; SETF PRODL+1; MOVF PRODL+1,W; XORWF [L.1],W; BNZ +3; MOVF PRODL+1,W; XORWF [L.2],W"},
    {2148, Join::RL, Form::Code, ' ', ' ',
     "XORWF [R.0],W; BNZ +9; CLRF PRODL+1; BTFBC [R.0],7,+2; SETF PRODL+1; MOVF PRODL+1,W; XORWF [R.1],W; BNZ +3; MOVF PRODL+1,W; XORWF [R.2],W"},
    {2149, Join::LR, Form::Code, ' ', ' ', "XORWF [L.0],W; BNZ +3; MOVF [L.1],W; IORWF [L.2],W"},
    {2150, Join::RL, Form::Code, ' ', ' ', "XORWF [R.0],W; BNZ +3; MOVF [R.1],W; IORWF [R.2],W"},
    {2151, Join::L, Form::Code, ' ', ' ', "MOVF L.0,W; IORWF L.1,W; IORWF L.2,W"},
    {2152, Join::L, Form::Code, ' ', ' ', "BANKSEL L.0; MOVF L.0,W; IORWF L.1,W; IORWF L.2,W"},
    {2153, Join::L, Form::Code, ' ', ' ', "TBLRD*+; MOVF TABLAT,W; TBLRD*+; IORWF TABLAT,W; TBLRD*; IORWF TABLAT,W"},
    {2154, Join::L, Form::Code, ' ', ' ', "MOVF [L.0],W; IORWF [L.1],W; IORWF [L.2],W"},
    {2165, Join::LR, Form::A},
    {2166, Join::LR, Form::A},
    {2167, Join::LR, Form::A},
    {2168, Join::LR, Form::A},
    {2169, Join::RL, Form::A},
    {2170, Join::LR, Form::A},
    {2171, Join::LR, Form::A},
    {2172, Join::RL, Form::A},
    {2173, Join::RL, Form::A},
    {2174, Join::LR, Form::A},
    {2175, Join::RL, Form::A},
    {2176, Join::LR, Form::A},
    {2177, Join::RL, Form::A},
    {2178, Join::LR, Form::A},
    {2179, Join::RL, Form::A},
    {2180, Join::LR, Form::A},
    {2181, Join::LR, Form::A},
    {2182, Join::LR, Form::A},
    {2183, Join::LR, Form::A},
    {2184, Join::LR, Form::A},
    {2185, Join::LR, Form::A},
    {2186, Join::LR, Form::D1, 'L', ' '},
    {2187, Join::RL, Form::D2, 'R', ' '},
    {2188, Join::LR, Form::A},
    {2189, Join::RL, Form::A},
    {2190, Join::LR, Form::A},
    {2191, Join::RL, Form::A},
    {2192, Join::RL, Form::E1, 'L', 'R'},
    {2193, Join::LR, Form::E2, 'R', 'L'},
    {2194, Join::LR, Form::F1, 'L', ' '},
    {2195, Join::RL, Form::F2, 'R', ' '},
    {2196, Join::L, Form::Code, ' ', ' ', "BCF STATUS,C"},
    {2197, Join::L, Form::Code, ' ', ' ', "MOVF [L.0],W; IORWF [L.1],W; IORWF [L.2],W; IORWF [L.3],W"},
    {2198, Join::RL, Form::I1, 'L', ' '},
    {2199, Join::RL, Form::I1, 'L', ' '},
    {2200, Join::RL, Form::I1, 'L', ' '},
    {2201, Join::RL, Form::I1, 'L', ' '},
    {2202, Join::RL, Form::I1, 'L', ' '},
    {2203, Join::LR, Form::I2, 'R', ' '},
    {2204, Join::LR, Form::I2, 'R', ' '},
    {2205, Join::LR, Form::I2, 'R', ' '},
    {2206, Join::LR, Form::I2, 'R', ' '},
    {2207, Join::LR, Form::I2, 'R', ' '},
    {2208, Join::LR, Form::A},
    {2209, Join::LR, Form::A},
    {2210, Join::LR, Form::A},
    {2211, Join::LR, Form::A},
    {2212, Join::RL, Form::A},
    {2213, Join::LR, Form::A},
    {2214, Join::LR, Form::A},
    {2215, Join::RL, Form::A},
    {2216, Join::RL, Form::A},
    {2217, Join::RL, Form::A},
    {2218, Join::LR, Form::A},
    {2219, Join::LR, Form::A},
    {2220, Join::LR, Form::A},
    {2221, Join::LR, Form::A},
    {2222, Join::LR, Form::A},
    {2223, Join::LR, Form::D3, 'L', ' '},
    {2224, Join::RL, Form::D4, 'R', ' '},
    {2225, Join::LR, Form::G1, 'L', ' '},
    {2226, Join::RL, Form::G2, 'R', ' '},
    {2227, Join::LR, Form::A},
    {2228, Join::RL, Form::A},
    {2229, Join::RL, Form::E3, 'L', 'R'},
    {2230, Join::LR, Form::E4, 'R', 'L'},
    {2231, Join::L, Form::Code, ' ', ' ', "RLCF [L.3],W"},
    {2232, Join::LR, Form::F5, 'L', ' '},
    {2233, Join::RL, Form::F6, 'R', ' '},
    {2234, Join::LR, Form::F3a, 'L', ' '},
    {2235, Join::RL, Form::F4, 'R', ' '},
    {2236, Join::RL, Form::I1, 'L', ' '},
    {2237, Join::RL, Form::I1, 'L', ' '},
    {2238, Join::RL, Form::I1, 'L', ' '},
    {2239, Join::RL, Form::I1, 'L', ' '},
    {2240, Join::LR, Form::I2, 'R', ' '},
    {2241, Join::LR, Form::I2, 'R', ' '},
    {2242, Join::LR, Form::I2, 'R', ' '},
    {2243, Join::L, Form::Code, ' ', ' ', "BANKSEL L; MOVLW 0x80; ANDWF L.3,W"},
    {2244, Join::LR, Form::A},
    {2245, Join::LR, Form::A},
    {2246, Join::LR, Form::A},
    {2247, Join::LR, Form::A},
    {2248, Join::RL, Form::A},
    {2249, Join::LR, Form::A},
    {2250, Join::LR, Form::A},
    {2251, Join::RL, Form::A},
    {2252, Join::RL, Form::A},
    {2253, Join::LR, Form::A},
    {2254, Join::RL, Form::A},
    {2255, Join::LR, Form::A},
    {2256, Join::RL, Form::A},
    {2257, Join::LR, Form::A},
    {2258, Join::RL, Form::A},
    {2259, Join::LR, Form::A},
    {2260, Join::LR, Form::I1, 'R', ' '},
    {2261, Join::LR, Form::I1, 'R', ' '},
    {2262, Join::LR, Form::I1, 'R', ' '},
    {2263, Join::LR, Form::I1, 'R', ' '},
    {2264, Join::LR, Form::I1, 'R', ' '},
    {2265, Join::RL, Form::I2, 'L', ' '},
    {2266, Join::RL, Form::I2, 'L', ' '},
    {2267, Join::RL, Form::I2, 'L', ' '},
    {2268, Join::RL, Form::I2, 'L', ' '},
    {2269, Join::RL, Form::I2, 'L', ' '},
    {2270, Join::LR, Form::A},
    {2271, Join::LR, Form::A},
    {2272, Join::LR, Form::A},
    {2273, Join::LR, Form::A},
    {2274, Join::LR, Form::A},
    {2275, Join::LR, Form::D2, 'L', ' '},
    {2276, Join::RL, Form::D1, 'R', ' '},
    {2277, Join::LR, Form::A},
    {2278, Join::RL, Form::A},
    {2279, Join::LR, Form::A},
    {2280, Join::RL, Form::A},
    {2281, Join::RL, Form::E2, 'L', 'R'},
    {2282, Join::LR, Form::E1, 'R', 'L'},
    {2283, Join::LR, Form::F2, 'L', ' '},
    {2284, Join::RL, Form::F1, 'R', ' '},
    {2285, Join::L, Form::Code, ' ', ' ', "MOVF [L.0],W; IORWF [L.1],W; IORWF [L.2],W; IORWF [L.3],W"},
    {2286, Join::L, Form::Code, ' ', ' ', "BCF STATUS,C"},
    {2287, Join::LR, Form::A},
    {2288, Join::LR, Form::A},
    {2289, Join::LR, Form::A},
    {2290, Join::LR, Form::A},
    {2291, Join::RL, Form::A},
    {2292, Join::LR, Form::A},
    {2293, Join::LR, Form::A},
    {2294, Join::RL, Form::A},
    {2295, Join::RL, Form::A},
    {2296, Join::RL, Form::A},
    {2297, Join::LR, Form::I1, 'R', ' '},
    {2298, Join::LR, Form::I1, 'R', ' '},
    {2299, Join::LR, Form::I1, 'R', ' '},
    {2300, Join::LR, Form::I1, 'R', ' '},
    {2301, Join::RL, Form::I2, 'L', ' '},
    {2302, Join::RL, Form::I2, 'L', ' '},
    {2303, Join::RL, Form::I2, 'L', ' '},
    {2304, Join::LR, Form::A},
    {2305, Join::LR, Form::A},
    {2306, Join::LR, Form::A},
    {2307, Join::LR, Form::A},
    {2308, Join::LR, Form::A},
    {2309, Join::LR, Form::D4, 'L', ' '},
    {2310, Join::RL, Form::D3, 'R', ' '},
    {2311, Join::LR, Form::G2, 'L', ' '},
    {2312, Join::RL, Form::G1, 'R', ' '},
    {2313, Join::LR, Form::A},
    {2314, Join::RL, Form::A},
    {2315, Join::RL, Form::E4, 'L', 'R'},
    {2316, Join::LR, Form::E3, 'R', 'L'},
    {2317, Join::LR, Form::F6, 'L', ' '},
    {2318, Join::RL, Form::F5b, 'R', ' '},
    {2319, Join::LR, Form::F4, 'L', ' '},
    {2320, Join::RL, Form::F3b, 'R', ' '},
    {2321, Join::L, Form::Code, ' ', ' ', "RLCF [L.3],W"},
    {2322, Join::LR, Form::Eq, 'L', 'R'},
    {2323, Join::LR, Form::Eq, 'L', 'R'},
    {2324, Join::LR, Form::Eq, 'L', 'R'},
    {2325, Join::LR, Form::Eq, 'L', 'R'},
    {2326, Join::LR, Form::Eq, 'L', 'R'},
    {2327, Join::RL, Form::Eq, 'L', 'R'},
    {2328, Join::RL, Form::Eq, 'L', 'R'},
    {2329, Join::LR, Form::Eq, 'L', 'R'},
    {2330, Join::LR, Form::Eq, 'L', 'R'},
    {2331, Join::RL, Form::Eq, 'L', 'R'},
    {2332, Join::RL, Form::Eq, 'L', 'R'},
    {2333, Join::LR, Form::Eq, 'L', 'R'},
    {2334, Join::LR, Form::Eq, 'L', 'R'},
    {2335, Join::RL, Form::Eq, 'L', 'R'},
    {2336, Join::RL, Form::Eq, 'L', 'R'},
    {2337, Join::LR, Form::Eq, 'L', 'R'},
    {2338, Join::LR, Form::EqConst, 'R', 'L'},
    {2339, Join::LR, Form::EqConst, 'R', 'L'},
    {2340, Join::LR, Form::EqConst, 'R', 'L'},
    {2341, Join::LR, Form::EqConst, 'R', 'L'},
    {2342, Join::LR, Form::EqConst, 'R', 'L'},
    {2343, Join::RL, Form::EqConst, 'L', 'R'},
    {2344, Join::RL, Form::EqConst, 'L', 'R'},
    {2345, Join::RL, Form::EqConst, 'L', 'R'},
    {2346, Join::RL, Form::EqConst, 'L', 'R'},
    {2347, Join::RL, Form::EqConst, 'L', 'R'},
    {2348, Join::LR, Form::Eq, 'L', 'R'},
    {2349, Join::LR, Form::Eq, 'L', 'R'},
    {2350, Join::LR, Form::Eq, 'L', 'R'},
    {2351, Join::LR, Form::Eq, 'L', 'R'},
    {2352, Join::LR, Form::Eq, 'L', 'R'},
    {2353, Join::LR, Form::Code, ' ', ' ',
     "SUBFSR FSR1,1; MOVF POSTDEC1,W; XORWF [L.3],W; MOVWF PRODL; MOVF POSTDEC1,W; XORWF [L.2],W; IORWF PRODL,F; MOVF POSTDEC1,W; XORWF [L.1],W; IORWF PRODL,F; MOVF INDF1,W; XORWF [L.0],W; IORWF PRODL,F"},
    {2354, Join::RL, Form::Code, ' ', ' ',
     "SUBFSR FSR1,1; MOVF POSTDEC1,W; XORWF [R.3],W; MOVWF PRODL; MOVF POSTDEC1,W; XORWF [R.2],W; IORWF PRODL,F; MOVF POSTDEC1,W; XORWF [R.1],W; IORWF PRODL,F; MOVF INDF1,W; XORWF [R.0],W; IORWF PRODL,F"},
    {2355, Join::LR, Form::Eq, 'R', 'L'},
    {2356, Join::RL, Form::Eq, 'R', 'L'},
    {2357, Join::LR, Form::Eq, 'L', 'R'},
    {2358, Join::RL, Form::Eq, 'L', 'R'},
    {2359, Join::RL, Form::EqConst, 'L', 'R'},
    {2360, Join::LR, Form::EqConst, 'R', 'L'},
    {2361, Join::LR, Form::Code, ' ', ' ',
     "XORWF [L.0],W; BNZ +12; CLRF PRODL+1; BTFBC [L.0],7,+2; SETF PRODL+1; MOVF PRODL+1,W; XORWF [L.1],W; BNZ +6; MOVF PRODL+1,W; XORWF [L.2],W; BNZ +3; MOVF PRODL+1,W; XORWF [L.3],W"},
    {2362, Join::RL, Form::Code, ' ', ' ',
     "XORWF [R.0],W; BNZ +12; CLRF PRODL+1; BTFBC [R.0],7,+2; SETF PRODL+1; MOVF PRODL+1,W; XORWF [R.1],W; BNZ +6; MOVF PRODL+1,W; XORWF [R.2],W; BNZ +3; MOVF PRODL+1,W; XORWF [R.3],W"},
    {2363, Join::LR, Form::Code, ' ', ' ', "XORWF [L.0],W; BNZ +4; MOVF [L.1],W; IORWF [L.2],W; IORWF [L.3],W"},
    {2364, Join::RL, Form::Code, ' ', ' ', "XORWF [R.0],W; BNZ +4; MOVF [R.1],W; IORWF [R.2],W; IORWF [R.3],W"},
    {2365, Join::L, Form::Code, ' ', ' ', "MOVF L.0,W; IORWF L.1,W; IORWF L.2,W; IORWF L.3,W"},
    {2366, Join::L, Form::Code, ' ', ' ', "BANKSEL L.0; MOVF L.0,W; IORWF L.1,W; IORWF L.2,W; IORWF L.3,W"},
    {2367, Join::L, Form::Code, ' ', ' ',
     "TBLRD*+; MOVF TABLAT,W; TBLRD*+; IORWF TABLAT,W; TBLRD*+; IORWF TABLAT,W; TBLRD*; IORWF TABLAT,W"},
    {2368, Join::L, Form::Code, ' ', ' ', "MOVF [L.0],W; IORWF [L.1],W; IORWF [L.2],W; IORWF [L.3],W"},
};
// Proves the number of rows, 176 + 204 = 380, but not their order. A row that is swapped or given
// a wrong number still compiles.
static_assert(sizeof kRows / sizeof kRows[0] == (2154 - 1979 + 1) + (2368 - 2165 + 1));

// Maps the two rule ranges onto one array: 2154 gives index 175, 2165 gives 176 and 2368 gives
// 379. There is no range check, so a number between the ranges would quietly pick another rule's
// row, as 2155 gives index 166, the row of rule 2145.
const RowWide& rowOf(int rule) { return kRows[rule <= 2154 ? rule - 1979 : (2154 - 1979 + 1) + rule - 2165]; }

// Rules whose constant leaf must be 0; the banked ones rely on the labeler.
constexpr int kZeroLeaf[] = {2014, 2015, 2041, 2081, 2082, 2109, 2196, 2197, 2231, 2285, 2286, 2321};

// Keeps the minus sign, which the PLUSW1 offsets in d() need, as in "MOVLW -3".
std::string num(int v) { return std::to_string(v); }

// Sequences of the in-line forms for n bytes; '$' is the operand X, '%' the
// constant's letter.
class Forms {
public:
    // n is the operand width in bytes. The class name is kept because x(), read() and banksel()
    // search it for the kind of storage that holds X.
    Forms(int n, const std::string& xClass) : n_(n), top_(num(n - 1)), cls_(xClass) {}

    // Byte i of X as the operand of one instruction.
    std::string x(int i) const {
        // A slot is written in brackets, which the notation reads as an offset in the stack frame
        // and not as a byte of a plain location.
        if (cls_.find("stk") != std::string::npos) return "[$." + num(i) + "]";
        // Works only when the bytes are asked for once each and from 0 upwards, since the access
        // itself moves the pointer. For three bytes it gives POSTINC0, POSTINC0, INDF0, which
        // leaves FSR0 on the top byte.
        if (cls_.find("fsr0") != std::string::npos) return i < n_ - 1 ? "POSTINC0" : "INDF0";
        // Each byte of program memory passes through TABLAT, so the index has no effect here. The
        // text from read() has to come first to fetch the right byte.
        if (cls_.find("tblptr") != std::string::npos) return "TABLAT";
        return "$." + num(i);
    }
    // The table read before X's byte i (bytes after the last stay put).
    std::string read(int i) const {
        // Storage other than program memory needs no fetch, and the empty text adds no item to the
        // chain.
        if (cls_.find("tblptr") == std::string::npos) return "";
        // For three bytes this gives TBLRD*+, TBLRD*+, TBLRD*, so TBLPTR ends on the top byte and
        // not behind it. A table read changes neither W nor the flags, so it may stand between the
        // load of a constant byte and its subtraction.
        return i < n_ - 1 ? "TBLRD*+; " : "TBLRD*; ";
    }
    // Only the ram16 classes need the bank register set. It is done once in front of the sequence
    // and holds for every byte of X.
    std::string banksel() const { return cls_.find("ram16") != std::string::npos ? "BANKSEL $; " : ""; }
    // Byte 0 has no borrow coming in, so SUBWF ignores C and nothing has to be preset. The later
    // bytes use SUBWFB to carry the borrow on.
    std::string sub(int i) const { return i == 0 ? "SUBWF " : "SUBWFB "; }

    // Integer constant c against X.
    std::string b1() const { return banksel() + chainConst(false); }
    // SUBFWB takes part in the borrow chain even at byte 0, so C must be set first to mean "no
    // borrow". With C clear the result would be one too low, and equal operands would compare as
    // less.
    std::string b2() const { return banksel() + "BSF STATUS,C; " + chainConst(true); }
    // Signed X - c. When the signs agree, two's complement values order like unsigned ones, so the
    // borrow chain gives the right C. When they differ, the chain is skipped and the preset C, the
    // sign of c, is the answer. With X = -1 and c = 5, C is cleared, the XOR of the top bytes has
    // bit 7 set, and the branch leaves with C clear: X is less.
    std::string c1() const {
        // The sign test comes before the chain and must not move FSR0. PLUSW0 reaches the top byte
        // through an offset in W and leaves the pointer on byte 0, where the chain starts.
        const bool fsr0 = cls_.find("fsr0") != std::string::npos;
        const std::string top = fsr0 ? "PLUSW0" : x(n_ - 1);
        // C is preset before the test because MOVF, XORLW and BN leave it alone. The distance 2n+1
        // (7 for three bytes) spans a chain of two items per byte, so X must be of a class that
        // needs no table reads.
        return banksel() + (fsr0 ? "MOVLW " + top_ + "; " : "") + "?neg BSF STATUS,C; ?pos BCF STATUS,C; ?all MOVF " +
               top + ",W; XORLW #%." + top_ + "; BN +" + num(2 * n_ + 1) + "; " + chainConst(false);
    }
    // Signed c - X. The sign that decides is X's, which is known only at run time, so RLCF shifts
    // bit 7 of X's top byte into C. With c = 5 and X = -1 the signs differ and C stays set: c is
    // not less.
    std::string c2() const {
        // X's top byte is read here ahead of the chain, so X must be of a class whose bytes can be
        // addressed directly in any order. The distance is one more than in c1() because the BSF
        // in front of the chain is skipped too: 8 for three bytes.
        return banksel() + "RLCF " + x(n_ - 1) + ",W; MOVLW #%." + top_ + "; XORWF " + x(n_ - 1) + ",W; BN +" +
               num(2 * n_ + 2) + "; BSF STATUS,C; " + chainConst(true);
    }

    // Library argument against stack slot X.
    std::string d(bool signedForm, bool argFirst) const {
        std::string s;
        if (!signedForm) {
            // FSR1 stays put during the loop, and byte i is read at offset i - n: -3, -2, -1 for
            // three bytes. MOVLW and MOVF leave C alone, so the borrow survives from one
            // subtraction to the next.
            for (int i = 0; i < n_; ++i) {
                s += "MOVLW " + num(i - n_) + "; MOVF PLUSW1,W; ";
                if (argFirst)
                    s += (i == 0 ? "BSF STATUS,C; SUBFWB " : "SUBFWB ") + slot(i) + ",W; ";
                else
                    s += sub(i) + slot(i) + ",W; ";
            }
            return s + "SUBFSR FSR1," + num(n_);
        }
        // The first SUBFSR puts FSR1 on the argument's top byte, so that INDF1 can serve the sign
        // test. RLCF then loads C with the sign of whichever operand is subtracted: the slot when
        // the argument comes first, else the argument. The branch must land on the closing SUBFSR
        // and not behind it, or the argument would stay on the stack. For three bytes that is +9,
        // or +10 when the argument comes first and a BSF stands in the chain.
        s = "SUBFSR FSR1,1; RLCF " + (argFirst ? slot(n_ - 1) : std::string("INDF1")) + ",W; MOVF " + slot(n_ - 1) +
            ",W; XORWF INDF1,W; BN +" + num(3 * n_ + (argFirst ? 1 : 0)) + "; ";
        // FSR1 is already one lower than in the unsigned form, so the offsets count from the top
        // byte: -2 and -1 for three bytes. The top byte itself is at offset 0 and is read through
        // INDF1 after the loop.
        for (int i = 0; i < n_ - 1; ++i) {
            s += "MOVLW " + num(i - (n_ - 1)) + "; MOVF PLUSW1,W; ";
            if (argFirst)
                s += (i == 0 ? "BSF STATUS,C; SUBFWB " : "SUBFWB ") + slot(i) + ",W; ";
            else
                s += sub(i) + slot(i) + ",W; ";
        }
        s += "MOVF INDF1,W; " + std::string(argFirst ? "SUBFWB " : "SUBWFB ") + slot(n_ - 1) + ",W; ";
        // One byte was given back at the start, so n - 1 remain. Both the short and the full path
        // pass through here.
        return s + "SUBFSR FSR1," + num(n_ - 1);
    }

    // General constant g against stack slot X.
    std::string e1() const {
        std::string s;
        for (int i = 0; i < n_; ++i) s += "MOVLW #%." + num(i) + "; " + sub(i) + slot(i) + ",W; ";
        return s;
    }
    // Byte 0 uses SUBLW, which forms constant minus W and needs no preset C, so the slot's byte is
    // loaded instead of the constant's. The length stays at 2n items, which e4() relies on for its
    // exit.
    std::string e2() const {
        std::string s = "MOVF " + slot(0) + ",W; SUBLW #%.0; ";
        for (int i = 1; i < n_; ++i) s += "MOVLW #%." + num(i) + "; SUBFWB " + slot(i) + ",W; ";
        return s;
    }
    // Signed X - g. The sign of an integer constant is known when the code is built, so its guard
    // presets C and one look at X's top byte settles whether the signs differ. For a negative g, a
    // non-negative X leaves with C set, not less; for a non-negative g, a negative X leaves with C
    // clear, less.
    std::string e3() const {
        // Counts only the items behind the branch that are really emitted: the 2n of e1() plus
        // one, so 7 for three bytes. The items of the guards that do not apply are not part of it.
        const std::string out = num(2 * n_ + 1);
        return "?neg BSF STATUS,C; MOVF " + slot(n_ - 1) + ",W; BNN +" + out + "; ?pos BCF STATUS,C; MOVF " +
               slot(n_ - 1) + ",W; BN +" + out + "; ?addr MOVLW #%.2; RLCF WREG,W; MOVLW #%.2; XORWF " + slot(n_ - 1) +
               ",W; BN +" + out + "; ?all " + e1();
    }
    // Signed g - X. RLCF puts X's sign in C, and that alone shows a difference once the sign of an
    // integer g is known. A negative g leaves on C clear, when X is not negative and g is less. A
    // non-negative g leaves on C set, when X is negative and g is not less.
    std::string e4() const {
        const std::string out = num(2 * n_ + 1);
        return "RLCF " + slot(n_ - 1) + ",W; ?neg BNC +" + out + "; ?pos BC +" + out + "; ?addr MOVLW #%.2; XORWF " +
               slot(n_ - 1) + ",W; BN +" + out + "; ?all " + e2();
    }

    // W against stack slot X; `high` is what the W value's upper bytes are.
    std::string f(Form form) const {
        // The exit for forms that run 2n items after the branch: two for byte 0 and two for each
        // upper byte. F3a has one item fewer and sets its own distance.
        const std::string out = num(2 * n_ + 1);
        const std::string top = slot(n_ - 1);
        switch (form) {
            case Form::F1:
                // The W value has to arrive in W untouched, since byte 0 is subtracted at once.
                // Its upper bytes count as zero, loaded by a MOVLW that does not disturb the
                // borrow.
                return "SUBWF " + slot(0) + ",W; " + upper("MOVLW 0", "SUBWFB ");
            case Form::F2:
                return "BSF STATUS,C; SUBFWB " + slot(0) + ",W; " + upper("MOVLW 0", "SUBFWB ");
            case Form::F3:
                // The sign test needs W, so the operand waits in PRODL. A zero-extended W is never
                // negative, hence C is cleared, and a negative X leaves at once with C clear as
                // the smaller value.
                return "MOVWF PRODL; BCF STATUS,C; MOVF " + top + ",W; BN +" + out + "; MOVF PRODL,W; SUBWF " +
                       slot(0) + ",W; " + upper("MOVLW 0", "SUBWFB ");
            case Form::F4:
                // Here X is subtracted, so its sign goes into C, and that one bit also decides the
                // exit: a negative X means W is not less, and C is already set to say so. Byte 0
                // is formed as PRODL minus the slot's byte, so no preset is needed for the chain.
                return "MOVWF PRODL; RLCF " + top + ",W; BC +" + out + "; MOVF " + slot(0) + ",W; SUBWF PRODL,W; " +
                       upper("MOVLW 0", "SUBFWB ");
            case Form::F5:
                // RLCF loads C with the sign of W's value, and XORWF compares it with X's sign.
                // For W = 0xFF, which is -1, and X = 3, C is set and the signs differ, so the
                // branch leaves with C set: X is not less. The upper bytes are loaded from the
                // sign byte in PRODL+1.
                return signByte() + "RLCF PRODL,W; MOVF " + top + ",W; XORWF PRODL,W; BN +" + out +
                       "; MOVF PRODL,W; SUBWF " + slot(0) + ",W; " + upper("MOVF PRODL+1,W", "SUBWFB ");
            case Form::F6:
                // The mirror of F5: C takes the sign of the slot, because X is now the value
                // subtracted, and the borrow chain computes W - X.
                return signByte() + "RLCF " + top + ",W; MOVF " + top + ",W; XORWF PRODL,W; BN +" + out + "; MOVF " +
                       slot(0) + ",W; SUBWF PRODL,W; " + upper("MOVF PRODL+1,W", "SUBFWB ");
            case Form::F3a:
                // W stays in W through the bit test: a negative X is less.
                return "BCF STATUS,C; BTFBS " + top + ",7,+" + num(2 * n_) + "; SUBWF " + slot(0) + ",W; " +
                       upper("MOVLW 0", "SUBWFB ");
            case Form::F3b:
                // Saves W in PRODL and reloads it after the bit test, so one more item lies behind
                // the branch than in F3a.
                return "MOVWF PRODL; BCF STATUS,C; BTFBS " + top + ",7,+" + out + "; MOVF PRODL,W; SUBWF " + slot(0) +
                       ",W; " + upper("MOVLW 0", "SUBWFB ");
            case Form::F5b:
                // PRODL+1 is 0x00 or 0xFF, so its bit 7 equals W's sign and serves both for the
                // preset of C and for the test against the slot.
                return signByte() + "RLCF PRODL+1,W; MOVF " + top + ",W; XORWF PRODL+1,W; BN +" + out +
                       "; MOVF PRODL,W; SUBWF " + slot(0) + ",W; " + upper("MOVF PRODL+1,W", "SUBWFB ");
            default:
                // An empty text adds no code, so a new form needs a case here or in compareWide to
                // have any effect.
                return "";
        }
    }

    // Signed, program memory P against stack slot X; TBLPTR ends at P's
    // top byte on both paths.
    std::string g(bool slotFirst) const {
        // The sign test needs P's top byte first, while the chain starts at byte 0. TBLRD+* steps
        // before it reads, so n - 1 of them end with the top byte in TABLAT. TBLRD*- steps after
        // it reads, so n - 1 of them bring the pointer back to byte 0 but leave byte 1 in TABLAT,
        // and byte 0 has to be read again.
        const std::string ups = repeat("TBLRD+*; ", n_ - 1), downs = repeat("TBLRD*-; ", n_ - 1);
        // Behind the branch lie n - 1 steps down and three items per byte, 4n - 1 in all. The exit
        // at +4n, 12 for three bytes, is thus the end of the sequence.
        const std::string top = slot(n_ - 1), out = num(4 * n_);
        std::string s;
        if (slotFirst) {
            // X - P: the sign loaded into C is P's, so RLCF has to wait until the top byte has
            // been fetched.
            s = ups + "RLCF TABLAT,W; MOVF " + top + ",W; XORWF TABLAT,W; BN +" + out + "; " + downs +
                "TBLRD*+; MOVF TABLAT,W; SUBWF " + slot(0) + ",W; ";
            for (int i = 1; i < n_; ++i)
                s += std::string(i < n_ - 1 ? "TBLRD*+" : "TBLRD*") + "; MOVF TABLAT,W; SUBWFB " + slot(i) + ",W; ";
        } else {
            // P - X: the sign loaded into C is the slot's, which can be taken before the table
            // reads because they leave the flags alone. The slot's byte goes to W and TABLAT is
            // the minuend.
            s = "RLCF " + top + ",W; " + ups + "MOVF TABLAT,W; XORWF " + top + ",W; BN +" + out + "; MOVF " + slot(0) +
                ",W; " + downs + "TBLRD*+; SUBWF TABLAT,W; ";
            for (int i = 1; i < n_; ++i)
                s += "MOVF " + slot(i) + ",W; " + (i < n_ - 1 ? "TBLRD*+" : "TBLRD*") + "; SUBWFB TABLAT,W; ";
        }
        return s;
    }

private:
    // The library argument, general constant, W and program memory forms write X as a slot through
    // this, without looking at its class. Their rows must therefore name a stack kid as X.
    std::string slot(int i) const { return "[$." + num(i) + "]"; }
    static std::string repeat(const std::string& s, int times) {
        std::string out;
        for (int i = 0; i < times; ++i) out += s;
        return out;
    }
    // X - c (SUBWF/SUBWFB on X) or c - X (SUBFWB on X) with c's bytes in W.
    std::string chainConst(bool constFirst) const {
        std::string s;
        for (int i = 0; i < n_; ++i)
            s += "MOVLW #%." + num(i) + "; " + read(i) + (constFirst ? std::string("SUBFWB ") : sub(i)) + x(i) + ",W; ";
        return s;
    }
    // Bytes 1 to n-1 of the W operand's chain.
    std::string upper(const std::string& load, const std::string& op) const {
        std::string s;
        for (int i = 1; i < n_; ++i) s += load + "; " + op + slot(i) + ",W; ";
        return s;
    }
    // PRODL := W, PRODH := its sign byte.
    static std::string signByte() { return "MOVWF PRODL; CLRF PRODL+1; BTFBC PRODL,7,+2; SETF PRODL+1; "; }

    // Operand width in bytes, on which every exit distance depends.
    int n_;
    // Index of the top byte as text, "2" for three bytes. For an operand behind FSR0 it is also
    // the PLUSW0 offset of that byte.
    std::string top_;
    std::string cls_;
};

// Puts the real kid letters into a form's text. With X = L and the constant R, "MOVLW #%.0; SUBWF
// $.0,W" becomes "MOVLW #R.0; SUBWF L.0,W". Every '$' and '%' is replaced, so neither may stand
// for anything else in a sequence.
std::string lettered(std::string s, char x, char k) {
    for (char& ch : s) {
        if (ch == '$') ch = x;
        if (ch == '%') ch = k;
    }
    return s;
}

// The action of every rule in the table: it checks the constants, joins the kids' code, appends
// the compare in the row's form and hands the list over. The kids' code must come first because
// the compare reads the values and pointers it leaves behind.
void compareWide(pcodell_t* p, int rule) {
    const RowWide& row = rowOf(rule);
    // The rule number alone decides the grammar part, with the same border at 2154 that rowOf
    // uses.
    CompareCode c(p, rule, rule <= 2154 ? "gen18-conditional24.grm" : "gen18-conditional32.grm");
    const int n = c.width();
    for (int z : kZeroLeaf)
        if (z == rule) c.requireLeaf(0);
    // Depends on the order of the enumerators. The sequences of these forms subtract the constant
    // as an integer, which would give no valid order for a float.
    if (row.form >= Form::E1 && row.form <= Form::E4) c.refuseFloat();
    c.join(row.join);

    const int32_t line = c.at().line();
    const char* file = c.at().file();
    const char other = row.x == 'L' ? 'R' : 'L';
    switch (row.form) {
        case Form::A: {
            // Minuend and subtrahend of the subtraction that decides.
            const CompareCode::Place m = c.place(c.lessThan() ? 'L' : 'R');
            const CompareCode::Place s = c.place(c.lessThan() ? 'R' : 'L');
            c.add(o18CompareLong(c.isSigned(), n, m.sym, m.offset, m.banked, s.sym, s.offset, s.banked, line, file));
            break;
        }
        case Form::I1:
        case Form::I2: {
            const CompareCode::Place x = c.place(row.x);
            // The cast passes the constant as a bit pattern, -1 as 0xFFFFFFFF. The signed flag
            // given to the builder decides how it is read.
            const uint32_t k = static_cast<uint32_t>(c.kidFrame(other).icnst);
            c.add(row.form == Form::I1
                      ? o18CompareLong_Iconst1(c.isSigned(), x.sym, x.offset, x.banked, k, line, file)
                      : o18CompareLong_Iconst2(c.isSigned(), x.sym, x.offset, x.banked, k, line, file));
            break;
        }
        case Form::Eq: {
            const CompareCode::Place a = c.place(row.x), b = c.place(row.y);
            c.add(o18Equal(n, a.sym, a.offset, a.banked, b.sym, b.offset, b.banked, line, file));
            break;
        }
        case Form::EqConst: {
            const CompareCode::Place x = c.place(row.x);
            const Frame& k = c.kidFrame(row.y);
            // The constant may be an address whose value is not yet known, so its type, number,
            // symbol and offset are all handed on, not just the number.
            c.add(o18Equal_Gconst(n, x.sym, x.offset, x.banked, k.gcnst.type, static_cast<uint32_t>(k.gcnst.value),
                                  k.gcnst.sym, k.gcnst.offset, line, file));
            break;
        }
        case Form::Code:
            c.emit(row.code);
            break;
        default: {
            // Every row that gets here names X, so the class lookup has a valid letter.
            const Forms forms(n, c.kidClass(row.x));
            std::string text;
            switch (row.form) {
                case Form::B1:
                    text = forms.b1();
                    break;
                case Form::B2:
                    text = forms.b2();
                    break;
                case Form::C1:
                    text = forms.c1();
                    break;
                case Form::C2:
                    text = forms.c2();
                    break;
                case Form::D1:
                    text = forms.d(false, false);
                    break;
                case Form::D2:
                    text = forms.d(false, true);
                    break;
                case Form::D3:
                    text = forms.d(true, false);
                    break;
                case Form::D4:
                    text = forms.d(true, true);
                    break;
                case Form::E1:
                    text = forms.e1();
                    break;
                case Form::E2:
                    text = forms.e2();
                    break;
                case Form::E3:
                    text = forms.e3();
                    break;
                case Form::E4:
                    text = forms.e4();
                    break;
                case Form::G1:
                    text = forms.g(true);
                    break;
                case Form::G2:
                    text = forms.g(false);
                    break;
                default:
                    // Catches all the F forms. A form added to the enum without a case of its own
                    // also ends here, and f() returns an empty text for it.
                    text = forms.f(row.form);
                    break;
            }
            // The forms without a constant have no '%' in their text, so the second letter has no
            // effect on them.
            c.emit(lettered(text, row.x, row.y == ' ' ? other : row.y));
            break;
        }
    }
    // Must come last and on every path: until then the list is held only by c, and the rule's
    // frame does not have it.
    c.finish();
}

}  // namespace

// The ranges must match the table. Rules 2155 to 2164 are left out because rowOf has no rows for
// them.
void registerCompareWideActions() { bindRules(2, {{1979, 2154}, {2165, 2368}}, compareWide); }

}  // namespace sel::act
