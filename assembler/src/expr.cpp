#include "expr.h"

#include <memory>
#include <string_view>

#include "lister.h"
#include "platform/check.h"
#include "seams.h"
#include "state.h"
#include "symtab.h"
#include "toolbox.h"
#include "LanguageToolShared/reloc_types.h"

namespace harlune {

int RelocType = 0;
bool SectionOperand = false;

namespace {

enum NodeKind { Leaf = 0, Binary = 1, Unary = 2 };

struct ExprNode {
    NodeKind kind = Leaf;
    int32_t value = 0;
    std::string name;
    int symKind = KindConstant;
    int32_t sectionId = 0;
    int32_t objectSymbol = -1;
    std::unique_ptr<ExprNode> left, right;
    std::string op;
    int precedence = 0;
};
using Node = std::unique_ptr<ExprNode>;

const char* const kOperatorWords[] = {
    "UPPER", "HIGH", "LOW", "PAGE", "BANK", "SCNSZ_LOW", "SCNSZ_HIGH", "SCNSZ_UPPER",
    "SCNEND_LOW", "SCNEND_HIGH", "SCNEND_UPPER", "SCNSTART_LOW", "SCNSTART_HIGH", "SCNSTART_UPPER"};

// The name is compared as if upper-cased.
bool isOperatorWord(const std::string& name) {
    // Every operator word starts with one of these letters.
    char first = name.empty() ? '\0' : name[0];
    if (first >= 'a' && first <= 'z') first = static_cast<char>(first - 'a' + 'A');
    if (std::string_view("UHLPBS").find(first) == std::string_view::npos || first == '\0') return false;
    for (const char* w : kOperatorWords) {
        if (EqualsUpperCase(name, w)) return true;
    }
    return false;
}

bool isSectionOperator(const std::string& op) {
    return op.rfind("SCNSZ_", 0) == 0 || op.rfind("SCNEND_", 0) == 0 || op.rfind("SCNSTART_", 0) == 0;
}

bool isHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

// Converts a digit run in a radix; digits outside it are reported and skipped.
int32_t convertDigits(const std::string& run, int radix) {
    uint32_t value = 0;
    for (char c : run) {
        int digit = -1;
        if (c >= '0' && c <= '9') digit = c - '0';
        else if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
        else if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
        if (digit < 0 || digit >= radix) {
            const char* name = radix == 2 ? " in binary" : radix == 10 ? " in decimal"
                             : radix == 16 ? " in hexidecimal" : " in octal";
            ReportError(7, std::string(1, c) + name);
            continue;
        }
        value = value * static_cast<uint32_t>(radix) + static_cast<uint32_t>(digit);
    }
    return static_cast<int32_t>(value);
}

int32_t characterValue(const std::string& content) {
    if (!content.empty() && content[0] == '\\') {
        if (content.size() == 2) {
            char e = content[1];
            switch (e) {
            case 'a': case 'A': return 7;
            case 'b': case 'B': return 8;
            case 'f': case 'F': return 12;
            case 'n': case 'N': return 10;
            case 'r': case 'R': return 13;
            case 't': case 'T': return 9;
            case 'v': case 'V': return 11;
            case '0': return 0;
            case '\\': case '\'': case '"': case '?': return static_cast<unsigned char>(e);
            default: ReportError(7, std::string(1, e)); return 0;
            }
        }
        if (content.size() > 2 && content[1] >= '0' && content[1] <= '7') {
            return convertDigits(content.substr(1, 3), 8);
        }
        if (content.size() > 2 && (content[1] == 'x' || content[1] == 'X')) {
            return convertDigits(content.substr(2, 2), 16);
        }
        ReportError(8, "\\");
        return 0;
    }
    if (content.size() != 1) ReportError(24, "expected single character");
    return content.empty() ? 0 : static_cast<unsigned char>(content[0]);
}

struct Operand {
    std::string token;
    bool operatorWord = false;
    int32_t value = 0;
    int kind = KindConstant;
    int32_t sectionId = 0;
    int32_t objectSymbol = -1;
    std::string symbolName;  // empty for numbers and characters
};

// The quoted text starting at q; moves p past the closing quote.
std::string quotedContent(const std::string& t, size_t q, size_t& p) {
    size_t close = ClosingQuote(t, q);
    if (close >= t.size()) {
        ReportWarning(9);
        p = t.size();
        return t.substr(q + 1);
    }
    p = close + 1;
    return t.substr(q + 1, close - q - 1);
}

Operand ScanOperand(const std::string& t, size_t& p) {
    Operand result;
    if (p >= t.size()) return result;
    size_t start = p;
    char c = t[p];
    char next = p + 1 < t.size() ? t[p + 1] : '\0';
    auto finish = [&](int32_t value) {
        result.value = value;
        result.token = t.substr(start, p - start);
        return result;
    };
    if (c == '\'' || c == '"') return finish(characterValue(quotedContent(t, p, p)));
    if ((c == 'A' || c == 'a') && next == '\'') return finish(characterValue(quotedContent(t, p + 1, p)));
    if (next == '\'') {
        int radix = 0;
        switch (c) {
        case 'B': case 'b': radix = 2; break;
        case 'D': case 'd': radix = 10; break;
        case 'H': case 'h': radix = 16; break;
        case 'O': case 'o': case 'Q': case 'q': radix = 8; break;
        default: break;
        }
        if (radix != 0) return finish(convertDigits(quotedContent(t, p + 1, p), radix));
    }
    if (c == '.' && !SectionOperand) {
        ++p;
        size_t runStart = p;
        while (p < t.size() && isHexDigit(t[p])) ++p;
        if (p == runStart) {
            ReportError(7);
            return finish(0);
        }
        return finish(convertDigits(t.substr(runStart, p - runStart), 10));
    }
    if (c == '\\') {
        ++p;
        size_t runStart = p;
        while (p < t.size() && isHexDigit(t[p])) ++p;
        if (p == runStart) ReportError(7);
        return finish(convertDigits(t.substr(runStart, p - runStart), 8));
    }
    if (IsIdentStart(static_cast<unsigned char>(c))) {
        while (p < t.size() && IsIdentChar(static_cast<unsigned char>(t[p]))) ++p;
        std::string name = t.substr(start, p - start);
        if (isOperatorWord(name)) {
            result.token = UpperCase(name);
            result.operatorWord = true;
            return result;
        }
        std::string lookup = SectionOperand ? "." + name : name;
        OperandSymbol symbol = LookupOperandSymbol(lookup);
        result.token = std::move(name);
        result.symbolName = std::move(lookup);
        result.value = symbol.value;
        result.kind = symbol.kind;
        result.sectionId = symbol.placement.sectionId;
        result.objectSymbol = symbol.placement.objectSymbol;
        switch (result.kind) {
        case 46: case 47: case 137: case 138: case 139: case 140: case 141: case 142: break;
        default: ReportWarning(25, result.token); break;
        }
        return result;
    }
    if (c >= '0' && c <= '9') {
        if (c == '0' && (next == 'x' || next == 'X') && p + 2 < t.size()) {
            p += 2;
            size_t runStart = p;
            while (p < t.size() && isHexDigit(t[p])) ++p;
            return finish(convertDigits(t.substr(runStart, p - runStart), 16));
        }
        size_t runStart = p;
        while (p < t.size() && isHexDigit(t[p])) ++p;
        std::string run = t.substr(runStart, p - runStart);
        char suffix = p < t.size() ? t[p] : '\0';
        if (suffix == 'H' || suffix == 'h') {
            ++p;
            return finish(convertDigits(run, 16));
        }
        if (suffix == 'O' || suffix == 'o' || suffix == 'Q' || suffix == 'q') {
            ++p;
            return finish(convertDigits(run, 8));
        }
        if (Radix != 1 && !run.empty()) {
            char last = run.back();
            if (last == 'B' || last == 'b') return finish(convertDigits(run.substr(0, run.size() - 1), 2));
            if (last == 'D' || last == 'd') return finish(convertDigits(run.substr(0, run.size() - 1), 10));
        }
        int radix = Radix == 0 ? 10 : Radix == 2 ? 8 : 16;
        return finish(convertDigits(run, radix));
    }
    return result;
}

class Parser {
public:
    Parser(const std::string& text, bool& ok) : t_(text), ok_(ok) {}

    Node parse() {
        if (SectionOperand) {
            std::string name = Trim(t_);
            if (!IsValidName(name, 1)) ReportError(62, name);
            DefineSymbol("." + name, KindExternal, 0);
        }
        while (ok_) {
            if (!step()) break;
        }
        if (ok_ && root_ && root_->kind == Binary && !root_->right) fail(28);
        return std::move(root_);
    }

private:
    void fail(int k, const std::string& argument = "") {
        ReportError(k, argument);
        ok_ = false;
    }

    bool complete() const {
        return root_ && (root_->kind != Binary || root_->right != nullptr);
    }
    bool binaryOpen() const { return root_ && root_->kind == Binary && !root_->right; }

    // Places an operand node; false when no place is free.
    bool placeOperand(Node node) {
        if (!root_) root_ = std::move(node);
        else if (binaryOpen()) root_->right = std::move(node);
        else return false;
        return true;
    }

    // The primary after an operator: an optional minus, then a group, or
    // one character with the identifier characters after it, extended
    // through a following quoted part.
    Node readPrimary() {
        while (p_ < t_.size() && IsBlank(t_[p_])) ++p_;
        size_t start = p_;
        if (p_ < t_.size() && t_[p_] == '-') ++p_;
        if (p_ < t_.size()) {
            if (t_[p_] == '(') {
                size_t close = MatchingParen(t_, p_);
                p_ = close < t_.size() ? close + 1 : t_.size();
            } else if (t_[p_] == '\'' || t_[p_] == '"') {
                size_t close = ClosingQuote(t_, p_);
                p_ = close < t_.size() ? close + 1 : t_.size();
            } else {
                ++p_;
                while (p_ < t_.size() && IsIdentChar(static_cast<unsigned char>(t_[p_]))) ++p_;
                if (p_ < t_.size() && t_[p_] == '\'') {
                    size_t close = ClosingQuote(t_, p_);
                    p_ = close < t_.size() ? close + 1 : t_.size();
                }
            }
        }
        std::string primary = t_.substr(start, p_ - start);
        bool saved = SectionOperand;
        SectionOperand = false;
        Parser inner(primary, ok_);
        Node node = inner.parse();
        SectionOperand = saved;
        if (ok_ && !node) fail(28);
        return node;
    }

    Node makeLeaf(const Operand& operand) {
        auto leaf = std::make_unique<ExprNode>();
        leaf->value = operand.value;
        leaf->name = operand.symbolName.empty() ? operand.token : operand.symbolName;
        leaf->symKind = operand.symbolName.empty() ? KindConstant : operand.kind;
        leaf->sectionId = operand.sectionId;
        leaf->objectSymbol = operand.objectSymbol;
        return leaf;
    }

    Node dollar() {
        int32_t value = AddressUnit == 1 ? LocationCounter / 2 : LocationCounter;
        Operand operand;
        operand.token = "$";
        operand.value = value;
        if (!ObjectMode) return makeLeaf(operand);
        if (!obj::HasCurrentSection()) {
            ReportError(50);
            return makeLeaf(operand);
        }
        std::string label(1, '_');
        label += obj::CurrentSectionName();
        label += '_';
        label += Hex4(static_cast<uint32_t>(value));
        DefineSymbol(label, KindAddress, value);
        Placement placement = SymbolPlacement(label);
        operand.symbolName = label;
        operand.kind = KindAddress;
        operand.sectionId = placement.sectionId;
        operand.objectSymbol = placement.objectSymbol;
        return makeLeaf(operand);
    }

    void binary(const std::string& op) {
        if (!root_ || binaryOpen()) {
            fail(28);
            return;
        }
        auto node = std::make_unique<ExprNode>();
        node->kind = Binary;
        node->op = op;
        node->precedence = OperatorPrecedence(op);
        if (root_->kind == Leaf || root_->precedence >= node->precedence) {
            node->left = std::move(root_);
            root_ = std::move(node);
            return;
        }
        node->left = std::move(root_->right);
        ExprNode* placed = node.get();
        root_->right = std::move(node);
        placed->right = readPrimary();
    }

    void unary(const std::string& op) {
        if (complete()) {
            fail(28);
            return;
        }
        bool section = isSectionOperator(op);
        if (section && !ObjectMode) ReportError(47, op);
        auto node = std::make_unique<ExprNode>();
        node->kind = Unary;
        node->op = op;
        node->precedence = 8;
        ExprNode* placed = node.get();
        placeOperand(std::move(node));
        if (section) {
            // The operand names a section; it is checked as a whole.
            while (p_ < t_.size() && IsBlank(t_[p_])) ++p_;
            size_t start = p_;
            readPrimaryText();
            std::string text = t_.substr(start, p_ - start);
            SectionOperand = true;
            Parser inner(text, ok_);
            placed->right = inner.parse();
            SectionOperand = false;
            if (ok_ && !placed->right) fail(28);
        } else {
            placed->right = readPrimary();
        }
    }

    // Moves over a primary's text without parsing it.
    void readPrimaryText() {
        if (p_ < t_.size() && t_[p_] == '-') ++p_;
        if (p_ >= t_.size()) return;
        if (t_[p_] == '(') {
            size_t close = MatchingParen(t_, p_);
            p_ = close < t_.size() ? close + 1 : t_.size();
            return;
        }
        ++p_;
        while (p_ < t_.size() && IsIdentChar(static_cast<unsigned char>(t_[p_]))) ++p_;
    }

    // One token; false at the end of the text.
    bool step() {
        while (p_ < t_.size() && IsBlank(t_[p_])) ++p_;
        if (p_ >= t_.size()) return false;
        size_t before = p_;
        Operand operand = ScanOperand(t_, p_);
        if (!operand.token.empty() || p_ != before) {
            if (operand.operatorWord) {
                unary(operand.token);
                return true;
            }
            if (!placeOperand(makeLeaf(operand))) fail(12);
            return true;
        }
        std::string two = t_.substr(p_, 2);
        if (two.size() == 2 && std::string(" << >> && || == <= >= != ").find(" " + two + " ") != std::string::npos) {
            p_ += 2;
            binary(two);
            return true;
        }
        char c = t_[p_];
        if (c == '(') {
            size_t close = MatchingParen(t_, p_);
            if (close >= t_.size()) {
                fail(9);
                return false;
            }
            std::string inside = t_.substr(p_ + 1, close - p_ - 1);
            p_ = close + 1;
            Parser inner(inside, ok_);
            Node group = inner.parse();
            if (!ok_) return false;
            if (!group) {
                fail(24);
                return false;
            }
            if (group->kind != Leaf) group->precedence = 9;
            if (!placeOperand(std::move(group))) fail(12);
            return true;
        }
        if (c == ')') {
            fail(10);
            return false;
        }
        if (std::string("*/&|^%<>").find(c) != std::string::npos) {
            ++p_;
            binary(std::string(1, c));
            return true;
        }
        if (c == '!' || c == '~') {
            ++p_;
            unary(std::string(1, c));
            return true;
        }
        if (c == '$') {
            ++p_;
            if (!placeOperand(dollar())) fail(12);
            return true;
        }
        if (c == '+' || c == '-') {
            ++p_;
            bool isBinary = p_ >= t_.size() || t_[p_] == ' ' || complete();
            if (isBinary) binary(std::string(1, c));
            else unary(std::string(1, c));
            return true;
        }
        fail(8, std::string(1, c));
        return false;
    }

    const std::string& t_;
    bool& ok_;
    size_t p_ = 0;
    Node root_;
};

int32_t wrapAdd(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b)); }
int32_t wrapSub(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b)); }
int32_t wrapMul(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b)); }

int32_t shiftLeft(int32_t v, int32_t count) {
    if (count < 0) return static_cast<int32_t>(static_cast<uint32_t>(v) >> (wrapSub(0, count) & 31));
    return static_cast<int32_t>(static_cast<uint32_t>(v) << (count & 31));
}

int32_t highByte(int32_t v) {
    if (v < 0 || v > 0xFFFF) ReportMessage(11);
    return (v >> 8) & 0xFF;
}

int32_t EvaluateTree(const ExprNode* node) {
    if (node == nullptr) return 0;
    if (node->kind == Leaf) return node->value;
    int32_t r = EvaluateTree(node->right.get());
    const std::string& op = node->op;
    if (node->kind == Unary) {
        if (op == "+") return r;
        if (op == "-") return wrapSub(0, r);
        if (op == "!") return r == 0 ? 1 : 0;
        if (op == "~") return ~r;
        if (op == "LOW") return r & 0xFF;
        if (op == "UPPER") return (r >> 16) & 0xFF;
        if (op == "HIGH" || op == "PAGE" || op == "BANK") return highByte(r);
        return 0;
    }
    int32_t l = EvaluateTree(node->left.get());
    if (op == "*") return wrapMul(l, r);
    if (op == "/" || op == "%") {
        if (r == 0) {
            ReportError(14);
            return 0;
        }
        // The one quotient that does not fit wraps around like the rest.
        if (l == INT32_MIN && r == -1) return op == "/" ? INT32_MIN : 0;
        return op == "/" ? l / r : l % r;
    }
    if (op == "+") return wrapAdd(l, r);
    if (op == "-") return wrapSub(l, r);
    if (op == "<<") return shiftLeft(l, r);
    if (op == ">>") return shiftLeft(l, wrapSub(0, r));
    if (op == "&") return l & r;
    if (op == "|") return l | r;
    if (op == "^") return l ^ r;
    if (op == "&&") return (l != 0 && r != 0) ? 1 : 0;
    if (op == "||") return (l != 0 || r != 0) ? 1 : 0;
    if (op == "<") return l < r;
    if (op == ">") return l > r;
    if (op == "<=") return l <= r;
    if (op == ">=") return l >= r;
    if (op == "==") return l == r;
    if (op == "!=") return l != r;
    return 0;
}

bool isRelocatableLeaf(const ExprNode* node) {
    return node != nullptr && node->kind == Leaf && !node->name.empty() &&
           (node->symKind == KindAddress || node->symKind == KindExternal ||
            node->symKind == KindGlobal || node->symKind == KindSection);
}

bool isConstant(const ExprNode* node) {
    return node == nullptr || (node->kind == Leaf && !isRelocatableLeaf(node));
}

void FoldLabelDifference(Node& node) {
    if (!node) return;
    FoldLabelDifference(node->left);
    FoldLabelDifference(node->right);
    if (node->kind == Binary && node->op == "-" && node->left && node->right &&
        node->left->kind == Leaf && node->right->kind == Leaf &&
        node->left->symKind == KindAddress && node->right->symKind == KindAddress &&
        node->left->sectionId == node->right->sectionId) {
        auto leaf = std::make_unique<ExprNode>();
        leaf->value = wrapSub(node->left->value, node->right->value);
        node = std::move(leaf);
    }
}

void FoldConstants(Node& node) {
    if (!node) return;
    FoldConstants(node->left);
    FoldConstants(node->right);
    if (node->kind == Leaf) {
        if (!isRelocatableLeaf(node.get())) {
            node->symKind = KindConstant;
            node->name.clear();
        }
        return;
    }
    if (isConstant(node->left.get()) && isConstant(node->right.get())) {
        auto leaf = std::make_unique<ExprNode>();
        leaf->value = EvaluateTree(node.get());
        node = std::move(leaf);
    }
}

void RecordRelocation(const ExprNode* root) {
    const ExprNode* tree = root;
    if (tree->kind == Unary) {
        static const struct { const char* word; int type; } kTypes[] = {
            {"LOW", RELOCT_LOW}, {"HIGH", RELOCT_HIGH}, {"UPPER", RELOCT_UPPER},
            {"SCNSZ_LOW", RELOCT_SCNSZ_LOW}, {"SCNSZ_HIGH", RELOCT_SCNSZ_HIGH},
            {"SCNSZ_UPPER", RELOCT_SCNSZ_UPPER}, {"SCNEND_LOW", RELOCT_SCNEND_LOW},
            {"SCNEND_HIGH", RELOCT_SCNEND_HIGH}, {"SCNEND_UPPER", RELOCT_SCNEND_UPPER},
            {"SCNSTART_LOW", RELOCT_LOW}, {"SCNSTART_HIGH", RELOCT_HIGH},
            {"SCNSTART_UPPER", RELOCT_UPPER}};
        for (const auto& entry : kTypes) {
            if (tree->op == entry.word) {
                RelocType = entry.type;
                tree = tree->right.get();
                break;
            }
        }
    }
    const ExprNode* symbol = nullptr;
    int32_t addend = 0;
    if (tree != nullptr && isRelocatableLeaf(tree)) {
        symbol = tree;
    } else if (tree != nullptr && tree->kind == Binary && tree->left && tree->right) {
        const ExprNode* l = tree->left.get();
        const ExprNode* r = tree->right.get();
        if (tree->op == "+" && isRelocatableLeaf(l) && r->kind == Leaf && isConstant(r)) {
            symbol = l;
            addend = r->value;
        } else if (tree->op == "+" && isRelocatableLeaf(r) && l->kind == Leaf && isConstant(l)) {
            symbol = r;
            addend = l->value;
        } else if (tree->op == "-" && isRelocatableLeaf(l) && r->kind == Leaf && isConstant(r)) {
            symbol = l;
            addend = wrapSub(0, r->value);
        }
    } else if (tree != nullptr && tree->kind == Unary && tree->op == "+" && isRelocatableLeaf(tree->right.get())) {
        symbol = tree->right.get();
    }
    if (symbol != nullptr && (addend < -32768 || addend > 32767)) {
        // The object format holds a 16-bit signed offset; never cut it.
        ReportError(26, RadixText(addend) + " not between " + RadixText(-32768) + " and " + RadixText(32767));
        return;
    }
    if (symbol != nullptr && obj::WriteRelocation(symbol->objectSymbol, static_cast<int16_t>(addend))) {
        OperandRelocatable = true;
        return;
    }
    ReportError(51);
}

}  // namespace

int OperatorPrecedence(const std::string& op) {
    static const char* const groups[] = {" || ", " && ", " ^ | ", " & ", " >= > < <= == != ",
                                         " << >> ", " + - ", " * / % "};
    // Searched strongest first so that the levels come out as 7 down to 0.
    for (int level = 7; level >= 0; --level) {
        if (std::string(groups[level]).find(" " + op + " ") != std::string::npos) return level;
    }
    return -1;
}

namespace {

// The end of the one operand a text holds when it is nothing but a name or
// a number (blanks around it); npos for anything else, which the parser
// takes. It predicts what ScanOperand takes, so that the operand is
// scanned once, with its errors and references, and never again.
size_t singleOperandEnd(const std::string& t, size_t p) {
    if (p >= t.size()) return std::string::npos;
    char c = t[p];
    size_t end = p;
    if (IsIdentStart(static_cast<unsigned char>(c)) && c != '.') {
        while (end < t.size() && IsIdentChar(static_cast<unsigned char>(t[end]))) ++end;
    } else if (c >= '0' && c <= '9') {
        char next = p + 1 < t.size() ? t[p + 1] : '\0';
        bool hex = c == '0' && (next == 'x' || next == 'X') && p + 2 < t.size();
        end = hex ? p + 2 : p;
        while (end < t.size() && isHexDigit(t[end])) ++end;
        if (!hex && end < t.size() && std::string_view("HhOoQq").find(t[end]) != std::string_view::npos) ++end;
    } else {
        return std::string::npos;
    }
    for (size_t i = end; i < t.size(); ++i) {
        if (!IsBlank(t[i])) return std::string::npos;
    }
    return end;
}

// The value of a text that is one run of decimal digits, each within the
// radix, between blanks: what the scan of one number would give, without
// building the operand. False for any other text.
bool plainNumber(const std::string& text, size_t p, int32_t& value) {
    const uint32_t radix = Radix == 0 ? 10 : Radix == 2 ? 8 : 16;
    size_t q = p;
    uint32_t v = 0;
    while (q < text.size() && text[q] >= '0' && text[q] <= '9') {
        uint32_t digit = static_cast<uint32_t>(text[q] - '0');
        if (digit >= radix) return false;
        v = v * radix + digit;
        ++q;
    }
    if (q == p) return false;
    for (size_t i = q; i < text.size(); ++i) {
        if (!IsBlank(text[i])) return false;
    }
    value = static_cast<int32_t>(v);
    return true;
}

}  // namespace

int32_t EvaluateExpression(const std::string& text, bool allowRelocatable) {
    OperandRelocatable = false;
    if (!SectionOperand) {
        // Most operands are one name or number: the tree the parser would
        // build is then one leaf, evaluated here as the tree would be.
        size_t p = 0;
        while (p < text.size() && IsBlank(text[p])) ++p;
        int32_t number = 0;
        if (plainNumber(text, p, number)) return number;
        size_t end = singleOperandEnd(text, p);
        if (end != std::string::npos) {
            Operand operand = ScanOperand(text, p);
            if (!operand.operatorWord && p == end) {
                bool relocatable = !operand.symbolName.empty() &&
                                   (operand.kind == KindAddress || operand.kind == KindExternal ||
                                    operand.kind == KindGlobal || operand.kind == KindSection);
                if (!ObjectMode || !relocatable) return operand.value;
                if (allowRelocatable && obj::WriteRelocation(operand.objectSymbol, 0)) {
                    OperandRelocatable = true;
                    return 0;
                }
                ReportError(51);
                return 0;
            }
            PLATFORM_CHECK(operand.operatorWord);
        }
    }
    bool ok = true;
    Parser parser(text, ok);
    Node tree = parser.parse();
    if (!ok) return 0;
    if (!ObjectMode) return EvaluateTree(tree.get());
    FoldLabelDifference(tree);
    FoldConstants(tree);
    if (!tree) return 0;
    if (isConstant(tree.get())) return tree->value;
    if (allowRelocatable) {
        RecordRelocation(tree.get());
    } else {
        ReportError(51);
    }
    return 0;
}

}  // namespace harlune
