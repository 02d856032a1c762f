// The code of the 16-, 24- and 32-bit compares, written per rule in the
// assembler notation the rule tables use ("MOVF R.0,W; SUBWF [L.0],W;
// BN +5"), and turned into code nodes here. The operands of a rule are
// read from its grammar text: L is kid 0 and R kid 1 (the nonterminal
// leaves from left to right), so a row names bytes and slots of its kids
// the way a reader of the grammar line does.
//
// Notation understood by `emit` (items separated by ';'):
//   operands   L.i R.i (byte i of a kid's location), [L.i] [R.i] (stack slot
//              k+i of a kid), and the registers TABLAT, WREG, STATUS, PRODL,
//              PRODL+1, INDF0, POSTINC0, POSTDEC0, PREINC0, PLUSW0, INDF1,
//              POSTINC1, POSTDEC1, PLUSW1, INDF2, POSTINC2, POSTDEC2, PLUSW2
//   file ops   MOVF SUBWF SUBWFB SUBFWB RLCF XORWF IORWF ANDWF COMF INCF DECF
//              (x,W or x,F), MOVWF x, CLRF x, SETF x, MOVFF x,y (no slots)
//   literals   MOVLW n, MOVLW #L.i / #R.i (byte i of the constant the kid or
//              the pattern's constant leaf brings), MOVLW #M.i (a tested
//              mask), MOVLW [L.i] (the offset k+i of a kid's stack slot, for
//              a PLUSW2 access), SUBLW #X.0, XORLW #X.i, ANDLW #M.i
//   other      BSF/BCF STATUS,C, BANKSEL L / L.i, SUBFSR FSRn,k, TBLRD* TBLRD*+
//              TBLRD*- TBLRD+*, BRA BN BNN BC BNC BNZ +n, BTFBS/BTFBC x,7,+n
//   guards     ?neg ?pos ?addr ?all: the items that follow apply only when
//              the rule's constant is a negative integer, a non-negative
//              integer, an address (sign known at link time), or always.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "action_support.h"

namespace sel::act {

// The top-level operands of a rule text "OP(a,b)", nested parentheses kept
// whole; none when the text has no parenthesis.
std::vector<std::string> operandsOf(std::string_view t);

// Order in which the kids' code lists start the rule's list.
enum class Join { LR, RL, L };

class CompareCode {
public:
    CompareCode(pcodell_t* p, int rule, const char* grammarPart);
    // The same for a rule whose text the caller gives (a rule of the
    // non-extended grammar's own, whose number names no extended rule).
    CompareCode(pcodell_t* p, int rule, const char* grammarPart, std::string_view ruleText);

    // Starts the list with the kids' code in the given order.
    CompareCode& join(Join j);
    CompareCode& emit(std::string_view text);
    CompareCode& add(ocode* more) {
        code_ << more;
        return *this;
    }
    // Leaves the list in the rule's own frame.
    void finish() { own().ilist = code_.head(); }

    const Code& at() const { return code_; }
    int rule() const { return rule_; }
    const char* part() const { return part_; }
    // Byte count of the compared values and the operator's name ("LT24S").
    int width() const { return width_; }
    const std::string& op() const { return op_; }
    bool isSigned() const { return op_.back() == 'S'; }
    bool lessThan() const { return op_.rfind("LT", 0) == 0; }

    // The kid's class as the grammar names it ("v24ram16"); the class of a
    // byte under a widening operator is the byte's own.
    const std::string& kidClass(char letter) const { return kids_.at(index(letter)); }
    Frame& kidFrame(char letter) const { return kid(index(letter)); }
    // The kid as an operand of the multi-byte builders: symbol (INDF0, the
    // program-memory marker, none for a slot), offset and bank flag.
    struct Place {
        symbol* sym;
        int32_t offset;
        int32_t banked;
    };
    Place place(char letter) const;

    // The pattern's constant leaf (left or right operand) as a number; the
    // rule stops when there is none.
    uint32_t leafValue() const;
    // Stops with an internal error when the leaf does not hold `want`.
    void requireLeaf(uint32_t want) const;
    // Stops when a general-constant kid is a float.
    void refuseFloat() const;

private:
    enum class Sign { Negative, NonNegative, Address };

    int index(char letter) const;
    Sign constantSign() const;
    void item(std::string_view text);
    ocode* constantByte(int opcode, char who, int byte) const;
    uint32_t leafOf(bool mask) const;

    pcodell_t* p_;
    int rule_;
    const char* part_;
    Code code_;
    std::string op_;
    int width_ = 2;
    std::vector<std::string> kids_;
    // Where the pattern's constant leaf stands: 0 none, 'L' or 'R'; and
    // where the mask leaf of a tested AND stands.
    char leaf_ = 0, maskLeaf_ = 0;
    int guard_ = 0;  // 0 all, else the Sign + 1 the items need
};

}  // namespace sel::act
