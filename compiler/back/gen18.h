// Code generation for the 18-series core: the back-end symbols, function
// frames and the primitives (two-word moves, bank selection, loads into W,
// stack-slot access, pointer loads into the FSRs, calls) that everything else
// is assembled from. Every primitive returns the head of a code list (null
// when it makes nothing) and takes the source line and file last.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "compiler/back/ocode.h"

struct symbol;
struct interrupt_info;
struct init_byte_item;
struct type;

// Special-function registers, the software stack, the math return area.
extern symbol *BSRsym, *STATUSsym, *WREGsym;
extern symbol *FSR0sym, *FSR0Lsym, *FSR0Hsym, *INDF0sym, *PREINC0sym, *POSTINC0sym, *POSTDEC0sym;
extern symbol *FSR1sym, *FSR1Lsym, *FSR1Hsym, *INDF1sym, *POSTDEC1sym, *PREINC1sym, *POSTINC1sym;
extern symbol *FSR2sym, *FSR2Lsym, *FSR2Hsym, *INDF2sym, *PREINC2sym, *POSTINC2sym, *POSTDEC2sym;
extern symbol *PLUSW0sym, *PLUSW1sym, *PLUSW2sym;
extern symbol *PRODsym, *PRODLsym, *PRODHsym;
extern symbol *TBLPTRsym, *TBLPTRLsym, *TBLPTRHsym, *TBLPTRUsym, *TABLATsym;
extern symbol *PCLsym, *PCLATHsym, *PCLATUsym, *TOSsym, *STKPTRsym;
extern symbol *StackSym, *RETVALsym;
// The math-library routines, in declaration order.
extern symbol *__div08usym, *__div08ssym, *__mod08usym, *__mod08ssym, *__div16usym, *__div16ssym,
    *__mod16usym, *__mod16ssym, *__div24usym, *__div24ssym, *__mod24usym, *__mod24ssym, *__div32usym,
    *__div32ssym, *__mod32usym, *__mod32ssym, *__mul16sym, *__mul24sym, *__mul32sym, *__addFPsym,
    *__subFPsym, *__mulFPsym, *__divFPsym, *__castFP32sym, *__castFP24sym, *__castFP16sym,
    *__castFP08sym, *__cast32sFPsym, *__cast24sFPsym, *__cast16sFPsym, *__cast08sFPsym,
    *__cast32uFPsym, *__cast24uFPsym, *__cast16uFPsym, *__cast08uFPsym, *__ltFPsym, *__gtFPsym,
    *__eqFPsym, *pow2x16sym;
constexpr int MATH_ROUTINE_COUNT = 39;

// The non-extended build's math library: its data bytes at fixed places in
// access RAM and the routines that work on them (null in the extended build).
extern symbol *AEXPsym, *BEXPsym, *AARGB0sym, *AARGB1sym, *AARGB2sym, *AARGB3sym, *AARGB4sym, *AARGB5sym,
    *AARGB6sym, *AARGB7sym, *BARGB0sym, *BARGB1sym, *BARGB2sym, *BARGB3sym, *REMB0sym, *REMB1sym, *REMB2sym,
    *REMB3sym, *TEMPsym, *TEMPB0sym, *TEMPB1sym, *TEMPB2sym, *TEMPB3sym, *FPFLAGSsym, *FPFLAGSbitssym;
extern symbol *FXD0808Usym, *FXD0808Ssym, *FXD1616Usym, *FXD1616Ssym, *FXD2424Usym, *FXD2424Ssym, *FXD3232Usym,
    *FXD3232Ssym, *FXM0808Usym, *FXM0808Ssym, *FXM1616Usym, *FXM1616Ssym, *FXM2424Usym, *FXM2424Ssym,
    *FXM3232Usym, *FXM3232Ssym, *FXM3232sym, *FPA32sym, *FPS32sym, *FPM32sym, *FPD32sym, *INT3232sym, *INT3224sym,
    *INT3216sym, *INT3208sym, *FLO3232Ssym, *FLO2432Ssym, *FLO1632Ssym, *FLO0832Ssym, *FLO3232Usym, *FLO2432Usym,
    *FLO1632Usym, *FLO0832Usym, *TALT32sym, *TALE32sym, *TAGT32sym, *TAGE32sym, *TAEQ32sym;
constexpr int MATH_DATA_COUNT = 25;

// Creates and declares the back-end symbols above (once per compilation):
// the registers and the stack, then the build's math-library symbols.
void genInitSymbols();
void genInitLibrarySymbols();
// The names of the build's math-library routines and data, as its code
// refers to them: the program's user supplies their definitions.
std::vector<std::string> runtime_library_names();
// One back-end symbol: external, extern, declared at file scope without a
// source line, so it reaches the object file only where code refers to it.
symbol* declare_backend_symbol(const char* name, type* t);
// Whether a symbol is one of the build's math-library routines; in the
// non-extended build s_is_math_symbol tells the library's data bytes, in
// the extended build the routines.
int s_is_math_function(const symbol* s);
// The single name of a math-library data byte: operands that name one byte
// of the overlapping library areas in two ways become one (symbol, offset).
// Returns whether it replaced anything; the extended build has none.
bool s_normalize_math_symref(symbol*& sym, int32_t& offset);

// Function frames.
// r: the size of the returned value.
ocode* o18ProcessFunction(ocode* body, int32_t n, int32_t p, symbol* function, int32_t r, int32_t line,
                          const char* file, int32_t end_line, const char* end_file);
ocode* s_allocate_frame(int32_t n, int32_t p, int32_t r, int32_t multi_bank, int32_t line, const char* file);
ocode* s_deallocate_frame(int32_t n, int32_t p, int32_t r, int32_t multi_bank, int32_t line, const char* file);
ocode* s_process_non_interrupt(int32_t n, int32_t p, int32_t r, int32_t multi_bank, ocode* body, int32_t line,
                               const char* file, int32_t end_line, const char* end_file);
[[noreturn]] void obj_pragma();

// Moves and loads.
ocode* o18MovFFX(int32_t n, symbol* src, int32_t soff, symbol* dst, int32_t doff, int32_t line, const char* file);
ocode* o18MovWF(symbol* s, int32_t off, int32_t a, int32_t line, const char* file);
ocode* o18Banksel(symbol* s, int32_t off, int32_t line, const char* file);
ocode* o18LoadW(symbol* s, int32_t off, int32_t banked, int32_t line, const char* file);
ocode* o18MovSS(int32_t k1, int32_t k2, int32_t line, const char* file);
ocode* o18MovSF(int32_t k, symbol* dst, int32_t doff, int32_t line, const char* file);
ocode* o18MoveWToStack(int32_t k, int32_t line, const char* file);
ocode* o18MoveFToStack(symbol* s, int32_t off, int32_t k, int32_t line, const char* file);
ocode* o18LoadStack(int32_t k, symbol* dst, int32_t doff, int32_t n, int32_t line, const char* file);
ocode* o18LoadStackW(int32_t k, int32_t line, const char* file);

// Stack blocks, stack pointer, pushes and pops.
ocode* o18_initialize_stack_block_idx(int32_t k, const init_byte_item* items, int32_t line, const char* file);
ocode* o18_initialize_stack_block(int32_t k, const init_byte_item* items, int32_t line, const char* file);
inline ocode* o18InitializeStackBlock(int32_t k, const init_byte_item* items, int32_t line, const char* file) {
    return o18_initialize_stack_block(k, items, line, file);
}
ocode* o18StackAlloc(int32_t n, int32_t line, const char* file);
ocode* o18Push(symbol* s, int32_t off, int32_t n, int32_t line, const char* file);
ocode* o18PushRev(symbol* s, int32_t off, int32_t n, int32_t line, const char* file);
ocode* o18Pop(symbol* s, int32_t off, int32_t n, int32_t line, const char* file);
ocode* o18PopRev(symbol* s, int32_t off, int32_t n, int32_t line, const char* file);

// Address loads.
ocode* o18LoadFSR(int32_t fsr, symbol* s, int32_t off, int32_t line, const char* file);
ocode* o18LoadScnEndFSR(symbol* s, int32_t off, int32_t fsr, int32_t line, const char* file);
ocode* o18LoadAddressF(int32_t n, symbol* dst, int32_t doff, int32_t a, symbol* src, int32_t soff, int32_t line,
                       const char* file);
ocode* o18LoadStackSymAddress(int32_t k, symbol* dst, int32_t doff, int32_t banked, int32_t line,
                              const char* file);

// Calls.
ocode* o18_call_direct(symbol* function, int32_t off, int32_t p, int32_t line, const char* file);
ocode* o18_call_indirect(symbol* ptr, int32_t off, int32_t banked, int32_t p, int32_t wide, int32_t line,
                         const char* file);
ocode* s_call_pop_argframe(int32_t p, int32_t line, const char* file);
ocode* o18CallTORMATH(symbol* routine, int32_t line, const char* file);

// Trailing-instruction removal: the new head (null when nothing is left);
// *count, when asked for, receives the number of nodes left.
ocode* o18RemoveTrailingPOSTINCs(ocode* list, int32_t* count);
ocode* o18RemoveTrailingPOSTDECs(ocode* list, int32_t* count);
ocode* o18RemoveTrailingTBLRDPOSTINCs(ocode* list, int32_t* count);
ocode* o18RemoveTrailingTBLRDPOSTDECs(ocode* list, int32_t* count);

// Cost helpers of the labelers.
int count_set_bits(uint32_t value);
int log2(uint32_t value);

// Interrupt context.
ocode* s_process_interrupt(interrupt_info* info, int32_t n, int32_t multi_bank, ocode* body, int32_t line,
                           const char* file, int32_t end_line, const char* end_file);
int s_does_make_function_call(const ocode* body);
int s_is_math_symbol(const symbol* s);
// 1: the function's code writes the location; 2: a call may change it.
int s_does_change_MATH_DATA(const ocode* body);
int s_does_change_PROD(const ocode* body);
int s_does_change_TBLPTR(const ocode* body);
int s_does_change_TBLPTRU(const ocode* body);
int s_does_change_TABLAT(const ocode* body);
int s_does_change_PCLAT(const ocode* body);
int s_does_change_PCLATU(const ocode* body);
int s_does_change_FSR0(const ocode* body);
int s_does_change_FSR2(const ocode* body);
