// The assembler's own device, instruction, special-mnemonic and directive
// tables and their lookups.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace harlune {

enum CoreFamilyCode {
    FamilyNone = 0,
    FamilyQ5X = 1,
    FamilyQ6X = 2,
    FamilyQ7XA = 3,
    FamilyQ7XB = 4,
    FamilyData8 = 5,
    FamilyData16 = 6,
    FamilyQ8X = 7,
};

struct DeviceEntry {
    std::string name;
    uint8_t listed = 0;
    uint32_t processorType = 0;
    uint8_t coreFamily = 0;
    int32_t romLast = 0;
    int32_t bankLast = 0;
    uint8_t bankCount = 0;
    int32_t eepromLast = 0;
    uint8_t accessSplit = 0;
    uint8_t extendedAvailable = 0;
    uint8_t configTakesAddress = 0;
    uint8_t configDirectiveOnly = 0;
};

// Operand classes name the encoding routine of an instruction.
enum OperandClass : uint8_t {
    OpNoOperand, OpNoOperandQ6X, OpFileDest, OpLiteral, OpFileBit, OpCall, OpGoto, OpCallGoto,
    OpFile, OpTris, OpFileHash, OpLongCall, OpMoveFP, OpMovePF, OpBankLow, OpBankHigh,
    OpTableReadWrite, OpTableLatch, OpFileDestAccess, OpFileAccess, OpFileBitAccess,
    OpCondBranch, OpRelBranch, OpLfsr, OpScnEndLfsr, OpScnStartLfsr, OpMoveFF, OpTablePointer,
    OpFastReturn, OpFsrArith, OpUlnkArith, OpMoveSF, OpMoveSS, OpMoveFX, OpLongJump, OpMoveFW,
    OpNegateF, OpReturnAsRetlw, OpSetLat,
};

struct InstructionEntry {
    std::string mnemonic;
    uint32_t opcode = 0xFFFFFFFF;
    OperandClass operandClass = OpNoOperand;
    uint8_t operandUse = 0;  // 0 required, 1 none, 2 optional
    uint8_t extendedOnly = 0;
};

struct SpecialMnemonicEntry {
    std::string mnemonic;
    uint32_t prefixWord = 0xFFFFFFFF;
    uint32_t opcode = 0xFFFFFFFF;
    OperandClass operandClass = OpNoOperand;
    uint8_t takesOperands = 0;
};

// Directive routines; alternative names share one routine.
enum DirectiveHandler : uint8_t {
    DirDefine, DirElse, DirEndif, DirIf, DirIfdef, DirIfndef, DirInclude, DirUndefine, DirEndw,
    DirLocal, DirSet, DirWhile, DirAccessOvr, DirBankisel, DirBanksel, DirBcdirect, DirCblock,
    DirCode, DirCodePack, DirConfig, DirConstant, DirDa, DirDw, DirDb, DirDe, DirDt, DirEnd,
    DirEndc, DirEndm, DirEqu, DirError, DirErrorlevel, DirExitm, DirExpand, DirExtern, DirFill,
    DirGlobal, DirIdata, DirIdataAcs, DirList, DirMacro, DirMessg, DirNoexpand, DirNolist,
    DirOrg, DirPage, DirPagesel, DirPageselw, DirProcessor, DirRadix, DirRes, DirSpace,
    DirSubtitle, DirTitle, DirUdata, DirUdataAcs, DirUdataOvr, DirUdataShr, DirVariable,
    DirBadram, DirBadrom, DirConfigWord, DirIdlocs, DirMaxram, DirMaxrom,
};

struct DirectiveEntry {
    std::string name;
    uint8_t operandUse = 0;
    uint8_t labelAllowed = 0;
    DirectiveHandler handler = DirEnd;
    uint8_t placesData = 0;
};

// The device table in table order (the order of the window's processor list).
std::span<const DeviceEntry> DeviceTable();
// 1-based record number of a device name as the user wrote it, 0 when none.
// The name is upper-cased and a leading brand word is removed.
int FindDevice(const std::string& name);
// The name with letter case folded and a leading brand word removed.
std::string DeviceNameOf(const std::string& userName);

std::span<const InstructionEntry> InstructionTable(int coreFamily);
std::span<const SpecialMnemonicEntry> SpecialMnemonicTable(int coreFamily);
std::span<const DirectiveEntry> DirectiveTable();

// Lookups over the current tables; 1-based index or 0.
int FindInstruction(std::string_view word);
int FindSpecialMnemonic(std::string_view word);
int FindDirective(std::string_view word);
const InstructionEntry& CurrentInstruction(int index);
const SpecialMnemonicEntry& CurrentSpecialMnemonic(int index);
const DirectiveEntry& Directive(int index);

// Selects the instruction tables and the address unit for a core family.
void SelectInstructionTables(int coreFamily);
// Changes whenever SelectInstructionTables runs.
extern uint64_t InstructionTablesGeneration;

// Processor types of the LFSR-erratum group.
bool IsLfsrErrataType(uint32_t processorType);

}  // namespace harlune
