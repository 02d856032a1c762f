/*
 * Computes the truth of a #if expression by recursive descent straight over its text. Parser holds
 * one token of lookahead: next() reads it, and constants already have their value by then. The
 * grammar methods call each other from comma() down to operand(), passing along an eval flag that
 * is false for operands C leaves unevaluated; these are still parsed, so their syntax and
 * signedness count. Problems travel as Fault exceptions, which evaluateIfExpression() turns into
 * an IfValue. readEscape() stands apart from the parser and keeps no state beyond the caller's
 * index.
 */
#include "preprocessor/if_expression.h"

#include <cctype>
#include <cstdint>
#include <stdexcept>
#include <vector>

namespace brastel {

namespace {

// Both signednesses share one 64-bit pattern, so a conversion to unsigned changes the flag and
// leaves the bits alone.
struct Value {
    uint64_t bits = 0;
    bool isUnsigned = false;

    int64_t s() const { return static_cast<int64_t>(bits); }
    bool truth() const { return bits != 0; }
};

Value signedValue(int64_t v) { return {static_cast<uint64_t>(v), false}; }
Value boolValue(bool b) { return {b ? 1u : 0u, false}; }

// Ends the parse from any depth; its text becomes IfValue::problem.
struct Fault : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The expression nests deeper than kMaxIfDepth.
struct TooDeep : Fault {
    TooDeep() : Fault("expression nested too deeply") {}
};

enum class Kind { Number, Op, End };

struct Token {
    Kind kind = Kind::End;
    std::string text;
    Value value;
    // It stays -1 for tokens that are no binary operator, which ends the loop in Parser::binary().
    int level = -1;  // of a binary operator, lowest first
};

bool isIdentStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
bool isIdentChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

int digitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    // 99 is above any base used here, so the digit loops stop at such a character without a
    // separate test.
    return 99;
}

// An integer constant: value, and unsigned when its suffix says so or when
// it does not fit intmax_t.
Value integerConstant(const std::string& text) {
    size_t i = 0;
    int base = 10;
    if (text.size() > 1 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        i = 2;
    } else if (text.size() > 1 && text[0] == '0' && (text[1] == 'b' || text[1] == 'B')) {
        base = 2;
        i = 2;
    } else if (text[0] == '0') {
        base = 8;
    }
    size_t digits = i;
    // Digits are read to the end even after an overflow, so that a malformed suffix is reported
    // ahead of the size.
    uint64_t value = 0;
    bool tooLarge = false;
    while (i < text.size() && digitValue(text[i]) < base) {
        uint64_t d = static_cast<uint64_t>(digitValue(text[i]));
        // Tested before multiplying, since the product would wrap. In base 10 with value
        // 1844674407370955161, a next digit 5 just reaches UINT64_MAX and passes, while 6 sets
        // tooLarge.
        if (value > (UINT64_MAX - d) / static_cast<uint64_t>(base)) tooLarge = true;
        value = value * static_cast<uint64_t>(base) + d;
        ++i;
    }
    // "0x" and "0b" need a digit after them. An octal constant has its leading 0 as first digit,
    // so plain "0" passes; "08" stops at the 8, which is then refused as a suffix.
    if (i == digits && base != 8) throw Fault("malformed integer constant '" + text + "'");
    std::string suffix = text.substr(i);
    bool isUnsigned = false;
    int longs = 0;
    for (size_t k = 0; k < suffix.size(); ++k) {
        char c = suffix[k];
        if ((c == 'u' || c == 'U') && !isUnsigned) {
            isUnsigned = true;
        } else if ((c == 'l' || c == 'L') && longs == 0) {
            longs = 1;
            // The two letters of a long long suffix must have the same case: "1LL" and "1ull"
            // pass, "1lL" is refused.
            if (k + 1 < suffix.size() && suffix[k + 1] == c) {
                longs = 2;
                ++k;
            }
        } else {
            throw Fault("malformed integer constant '" + text + "'");
        }
    }
    if (tooLarge) throw Fault("integer constant '" + text + "' is too large");
    // This holds for decimal constants too: 9223372036854775808 is unsigned, and so is its
    // negation, which makes "-9223372036854775808 < 0" false.
    if (value > static_cast<uint64_t>(INT64_MAX)) isUnsigned = true;
    return {value, isUnsigned};
}

}  // namespace

// Reports what it finds in the flags and throws nothing, so the caller decides what is an error.
// With nothing after the backslash it returns malformed and leaves `i` where it was.
Escape readEscape(std::string_view text, size_t& i) {
    Escape e;
    if (i >= text.size()) {
        e.malformed = true;
        return e;
    }
    const char c = text[i++];
    switch (c) {
    case 'n': e.value = 10; return e;
    case 't': e.value = 9; return e;
    case 'v': e.value = 11; return e;
    case 'b': e.value = 8; return e;
    case 'r': e.value = 13; return e;
    case 'f': e.value = 12; return e;
    case 'a': e.value = 7; return e;
    case '\\': case '\'': case '"': case '?': e.value = static_cast<unsigned char>(c); return e;
    case 'x': {
        const size_t start = i;
        while (i < text.size() && digitValue(text[i]) < 16) {
            // Tested before the shift by four bits: above 0x0FFFFFFF the top digit would fall out.
            // \x123456789 ends as 0x23456789 with `over` set.
            e.over = e.over || e.value > 0x0FFFFFFFu;
            e.value = e.value * 16 + static_cast<uint32_t>(digitValue(text[i++]));
        }
        e.malformed = i == start;
        return e;
    }
    default:
        if (c >= '0' && c <= '7') {
            e.value = static_cast<uint32_t>(c - '0');
            // At most two more digits, three in all: \1234 is \123 followed by the character 4.
            // Three digits can give up to 511, so a caller that wants a byte has to check the
            // range.
            for (int n = 0; n < 2 && i < text.size() && text[i] >= '0' && text[i] <= '7'; ++n)
                e.value = e.value * 8 + static_cast<uint32_t>(text[i++] - '0');
            return e;
        }
        e.value = static_cast<unsigned char>(c);
        e.known = false;
        return e;
    }
}

namespace {

// A character constant: int, the bytes of a multi-character constant packed
// high to low; a single plain char is signed (as the compilers' default).
Value characterConstant(const std::string& text) {
    bool wide = text[0] == 'L';
    // Skips the opening quote, and the L before it when there is one.
    size_t i = wide ? 2 : 1;
    std::vector<uint32_t> chars;
    while (i < text.size() && text[i] != '\'') {
        uint32_t c = static_cast<unsigned char>(text[i++]);
        if (c == '\\' && i < text.size()) {
            const Escape e = readEscape(text, i);
            if (e.malformed) throw Fault("malformed character constant " + text);
            if (e.over || (!wide && e.value > 0xFF)) throw Fault("escape sequence out of range in " + text);
            c = e.value;  // \' \" \? \\ and any other character stand for themselves
        }
        chars.push_back(c);
    }
    // Reaching the end of the text means that the closing quote was not found; an empty '' is
    // refused as well.
    if (chars.empty() || i >= text.size()) throw Fault("malformed character constant " + text);
    // A wide constant takes its last character, so L'ab' is 98, and it is not narrowed to a byte:
    // L'\377' is 255.
    if (wide) return signedValue(static_cast<int32_t>(chars.back()));
    // The cast to int8_t carries the sign: '\377' is -1.
    if (chars.size() == 1) return signedValue(static_cast<int8_t>(chars[0] & 0xFF));
    uint32_t packed = 0;
    // 'ab' becomes 0x6162, which is 24930. With more than four characters the first ones are
    // shifted out, so 'abcde' equals 'bcde'.
    for (uint32_t c : chars) packed = (packed << 8) | (c & 0xFF);
    return signedValue(static_cast<int32_t>(packed));
}

// Each grammar method starts with `current` on its first token and leaves it on the first token it
// did not use.
class Parser {
public:
    // Reading the first token here can already throw, so construction belongs inside the caller's
    // try block.
    explicit Parser(const std::string& text) : text(text) { next(); }

    Value parse() {
        Value v = comma(true);
        // A complete expression must use up the text: "1 2" parses as 1 and then fails on the 2.
        if (current.kind != Kind::End) throw Fault("unexpected '" + current.text + "'");
        return v;
    }

private:
    // Parentheses, unary operators and the arms of ?: nest the parser's own
    // calls: a limit keeps an expression of any depth from the stack's end.
    // Each of them counts one level; the operand inside counts none.
    struct Nested {
        explicit Nested(int& depth) : depth(depth) {
            // Level 256 is still accepted and level 257 throws. The destructor does not run for a
            // constructor that throws, but the parse is over by then.
            if (++depth > kMaxIfDepth) throw TooDeep();
        }
        ~Nested() { --depth; }
        int& depth;
    };

    void next() {
        while (pos < text.size() && std::isspace(static_cast<unsigned char>(text[pos]))) ++pos;
        // A fresh Token has kind End, so running out of text needs nothing more than the return.
        current = Token{};
        if (pos >= text.size()) return;
        size_t start = pos;
        char c = text[pos];
        // This comes before the identifier test, which would otherwise take the L of L'a' as a
        // name worth 0.
        if ((c == 'L' && pos + 1 < text.size() && text[pos + 1] == '\'') || c == '\'') {
            pos += c == 'L' ? 2 : 1;
            while (pos < text.size() && text[pos] != '\'') pos += text[pos] == '\\' ? 2 : 1;
            // A backslash as the last character moves pos past the end, so it is clamped here;
            // characterConstant() then refuses the unclosed text.
            pos = std::min(pos + 1, text.size());
            current = {Kind::Number, text.substr(start, pos - start), {}};
            current.value = characterConstant(current.text);
            return;
        }
        if (isIdentStart(c)) {
            while (pos < text.size() && isIdentChar(text[pos])) ++pos;
            // The name is kept for messages, while its value is 0.
            current = {Kind::Number, text.substr(start, pos - start), signedValue(0)};
            return;
        }
        if (std::isdigit(static_cast<unsigned char>(c)) || (c == '.' && pos + 1 < text.size() && std::isdigit(static_cast<unsigned char>(text[pos + 1])))) {
            // A sign after e, E, p or P belongs to the number, as in C's preprocessing numbers.
            // "0x1e+1" is therefore one token and is refused for its suffix "+1", whereas "1+1" is
            // three tokens.
            while (pos < text.size() && (isIdentChar(text[pos]) || text[pos] == '.' ||
                                         ((text[pos] == '+' || text[pos] == '-') && (text[pos - 1] == 'e' || text[pos - 1] == 'E' ||
                                                                                     text[pos - 1] == 'p' || text[pos - 1] == 'P'))))
                ++pos;
            std::string number = text.substr(start, pos - start);
            // A constant with an exponent but no point, such as 1e5, gets past this and fails in
            // integerConstant() on the suffix "e5".
            if (number.find('.') != std::string::npos) throw Fault("floating constant in #if");
            current = {Kind::Number, number, integerConstant(number)};
            return;
        }
        // "++" and "--" are read whole, as the lexer read them, so that they
        // are refused rather than taken for two signs.
        static const char* const ops[] = {"||", "&&", "==", "!=", "<=", ">=", "<<", ">>", "++", "--", "|", "^", "&",
                                          "<",  ">",  "+",  "-",  "*",  "/",  "%",  "~",  "!",  "?",  ":", "(", ")", ","};
        // The first match wins, so the two-character operators must stay ahead of the single ones;
        // otherwise "<<" would be read as two "<".
        for (const char* op : ops) {
            size_t n = std::char_traits<char>::length(op);
            if (text.compare(pos, n, op) == 0) {
                pos += n;
                current = {Kind::Op, op, {}};
                current.level = precedence(current.text);
                return;
            }
        }
        throw Fault(std::string("unexpected '") + c + "'");
    }

    bool accept(const char* op) {
        if (current.kind == Kind::Op && current.text == op) {
            // Moving on reads the following token, so a malformed one throws from here.
            next();
            return true;
        }
        return false;
    }
    void expect(const char* op) {
        if (!accept(op)) throw Fault(std::string("'") + op + "' expected");
    }

    // The usual arithmetic conversions: if either side is unsigned, both become so. In "-1 > 0u"
    // the left side turns into 2^64 - 1 and the result is true.
    static void convert(Value& a, Value& b) {
        if (a.isUnsigned || b.isUnsigned) a.isUnsigned = b.isUnsigned = true;
    }

    // The value is that of the last operand: "1, 0" is false.
    Value comma(bool eval) {
        Value v = conditional(eval);
        while (accept(",")) v = conditional(eval);
        return v;
    }

    Value conditional(bool eval) {
        Value c = binary(0, eval);
        if (!accept("?")) return c;
        // Held until the return, so it covers both arms; a chain a ? b : c ? d : e opens a second
        // level inside the first.
        Nested nested(depth);
        Value a = comma(eval && c.truth());
        expect(":");
        Value b = conditional(eval && !c.truth());
        // Done before the choice, because the arm not taken still affects the type: (1 ? -1 : 0u)
        // is unsigned and greater than 0.
        convert(a, b);
        return c.truth() ? a : b;
    }

    // Binary operators by precedence, lowest first.
    static int precedence(const std::string& op) {
        // Rows with fewer than four operators are filled with null pointers, which the loop skips.
        // The number of rows must agree with the 10 here and in binary().
        static const char* const levels[][4] = {{"||"}, {"&&"}, {"|"}, {"^"}, {"&"}, {"==", "!="},
                                                {"<", ">", "<=", ">="}, {"<<", ">>"}, {"+", "-"}, {"*", "/", "%"}};
        for (int level = 0; level < 10; ++level)
            for (const char* o : levels[level])
                if (o && op == o) return level;
        return -1;
    }

    // Parses operators of this level, with operands from the next tighter one. The loop makes them
    // group to the left: 10 - 3 - 2 gives 7, then 5.
    Value binary(int level, bool eval) {
        if (level == 10) return unary(eval);
        Value left = binary(level + 1, eval);
        while (current.kind == Kind::Op && current.level == level) {
            // Copied because next() replaces `current`.
            std::string op = current.text;
            next();
            bool rightEval = eval;
            // In "0 && 1 / 0" the right side is parsed with eval false, so the division raises no
            // fault.
            if (op == "&&") rightEval = eval && left.truth();
            if (op == "||") rightEval = eval && !left.truth();
            Value right = binary(level + 1, rightEval);
            left = apply(op, left, right, rightEval);
        }
        return left;
    }

    // A negative count shifts the other way, so 8 >> -2 is 32. INT64_MIN has no positive
    // counterpart and is taken as 64.
    static Value shift(Value v, int64_t count, bool left) {
        if (count < 0) {
            left = !left;
            count = count == INT64_MIN ? 64 : -count;
        }
        // C++ leaves shifts by the full width or more undefined, so the result is made by hand: 0,
        // or all ones for a negative value going right, as in -1 >> 70.
        if (count >= 64) {
            if (left || v.isUnsigned || v.s() >= 0) return {0, v.isUnsigned};
            return {UINT64_MAX, false};
        }
        if (left) return {v.bits << count, v.isUnsigned};
        if (v.isUnsigned) return {v.bits >> count, true};
        return signedValue(v.s() >> count);
    }

    static Value apply(const std::string& op, Value a, Value b, bool eval) {
        if (op == "&&") return boolValue(a.truth() && b.truth());
        if (op == "||") return boolValue(a.truth() || b.truth());
        if (op == "<<" || op == ">>") {
            // Shifts skip convert(), so the left operand alone sets the result's type. A huge
            // unsigned count is capped at 64, since read as signed it would look negative and turn
            // the shift around.
            int64_t count = b.isUnsigned && b.bits > 64 ? 64 : b.s();
            return shift(a, count, op == "<<");
        }
        convert(a, b);
        bool u = a.isUnsigned;
        // Worked on the unsigned bits, where wrap-around is defined; the low 64 bits are the same
        // for signed operands.
        if (op == "*") return {a.bits * b.bits, u};
        if (op == "+") return {a.bits + b.bits, u};
        if (op == "-") return {a.bits - b.bits, u};
        if (op == "/" || op == "%") {
            if (b.bits == 0) {
                if (eval) throw Fault("division by zero");
                // The value is a placeholder in an unevaluated operand, but its signedness still
                // counts for the arms of ?:.
                return {0, u};
            }
            if (u) return {op == "/" ? a.bits / b.bits : a.bits % b.bits, true};
            // This quotient does not fit int64_t and dividing would be undefined behaviour, so the
            // wrapped result INT64_MIN and the remainder 0 are given directly.
            if (a.s() == INT64_MIN && b.s() == -1) return op == "/" ? a : signedValue(0);
            return signedValue(op == "/" ? a.s() / b.s() : a.s() % b.s());
        }
        if (op == "&") return {a.bits & b.bits, u};
        if (op == "|") return {a.bits | b.bits, u};
        if (op == "^") return {a.bits ^ b.bits, u};
        // After convert() equal values have equal bits, whatever their sign. Comparisons yield a
        // signed 0 or 1 even for unsigned operands.
        if (op == "==") return boolValue(a.bits == b.bits);
        if (op == "!=") return boolValue(a.bits != b.bits);
        bool less = u ? a.bits < b.bits : a.s() < b.s();
        bool greater = u ? a.bits > b.bits : a.s() > b.s();
        if (op == "<") return boolValue(less);
        if (op == ">") return boolValue(greater);
        if (op == "<=") return boolValue(!greater);
        return boolValue(!less);  // ">="
    }

    Value unary(bool eval) {
        // A reference into `current`, good until the next token is read; it is not used after
        // prefixed() starts.
        const std::string& t = current.text;
        if (current.kind == Kind::Op && (t == "-" || t == "+" || t == "~" || t == "!" || t == "(")) {
            Nested nested(depth);
            return prefixed(eval);
        }
        return operand();
    }

    // A unary operator or a parenthesis, and what it applies to.
    Value prefixed(bool eval) {
        if (accept("-")) {
            Value v = unary(eval);
            // Subtracting from 0 in unsigned arithmetic avoids the overflow of negating INT64_MIN.
            return {0 - v.bits, v.isUnsigned};
        }
        if (accept("+")) return unary(eval);
        if (accept("~")) {
            Value v = unary(eval);
            return {~v.bits, v.isUnsigned};
        }
        if (accept("!")) return boolValue(!unary(eval).truth());
        if (accept("(")) {
            Value v = comma(eval);
            expect(")");
            return v;
        }
        return operand();
    }

    Value operand() {
        if (current.kind != Kind::Number) {
            throw Fault(current.kind == Kind::End ? std::string("operand expected at the end")
                                                  : "operand expected before '" + current.text + "'");
        }
        // Copied out before next() overwrites the token.
        Value v = current.value;
        next();
        return v;
    }

    // Refers to the caller's string, which must outlive the parser.
    const std::string& text;
    size_t pos = 0;
    // Levels open at the moment, counted up and down by Nested.
    int depth = 0;
    Token current;
};

}  // namespace

// Faults do not leave this function. `ok` is set last, after the whole text has parsed; empty text
// fails with "operand expected at the end".
IfValue evaluateIfExpression(const std::string& text) {
    IfValue result;
    try {
        Parser parser(text);
        result.value = parser.parse().truth();
        result.ok = true;
    } catch (const TooDeep& f) {
        result.problem = f.what();
        result.tooDeep = true;
    } catch (const Fault& f) {
        result.problem = f.what();
    }
    return result;
}

}  // namespace brastel
