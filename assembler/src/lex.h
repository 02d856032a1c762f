// The line engine: line sources, the line scanner and dispatch.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace harlune {

enum OpcodeKind { KindNone = 0, KindDirective = 1, KindInstruction = 2, KindSpecial = 3,
                  KindAssignment = 4, KindMacroCall = 5 };

struct SplitResult {
    bool ok = false;
    std::string label, opcode, operand;
    OpcodeKind kind = KindNone;
    int index = 0;
};

struct WhileLevel {
    std::string condition;
    std::vector<std::string> body;
    std::string endwText;
    uint16_t whileLine = 0;
    uint8_t fileIndex = 0;
    int iterations = 0;
    int current = -1;  // next body line; -1 at the start of an iteration
    bool finished = false;
};
constexpr int kMaxWhileDepth = 8;
extern int WhileDepth;
extern std::vector<WhileLevel> WhileLevels;

void PrepareLine(std::string& line, std::string& code);
void ProcessLine(std::string& line, const std::string& code);
bool NextRawLine(std::string& text);
size_t CommentStart(const std::string& text);
SplitResult SplitLine(const std::string& code);
bool Assembling();
bool IsConditionalName(const std::string& opcode);
void UnwindSourceStack(int kind);
void AssignSymbol(const std::string& name, const std::string& op, const std::string& operand);
std::string ExpandTabs(const std::string& text);
void ResetLinePassState();

// Reads a WHILE body after the WHILE line; false when the source ended
// before its ENDW.
void WhileDirective(const std::string& operand);
void EndwDirective(const std::string& operand);

}  // namespace harlune
