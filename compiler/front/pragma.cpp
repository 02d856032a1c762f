// The "#pragma" lines: sections, temporary data, interrupts, variable
// locations and configuration settings, and the device's configuration
// bytes with their help listing and their sections in the object file.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "LanguageToolShared/device_data.h"
#include "LanguageToolShared/mgproc.h"
#include "compiler/front/cparse.h"
#include "compiler/front/driver.h"
#include "compiler/front/front_support.h"
#include "compiler/front/mode.h"
#include "compiler/front/phases.h"
#include "compiler/front/pragma.h"
#include "compiler/front/pooled_records.h"
#include "compiler/front/scan.h"
#include "compiler/front/trnlayer.h"

namespace {

std::vector<config_byte> s_config_bytes;

const char* const compiler_managed_locations[] = {
    "PROD", "PRODL", "PRODH", "TABLAT", "TBLPTR", "TBLPTRL", "TBLPTRH", "TBLPTRU",
    "PCLATH", "PCLATU", "STATUS", "WREG", "BSR", "__RETVAL0", "FSR0", "FSR0L",
    "FSR0H", "FSR1", "FSR1L", "FSR1H", "FSR2", "FSR2L", "FSR2H", "PCL",
};

// The non-extended build has no __RETVAL0: its math library keeps results
// in fixed bytes of its own.
bool no_retval(const char* name) { return !compiler_extended_mode && std::strcmp(name, "__RETVAL0") == 0; }

// Decides whether a name in a save= list becomes a flag or an ordinary symbol entry. In the
// non-extended build __RETVAL0 is turned away first, although the table lists it, and so is saved
// like a symbol of the user's.
bool is_managed(const char* name) {
    if (no_retval(name)) return false;
    for (const char* m : compiler_managed_locations)
        if (std::strcmp(m, name) == 0) return true;
    return false;
}

bool is_name_token(int t) { return t == T_IDENTIFIER || t == T_TYPEDEF_NAME; }

// The text of the current token: identifiers and keywords carry a copy.
const char* token_text() { return reinterpret_cast<const char*>(yylval.w[0]); }

// The ranges rely on the order of the token numbers. T_ELLIPSIS lies inside the first range but is
// left out: token_spelling would otherwise read its value as a pointer to text.
bool is_keyword_token(int t) {
    return t == T_SIZEOF || (t >= T_TYPEDEF && t <= T_OVERLAY && t != T_ELLIPSIS) || (t >= T_NEAR && t <= T_ROM);
}

// The written text of token t for a message or a table lookup: names and
// keywords give their text, a one-character token its character; tokens
// whose value holds no text (newline, end, constants, strings, operators of
// several characters) give "".
const char* token_spelling(int t, char (&one)[2]) {
    // The result is borrowed: from the token's value here, or below from the caller's
    // two-character buffer, so it must be used before that buffer is filled again.
    if (is_name_token(t) || is_keyword_token(t)) return token_text();
    if (t > 0 && t < 256 && t != '\n') {
        one[0] = static_cast<char>(t);
        one[1] = '\0';
        return one;
    }
    return "";
}

// Stops with the newline or the end of input still as the lookahead, so it does nothing when the
// line has already ended. Callers can therefore use it after an error without losing the following
// line.
void skip_line() {
    while (!match('\n') && !match(0)) {
        resetlookahead();
    }
}

// The next token of the line.
int next() {
    resetlookahead();
    advance();
    return yylookahead;
}

bool same(const char* a, const char* b) { return std::strcmp(a, b) == 0; }

struct flag_name {
    const char* name;
    int index;
};

// Several spellings may share one index, as FSR0, FSR0H and FSR0L do. The match is exact in case,
// and -1 means that the name has no flag.
int lookup_flag(const flag_name* table, size_t n, const char* name) {
    for (size_t i = 0; i < n; ++i)
        if (same(table[i].name, name)) return table[i].index;
    return -1;
}

// Indexes of the save flags.
const flag_name save_names[] = {
    {"WREG", SAVE_FLAG_WREG},       {"BSR", SAVE_FLAG_BSR},           {"FSR0", SAVE_FLAG_FSR0},
    {"FSR0H", SAVE_FLAG_FSR0},      {"FSR0L", SAVE_FLAG_FSR0},        {"FSR2", SAVE_FLAG_FSR2},
    {"FSR2H", SAVE_FLAG_FSR2},      {"FSR2L", SAVE_FLAG_FSR2},        {"PROD", SAVE_FLAG_PROD},
    {"PRODL", SAVE_FLAG_PROD},      {"PRODH", SAVE_FLAG_PROD},        {"TBLPTR", SAVE_FLAG_TBLPTR},
    {"TBLPTRL", SAVE_FLAG_TBLPTR},  {"TBLPTRH", SAVE_FLAG_TBLPTR},    {"TBLPTRU", SAVE_FLAG_TBLPTRU},
    {"TABLAT", SAVE_FLAG_TABLAT},   {".tmpdata", SAVE_FLAG_TMPDATA},  {"__RETVAL0", SAVE_FLAG_MATH_DATA},
    {"MATH_DATA", SAVE_FLAG_MATH_DATA}, {"PCLATH", SAVE_FLAG_PCLATH}, {"PCLATU", SAVE_FLAG_PCLATU},
};

// Indexes of the nosave flags.
const flag_name nosave_names[] = {
    {"WREG", NOSAVE_WREG},         {"BSR", NOSAVE_BSR},           {"STATUS", NOSAVE_STATUS},
    {"FSR0", NOSAVE_FSR0},         {"FSR0H", NOSAVE_FSR0},        {"FSR0L", NOSAVE_FSR0},
    {"PROD", NOSAVE_PROD},         {"PRODL", NOSAVE_PROD},        {"PRODH", NOSAVE_PROD},
    {"TBLPTR", NOSAVE_TBLPTR},     {"TBLPTRL", NOSAVE_TBLPTR},    {"TBLPTRH", NOSAVE_TBLPTR},
    {"TBLPTRU", NOSAVE_TBLPTRU},   {"TABLAT", NOSAVE_TABLAT},     {".tmpdata", NOSAVE_TMPDATA},
    {"__RETVAL0", NOSAVE_MATH_DATA}, {"MATH_DATA", NOSAVE_MATH_DATA}, {"PCLATH", NOSAVE_PCLATH},
    {"PCLATU", NOSAVE_PCLATU},
};

// The save flag of the location a nosave flag names, or -1.
int save_of_nosave(int nosave) {
    // Indexed by the NOSAVE_ value, so the entries must stay in the order of those constants. The
    // argument must be a valid index; s_set_nosave_flag returns early on -1 before it gets here.
    static const int map[NOSAVE_FLAG_COUNT] = {
        SAVE_FLAG_WREG,   SAVE_FLAG_BSR,     -1,
        SAVE_FLAG_FSR0,   SAVE_FLAG_PROD,    SAVE_FLAG_TBLPTR,
        SAVE_FLAG_TBLPTRU, SAVE_FLAG_TABLAT, SAVE_FLAG_TMPDATA,
        SAVE_FLAG_MATH_DATA, SAVE_FLAG_PCLATH, SAVE_FLAG_PCLATU,
    };
    return map[nosave];
}

// Puts the entry at the head of the list in w[7], so the list runs against the written order:
// save=a,b gives b, then a. Kind 0 is a symbol and kind 1 a section. The name is copied, as the
// caller's text may be a local string.
void push_save_entry(yyvalue* r, int kind, const char* name) {
    pragma_save_entry* e = static_cast<pragma_save_entry*>(front_try_alloc(sizeof(pragma_save_entry)));
    if (e == nullptr) {
        post_error(101);
        return;
    }
    e->kind = kind;
    e->name = front_strdup(name);
    e->next = reinterpret_cast<pragma_save_entry*>(r->w[7]);
    r->w[7] = reinterpret_cast<intptr_t>(e);
}

int section_pragma(yyvalue* r, int kind) {
    r->w[0] = 0;
    r->w[3] = kind;
    int t = next();
    if (!is_name_token(t) && t != T_OVERLAY) {
        if (t == '\n') return 1;
        post_error(1013);
        return 0;
    }
    bool overlay = false, access = false;
    const char* name = nullptr;
    for (;;) {
        if (t == T_OVERLAY || (is_name_token(t) && same(token_text(), "access"))) {
            bool& flag = t == T_OVERLAY ? overlay : access;
            if (flag) post_error(1014, token_text());
            flag = true;
            t = next();
            continue;
        }
        if (is_name_token(t)) name = token_text();
        break;
    }
    if (name == nullptr) {
        post_error(1013);
        return 0;
    }
    r->w[4] = reinterpret_cast<intptr_t>(front_strdup(name));
    r->w[5] = overlay;
    r->w[6] = 0;
    r->w[7] = access;
    t = next();
    if (t == '=') {
        t = next();
        // An address that is not an integer constant is an error, not a
        // pragma that silently does nothing.
        if (t != T_CONSTANT || yylval.w[0] == CNST_FLOAT) {
            post_error(1013);
            return 0;
        }
        uint32_t address = static_cast<uint32_t>(yylval.w[1]);
        if (next() != '\n') {
            post_error(1013);
            return 0;
        }
        // w[8] is written only when an address was given, which keeps address 0 apart from no
        // address. It is not cleared otherwise, so the record has to arrive zeroed.
        r->w[8] = 1;
        r->w[9] = static_cast<intptr_t>(address);
        return 1;
    }
    if (t != '\n') {
        post_error(1013);
        return 0;
    }
    return 1;
}

// The items of one save= or nosave= list; false when the pragma is refused.
bool save_list(yyvalue* r, bool nosave, bool high) {
    int32_t* save = reinterpret_cast<int32_t*>(&r->w[22]);
    (void)save;
    // Each round reads one item and then the token after it. Anything but a comma ends the list
    // and stays as the lookahead, where interrupt_pragma picks it up to look for nosave or the end
    // of the line.
    for (;;) {
        int t = next();
        if (is_name_token(t) && same(token_text(), "section")) {
            if (next() != '(') {
                post_error(1002, "(");
                return true;
            }
            if (next() != T_STRING) {
                post_error(1002, "string constant");
                return true;
            }
            std::string name(reinterpret_cast<const char*>(yylval.w[0]), static_cast<size_t>(yylval.w[1]));
            if (next() != ')') {
                post_error(1002, ")");
                return true;
            }
            // These two names have flags of their own, so they set a flag instead of joining the
            // list of saved sections. Any other section can be saved but not excluded: under
            // nosave it is reported with 2077.
            bool special = name == "MATH_DATA" || name == ".tmpdata";
            if (!nosave) {
                r->w[6] = 1;
                if (special) s_set_save_flag(name.c_str(), r);
                else push_save_entry(r, 1, name.c_str());
            } else if (special) {
                s_set_nosave_flag(name.c_str(), r, 0);
            } else {
                post_error(2077, name.c_str());
            }
        } else if (is_name_token(t)) {
            const char* name = token_text();
            if (nosave) s_set_nosave_flag(name, r, high);
            else if (is_managed(name)) s_set_save_flag(name, r);
            else push_save_entry(r, 0, name);
        } else {
            post_error(1017);
            // Skipping to the newline lets the caller see a finished line, so a bad item gives one
            // report and not a second one for the leftover text.
            skip_line();
            return true;
        }
        if (next() != ',') return true;
    }
}

// Reads the function name, an optional second name, then save and nosave, in that order. The words
// "save" and "nosave" are never taken as the second name. w[5] tells interrupt (1) from
// interruptlow (0).
int interrupt_pragma(yyvalue* r, bool high) {
    r->w[0] = 1;
    r->w[5] = high ? 1 : 0;
    r->w[6] = 0;
    if (!is_name_token(next())) {
        post_error(1018);
        skip_line();
        return 0;
    }
    r->w[3] = reinterpret_cast<intptr_t>(front_strdup(token_text()));
    int t = next();
    if (is_name_token(t) && !same(token_text(), "save") && !same(token_text(), "nosave")) {
        r->w[4] = reinterpret_cast<intptr_t>(front_strdup(token_text()));
        t = next();
    }
    if (is_name_token(t) && same(token_text(), "save")) {
        t = next();
        if (t == '=') {
            save_list(r, false, high);
            t = match(0) ? 0 : yylookahead;
        } else if (t != '\n') {
            post_error(1002, "=");
            skip_line();
            return 0;
        }
    }
    // nosave has to come after save: s_set_nosave_flag looks for conflicts among the save flags
    // already set. A save list written after nosave fails the end-of-line test below with 1020.
    if (is_name_token(t) && same(token_text(), "nosave")) {
        t = next();
        if (t == '=') {
            save_list(r, true, high);
            t = yylookahead;
        } else if (t != '\n') {
            post_error(1002, "=");
            skip_line();
            return 0;
        }
    } else if (is_name_token(t)) {
        post_error(1020, "interrupt");
        skip_line();
        return 0;
    }
    if (t != '\n' && t != 0) {
        post_error(1020, "interrupt");
        skip_line();
        return 0;
    }
    return 1;
}

// Hands each name to the optimiser at once and leaves nothing in the record, so the directive
// yields no tree node.
void varlocate_pragma() {
    int t = next();
    bool bank = t == T_CONSTANT && yylval.w[0] != CNST_FLOAT;
    std::string section;
    int number = 0;
    if (bank) {
        // Only the low byte counts as the bank: 0x102 selects bank 2.
        number = static_cast<int>(yylval.w[1] & 0xFF);
    } else if (t == T_STRING) {
        // Copied with its length, because reading the names that follow replaces the token value.
        section.assign(reinterpret_cast<const char*>(yylval.w[0]), static_cast<size_t>(yylval.w[1]));
    } else {
        post_error(1013);
        skip_line();
        return;
    }
    for (t = next(); is_name_token(t); t = next()) {
        if (bank) opt_varlocate_bank(token_text(), number);
        else opt_varlocate_section(token_text(), section.c_str());
        // On leaving the loop the lookahead is either the token that was not a comma or the one
        // that was not a name. Both must be the newline, so a trailing comma is accepted.
        if (next() != ',') break;
    }
    if (yylookahead != '\n') {
        post_error(1013);
        skip_line();
    }
}

}  // namespace

// Flags are only ever set here, never cleared, so the record's flag words must start at zero. The
// name is reported with 2074 whether or not it has a flag, except for the two handled by the
// memory_model test.
void s_set_save_flag(const char* name, yyvalue* r) {
    int32_t* flags = reinterpret_cast<int32_t*>(&r->w[22]);
    (void)flags;
    int index = no_retval(name) ? -1 : lookup_flag(save_names, sizeof save_names / sizeof *save_names, name);
    if (!compiler_extended_mode && same(name, "STATUS")) index = SAVE_FLAG_STATUS;
    // Both names are in save_names, so index cannot be -1 here. With memory_model 0 they are saved
    // without a report.
    if (memory_model == 0 && (same(name, "TBLPTRU") || same(name, "PCLATU"))) {
        r->w[PRAGMA_SAVE_WORD + index] = 1;
        return;
    }
    if (index >= 0) r->w[PRAGMA_SAVE_WORD + index] = 1;
    post_error(2074, name);
}

// For the high interrupt, WREG, BSR and STATUS get report 2076 and no nosave flag. The conflict
// check still runs for them: a location that is also in the save list is reported with 1228.
void s_set_nosave_flag(const char* name, yyvalue* r, int high) {
    bool shadowed = high && (same(name, "WREG") || same(name, "BSR") || same(name, "STATUS"));
    int index = no_retval(name) ? -1 : lookup_flag(nosave_names, sizeof nosave_names / sizeof *nosave_names, name);
    if (index < 0) {
        post_error(2077, name);
        return;
    }
    if (shadowed) post_error(2076, name);
    else r->w[PRAGMA_NOSAVE_WORD + index] = 1;
    int save = save_of_nosave(index);
    if (save >= 0 && r->w[PRAGMA_SAVE_WORD + save]) post_error(1228, name);
}

// Builds the list of name = value pairs and stores it in w[3] only when the whole line is valid.
// Each node goes in front, so the list holds the settings last to first.
int s_parse_pragma_config(yyvalue* r) {
    config_setting_node* list = nullptr;
    for (;;) {
        int t = next();
        char one[2];
        const char* name = token_spelling(t, one);
        config_setting_node* node = s_locate_setting(name);
        if (node == nullptr) {
            post_error(1224, name);
            skip_line();
            return 0;
        }
        if (next() != '=') {
            post_error(1002, "=");
            skip_line();
            return 0;
        }
        t = next();
        char number[32];
        const char* value = nullptr;
        if (t == T_CONSTANT) {
            // Value names are compared as text, so a number is first turned into decimal: 0x80 is
            // looked up as "128" and matches only a value spelled that way.
            std::snprintf(number, sizeof number, "%ld", static_cast<long>(yylval.w[1]));
            value = number;
        } else {
            value = token_spelling(t, one);
        }
        if (!s_locate_value(node, value)) {
            post_error(1225, value, node->setting->name);
            skip_line();
            return 0;
        }
        node->next = list;
        list = node;
        t = next();
        // The end of input closes the list just as a newline does.
        if (t == '\n' || t == 0) break;
        if (t != ',') {
            post_error(1002, ",");
            skip_line();
            return 0;
        }
    }
    r->w[3] = reinterpret_cast<intptr_t>(list);
    return 1;
}

// Searches the device's bytes in order and returns a new node for the first setting of that name,
// or null with nothing allocated. The node's value is filled in later by s_locate_value.
config_setting_node* s_locate_setting(const char* name) {
    for (config_byte& b : s_config_bytes) {
        for (int i = 0; i < b.data->settingCount; ++i) {
            const ConfigSettingData& s = b.data->settings[i];
            if (same(s.name, name)) {
                config_setting_node* n = static_cast<config_setting_node*>(front_alloc(sizeof(config_setting_node)));
                n->byte = &b;
                n->setting = &s;
                return n;
            }
        }
    }
    return nullptr;
}

int s_locate_value(config_setting_node* node, const char* name) {
    for (int i = 0; i < node->setting->valueCount; ++i) {
        if (same(node->setting->values[i].name, name)) {
            node->value = &node->setting->values[i];
            return 1;
        }
    }
    return 0;
}

// Returns 1 when the record is to be kept and 0 when there is nothing to pass on. w[0] gives the
// form: 0 section, 1 interrupt, 2 config, 3 tmpdata. The words from w[3] on change meaning with
// it; w[7], for one, is the access flag of a section but the save list of an interrupt.
int pragma_directive(yyvalue* r) {
    int t = next();
    if (!is_name_token(t)) {
        skip_line();
        return 0;
    }
    // A copy, since the handlers read further tokens and yylval then holds something else.
    std::string name = token_text();
    r->w[1] = yylineno;
    r->w[2] = reinterpret_cast<intptr_t>(front_strdup(yyfilename.c_str()));
    if (name == "list" || name == "nolist") {
        skip_line();
        return 0;
    }
    if (name == "code" || name == "idata" || name == "udata" || name == "romdata") {
        // The first letter is enough because the test above has left four names with different
        // initials.
        int kind = name[0] == 'c' ? SCN_CODE : name[0] == 'i' ? SCN_IDATA : name[0] == 'u' ? SCN_UDATA : SCN_ROMDATA;
        int keep = section_pragma(r, kind);
        if (!keep) skip_line();
        return keep;
    }
    if (name == "tmpdata") {
        r->w[0] = 3;
        // The name is optional. Without one w[4] is left as it came, and anything after the name
        // is ignored.
        if (is_name_token(next())) r->w[4] = reinterpret_cast<intptr_t>(front_strdup(token_text()));
        skip_line();
        return 1;
    }
    if (name == "interrupt" || name == "interruptlow") return interrupt_pragma(r, name == "interrupt");
    if (name == "varlocate") {
        varlocate_pragma();
        return 0;
    }
    if (name == "config") {
        if (generic_processor_flag) {
            post_error(1227);
            skip_line();
            return 0;
        }
        r->w[0] = 2;
        return s_parse_pragma_config(r);
    }
    post_error(2002, name.c_str());
    skip_line();
    return 0;
}

// Devices are numbered from 1, and the last valid number equals compilerDeviceCount. When null is
// returned *count is left alone, so callers must test the pointer first.
const ConfigByteData* get_config_bytes(DvsProc proc, int* count) {
    if (proc < 1 || proc > compilerDeviceCount) return nullptr;
    const DeviceRow* row = compilerDevices[proc];
    if (row == nullptr || row->configByteCount == 0) return nullptr;
    *count = row->configByteCount;
    return row->configBytes;
}

int number_of_config_bytes() { return static_cast<int>(s_config_bytes.size()); }
config_byte* config_bytes() { return s_config_bytes.data(); }

// Needs the processor to be chosen already. Each byte starts at the device's default with no bit
// marked as specified. A device without configuration data leaves the vector empty, and every
// setting name is then unknown.
void pragma_config_initialize() {
    s_config_bytes.clear();
    int count = 0;
    const ConfigByteData* bytes = get_config_bytes(processor, &count);
    if (bytes == nullptr) return;
    for (int i = 0; i < count; ++i) s_config_bytes.push_back(config_byte{&bytes[i], 0, bytes[i].defaultValue});
}

void pragma_config_help() {
    std::printf("Configuration settings available for processor %s\n", getDvsProcName(processor));
    for (const config_byte& b : s_config_bytes) {
        for (int i = 0; i < b.data->settingCount; ++i) {
            const ConfigSettingData& s = b.data->settings[i];
            std::printf("  %s:\n", s.description);
            for (int v = 0; v < s.valueCount; ++v) {
                char joined[128];
                // Joined first so that "name = value" is padded as one column; text beyond 127
                // characters is cut.
                std::snprintf(joined, sizeof joined, "%s = %s", s.name, s.values[v].name);
                std::printf("    %-15s\t%s\n", joined, s.values[v].description);
            }
            std::printf("\n");
        }
    }
}

// Returns 0 and changes nothing when all bits of the setting were given before, otherwise 1. With
// value 0xFF, mask 0x0E and bits 0x04 the byte becomes 0xF5 and specified gains 0x0E; the other
// bits keep their defaults.
int s_set_config_value(config_setting_node* node) {
    config_byte* b = node->byte;
    uint8_t mask = node->setting->mask;
    if ((b->specified & mask) == mask) return 0;
    b->value = static_cast<uint8_t>((b->value & ~mask) | (node->value->bits & mask));
    b->specified |= mask;
    return 1;
}

// Writes a one-byte section at a fixed address for each byte that some setting touched; untouched
// bytes produce nothing.
void pragma_config_generate_info() {
    symbol* old_form = sym_lookup_sym("_configuration", 0);
    section* rom = sym_get_current_romdata_scn();
    // Name and attributes are taken before the loop, because each configuration section entered
    // there replaces the current ROM data section, which is entered again afterwards.
    std::string rom_name = rom && rom->name ? rom->name : "";
    uint8_t rom_attr = rom ? rom->attributes : 0;
    bool stopped = false;
    const char* object = sym_object_file_name ? sym_object_file_name : getObjectFileName();
    for (const config_byte& b : s_config_bytes) {
        if (b.specified == 0) continue;
        // The old _configuration symbol and config settings exclude each other. The test fires at
        // the first specified byte, so no section has been made by then.
        if (old_form != nullptr) {
            stopped = true;
            break;
        }
        char name[256];
        // Address 0x300001 gives ".config_300001_" followed by the object file's name, which keeps
        // sections from different objects apart.
        std::snprintf(name, sizeof name, ".config_%lx_%s", static_cast<unsigned long>(b.data->address),
                      pathfile(object));
        sym_enter_section(SCN_ROMDATA, name, 0, 0, 0, 1, b.data->address);
        symbol* s = sym_config_symbol();
        initializer_item* i = take_front_record<initializer_item>();
        i->kind = VALUE_INITIALIZER;
        i->payload.byte = b.value;
        s->data.var.init = i;
        sym_declare_symbol(s, 1, 0, "");
    }
    if (rom != nullptr)
        sym_enter_section(SCN_ROMDATA, rom_name.c_str(), (rom_attr & SCN_SHARE) != 0, (rom_attr & SCN_OVERLAY) != 0,
                          (rom_attr & SCN_ACCESS) != 0, 0, 0);
    if (stopped) {
        int32_t saved_line = yylineno;
        std::string saved_file = yyfilename;
        // post_error reports at the current position, so it is moved to the symbol's declaration
        // for this one message and then put back.
        yylineno = old_form->line;
        yyfilename = old_form->file ? old_form->file : "";
        post_error(1226);
        yylineno = saved_line;
        yyfilename = saved_file;
    }
}
