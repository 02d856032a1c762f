/*
 * Turns a chain of inline assembly items into a list of code nodes. Labels become label nodes;
 * each instruction has its mnemonic looked up for the current processor, is converted to an
 * instruction record and, where the type needs it, gets a second record that is appended right
 * behind the first. An item that cannot be converted is reported and left out while the rest carry
 * on, so the result is null when nothing was appended.
 */
#include "compiler/back/olayer.h"

#include <string>

#include "compiler/back/driver_view.h"
#include "compiler/back/front_records.h"
#include "compiler/front/mode.h"

namespace {

const char* const kOperandNames[] = {"one", "two", "three"};

// Any index past 1 asks about the third operand, so callers must keep index below 3 themselves.
int has_operand(InstType t, InstSet set, int index) {
    switch (index) {
    case 0: return hasOperandOne(t, set);
    case 1: return hasOperandTwo(t, set);
    default: return hasOperandThree(t, set);
    }
}

symbol* resolve(const char* name) { return name ? sym_lookup_sym(name, 0) : nullptr; }

// Builds the first word's record; null when the item is dropped (1251).
inst* convert(const hinst* item, InstType t, InstSet set) {
    inst* ins = inst_create();
    ins->from_asm = 1;
    ins->opcode = t;
    int index = 0;
    const asm_operand* op = item->operands;
    for (; op && index < 3; op = op->next, ++index) {
        if (!has_operand(t, set, index)) {
            post_error(1251, item->mnemonic);
            inst_free(ins);
            return nullptr;
        }
        inst_operand& slot = ins->operand[index];
        symbol* s = op->symbol ? resolve(op->symbol) : nullptr;
        if (!s) {
            slot.type = LITERAL_OP;
            slot.data.literal = op->value;
            continue;
        }
        int reloc = getOperandReloct(t, set, index);
        // Some two-word instructions relocate their second operand only through the second word.
        // The first word's slot then stores -1 cut to 16 bits, 0xFFFF, and second_word puts the
        // real relocation in its own copy.
        bool second_word_carries = index == 1 && hasWord2(t, set) && getWord2Arg(t, set) == 2 &&
                                   getWord2Reloct(t, set) != -1;
        if (reloc == -1 && !second_word_carries) {
            post_error(1250, item->mnemonic, kOperandNames[index]);
            // The error is posted, but a literal 0 keeps the record well formed and the remaining
            // operands still get checked.
            slot.type = LITERAL_OP;
            slot.data.literal = 0;
            continue;
        }
        slot.type = SYMBOL_OP;
        slot.data.symbol.sym = s;
        slot.data.symbol.offset = op->value;
        slot.reloc = static_cast<uint16_t>(reloc);
    }
    // A leftover op means too many operands; a slot the type still expects means too few.
    if (op || (index < 3 && has_operand(t, set, index))) {
        post_error(1251, item->mnemonic);
        inst_free(ins);
        return nullptr;
    }
    return ins;
}

inst* second_word(inst* first, InstType t, InstSet set) {
    int arg = getWord2Arg(t, set);
    COMPILER_ASSERT(arg >= 1 && arg <= 3);
    inst* w = inst_create();
    w->from_asm = 1;
    w->opcode = WORD2;
    // Copied before src is changed below, since both words are cut from the same operand.
    w->operand[0] = first->operand[arg - 1];
    inst_operand& src = first->operand[arg - 1];
    if (w->operand[0].type == SYMBOL_OP) {
        w->operand[0].reloc = static_cast<uint16_t>(getWord2Reloct(t, set));
    } else if (w->operand[0].type == LITERAL_OP) {
        int32_t value = src.data.literal;
        if (t == CALL || t == GOTO) {
            // The program gives a byte address; the words hold word addresses.
            src.data.literal = value / 2;
            // Byte address 0x1234 leaves word address 0x91A in the first word, unmasked, and
            // 0x1234 >> 9 = 9 here, which is 0x91A >> 8.
            w->operand[0].data.literal = value >> 9;
        } else if (t == LFSR) {
            // For 0x123 the second word takes 0x23 and the first keeps 1.
            w->operand[0].data.literal = value & 0xFF;
            src.data.literal = (value >> 8) & 0xF;
        }
    }
    return w;
}

// ADDFSR 3, k becomes ADDULNK k: the number 3 selects the new opcode, so k moves down to operand 0
// and its old slot is cleared.
void fold_fsr3(inst* ins) {
    if (ins->opcode != ADDFSR && ins->opcode != SUBFSR) return;
    COMPILER_ASSERT(ins->operand[0].type == LITERAL_OP);
    if ((ins->operand[0].data.literal & 3) != 3) return;
    ins->opcode = ins->opcode == ADDFSR ? ADDULNK : SUBULNK;
    ins->operand[0] = ins->operand[1];
    ins->operand[1] = inst_operand{};
}

}  // namespace

ocode* objInlineAssembly(const hinst* items) {
    ocode* list = nullptr;
    InstSet set = getInstSet(GetProcessor());
    for (const hinst* item = items; item; item = item->next) {
        yylineno = item->line;
        if (item->type == LABEL_HINST) {
            list = objAppend(list, objLabel(sym_lookup_label(item->label), item->line, item->file));
            continue;
        }
        COMPILER_ASSERT(item->type == INST_HINST);
        InstType t{};
        if (!mnemonic2type(item->mnemonic, &t, set, compiler_extended_mode ? 1 : 0)) {
            post_error(1252, item->mnemonic, getDvsProcName(GetProcessor()));
            continue;
        }
        inst* ins = convert(item, t, set);
        if (!ins) continue;
        // Must precede objInst for the first word, because splitting the operand also rewrites
        // ins.
        inst* w = hasWord2(t, set) ? second_word(ins, t, set) : nullptr;
        if (compiler_extended_mode) fold_fsr3(ins);
        list = objAppend(list, objInst(ins, item->line, item->file));
        if (w) list = objAppend(list, objInst(w, item->line, item->file));
    }
    return list;
}
