// The non-extended build's interrupt context save: what is saved in which
// order, its messages, and a run that checks the exit restores everything.
#include "interrupt_fixture.h"
#include "compiler/back/gen18tmp.h"
#include "compiler/back/tests/q8x_sim_fixedlib.h"

namespace {

class TradInterruptTest : public InterruptFixture {
protected:
    TradInterruptTest() : InterruptFixture(0) {}
    void SetUp() override {
        InterruptFixture::SetUp();
        tmp_enter_main();
    }
    // The registers pushed on entry, in order ("WREG" for MOVWF PREINC1).
    static std::vector<std::string> pushed(const Lines& l) {
        std::vector<std::string> r;
        for (size_t i = 0; i < l.size(); ++i) {
            if (l[i] == "movwf PREINC1, 0") r.push_back("WREG");
            // Registers, not the bytes of a section copy loop.
            if (i + 1 < l.size() && l[i + 1] == "word2 PREINC1" && l[i] != "movff POSTINC0") r.push_back(l[i].substr(6));
            if (l[i].rfind("movlw ", 0) == 0 && l[i].find("..") != std::string::npos) r.push_back(l[i]);
        }
        return r;
    }
    // What the exit restores, in order: registers, and a section by the
    // symbol whose end address its copy loop starts from.
    static std::vector<std::string> popped(const Lines& l) {
        std::vector<std::string> r;
        size_t body = 0;
        for (size_t i = 0; i < l.size(); ++i)
            if (l[i] == "movf POSTINC1, 1, 0") body = i;
        for (size_t i = body; i < l.size(); ++i) {
            if (l[i] == "movf POSTDEC1, 0, 0") r.push_back("WREG");
            if (l[i] == "movff POSTDEC1" && i + 1 < l.size() && l[i + 1] != "word2 INDF0") r.push_back(l[i + 1].substr(6));
            // The loop starts one past the section's last byte.
            if (l[i].rfind("movlw ", 0) == 0 && i + 1 < l.size() && l[i + 1] == "movwf FSR0L, 0") {
                std::string name = l[i].substr(6);
                if (name.size() > 4 && name.compare(name.size() - 4, 4, " + 1") == 0) name.resize(name.size() - 4);
                r.push_back(name);
            }
        }
        return r;
    }
};

TEST_F(TradInterruptTest, CallingLowPriorityInterruptSavesInOrder) {
    info_.high_priority = 0;
    Lines l = process(call(f_));
    // The sections go through FSR0 with the section's address.
    const std::vector<std::string> want = {"STATUS", "BSR",   "WREG", "FSR2H",  "FSR0L", "FSR0H",
                                           "TBLPTRL", "TBLPTRH", "TABLAT", "PRODL", "PRODH", "PCLATH"};
    std::vector<std::string> got = pushed(l);
    ASSERT_GE(got.size(), want.size());
    EXPECT_EQ(std::vector<std::string>(got.begin(), got.begin() + static_cast<long>(want.size())), want);
    ASSERT_NE(info_.save_list, nullptr);
    EXPECT_STREQ(info_.save_list->sym->name, ".MATH_DATA");
    ASSERT_NE(info_.save_list->next, nullptr);
    EXPECT_STREQ(info_.save_list->next->sym->name, "..tmpdata");
    EXPECT_EQ(l.back(), "retfie 0");
    // The exit pops in exactly the reverse order, the sections first
    // (".tmpdata", then "MATH_DATA").
    EXPECT_EQ(popped(l), (std::vector<std::string>{"..tmpdata", ".MATH_DATA", "PCLATH", "PRODH", "PRODL", "TABLAT",
                                                   "TBLPTRH", "TBLPTRL", "FSR0H", "FSR0L", "FSR2H", "WREG", "BSR",
                                                   "STATUS"}));
}

TEST_F(TradInterruptTest, LargeModelAlsoSavesUpperBytes) {
    memory_model = 1;
    info_.high_priority = 1;
    Lines l = process(call(f_));
    std::vector<std::string> got = pushed(l);
    const std::vector<std::string> want = {"FSR2H",  "FSR0L", "FSR0H", "TBLPTRL", "TBLPTRH", "TBLPTRU",
                                           "TABLAT", "PRODL", "PRODH", "PCLATH",  "PCLATU"};
    ASSERT_GE(got.size(), want.size());
    EXPECT_EQ(std::vector<std::string>(got.begin(), got.begin() + static_cast<long>(want.size())), want);
    EXPECT_EQ(l.back(), "retfie 1");
}

TEST_F(TradInterruptTest, LibraryCallSavesLibraryDataButNotTemporaries) {
    // A math routine is no function call: no ".tmpdata", no TABLAT; but it
    // changes the library's data, PROD, and may use TBLPTR and PCLATH.
    Lines l = process(call(FXD1616Ssym));
    std::vector<std::string> got = pushed(l);
    EXPECT_EQ(got, (std::vector<std::string>{"FSR2H", "FSR0L", "FSR0H", "TBLPTRL", "TBLPTRH", "PRODL", "PRODH",
                                             "PCLATH"}));
    ASSERT_NE(info_.save_list, nullptr);
    EXPECT_STREQ(info_.save_list->sym->name, ".MATH_DATA");
    EXPECT_EQ(info_.save_list->next, nullptr);
}

TEST_F(TradInterruptTest, IncrementOfAGlobalSavesOnlyFsr2High) {
    EXPECT_EQ(process(ins(i18_opWF(INCF, g_, 0, 1, 1))),
              (Lines{"movff FSR2H", "word2 PREINC1", "movff FSR1H", "word2 FSR2H", "movf POSTINC1, 1, 0",
                     "incf g, 1, 1", "movf POSTDEC1, 1, 0", "movff POSTDEC1", "word2 FSR2H", "retfie 1"}));
    // The large stack keeps FSR2H in the frame.
    EXPECT_EQ(process(ins(i18_opWF(INCF, g_, 0, 1, 1)), 0, 1),
              (Lines{"movf POSTINC1, 1, 0", "incf g, 1, 1", "movf POSTDEC1, 1, 0", "retfie 1"}));
}

TEST_F(TradInterruptTest, NosaveOfAChangedLocationWarns) {
    struct Case {
        const char* name;
        ocode* body;
        int flag;
        const char* location;
    };
    const Case cases[] = {
        {"FSR0", ins(i18_CLRF(FSR0Lsym, 0, 0)), NOSAVE_FSR0, "FSR0"},
        {"MATH_DATA", ins(i18_CLRF(AARGB0sym, 0, 0)), NOSAVE_MATH_DATA, "MATH_DATA"},
        {"PROD", ins(i18_MULLW(3)), NOSAVE_PROD, "PROD"},
        {"TABLAT", ins(i18_TBLRD()), NOSAVE_TABLAT, "TABLAT"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        diagnostics_reset();
        info_ = interrupt_info{};
        info_.function = isr_;
        info_.high_priority = 1;
        info_.nosave[c.flag] = 1;
        std::string out;
        Lines l = process(c.body, 0, 1, &out);
        std::string msg = std::string("[2075] location ") + c.location +
                          " specified in the interrupt nosave list is changed by the interrupt, but will not be saved";
        EXPECT_NE(out.find(msg), std::string::npos) << out;
        EXPECT_EQ(info_.save_list, nullptr);
        EXPECT_EQ(l.size(), 4u);  // MOVF POSTINC1, the body, MOVF POSTDEC1, RETFIE
    }
}

TEST_F(TradInterruptTest, Fsr0WritesMakeItSaved) {
    ocode* bodies[] = {
        objAppend(ins(i18_MOVFF(g_, 0)), ins(i18_MOVFF2(g_, 0, FSR0Hsym, 0))),
        ins(i18_opWF(MOVF, POSTINC0sym, 0, 0, 0)),
    };
    for (ocode* b : bodies) {
        Lines l = process(b, 0, 1);
        EXPECT_TRUE(has(l, "movff FSR0L")) << testing::PrintToString(l);
        EXPECT_TRUE(has(l, "word2 FSR0L"));
    }
}

TEST_F(TradInterruptTest, NosaveOfMinimalContext) {
    info_.high_priority = 0;
    info_.nosave[NOSAVE_WREG] = 1;
    std::string out;
    Lines l = process(clear_global(), 0, 1, &out);
    EXPECT_NE(out.find("[3003] nosave= location 'WREG' is part of the minimal automatic, but will not be saved"),
              std::string::npos)
        << out;
    EXPECT_FALSE(has(l, "movwf PREINC1, 0"));
    EXPECT_FALSE(has(l, "movf POSTDEC1, 0, 0"));
}

TEST_F(TradInterruptTest, SaveListObjectsAndSections) {
    symbol* obj = var("obj");
    symbol* scn = sym_create_symbol(".sect", type_create(), EXTERNAL_LINKAGE, EXTERN);
    save_item items[2] = {};
    items[0] = {SAVE_VARIABLE, obj, 3, &items[1], nullptr};
    items[1] = {SAVE_SECTION, scn, 0, nullptr, &items[0]};
    info_.save_list = items;
    info_.section_in_save_list = 1;
    Lines l = process(clear_global(), 0, 1);
    auto at = [&](const std::string& s) { return std::find(l.begin(), l.end(), s) - l.begin(); };
    // Entry: the object's bytes in order, then the section through FSR0.
    EXPECT_LT(at("movff obj"), at("movff obj + 1"));
    EXPECT_LT(at("movff obj + 2"), at("movlw .sect"));
    // Exit: the section first, then the object from its last byte down.
    auto from = [&](size_t start, const std::string& s) {
        return std::find(l.begin() + static_cast<long>(start), l.end(), s) - l.begin();
    };
    size_t body = static_cast<size_t>(at("clrf g, 1"));
    EXPECT_LT(from(body, "word2 INDF0"), from(body, "word2 obj + 2"));
    EXPECT_LT(from(body, "word2 obj + 2"), from(body, "word2 obj + 1"));
    EXPECT_LT(from(body, "word2 obj + 1"), from(body, "word2 obj"));
    // FSR0 is saved around the section copy; the loop needs no PROD, which
    // nosave= may leave the interrupted code's.
    EXPECT_TRUE(has(l, "word2 FSR0L"));
    EXPECT_FALSE(has(l, "word2 PRODH"));
    info_.save_list = nullptr;
}

TEST_F(TradInterruptTest, Fsr2IsSavedOnlyWhenAskedAndFrameless) {
    info_.save[SAVE_FLAG_FSR2] = 1;
    EXPECT_TRUE(has(process(clear_global(), 0, 1), "movff FSR2L"));
    Lines framed = process(clear_global(), 2, 1);
    // With a frame the prologue saves FSR2 itself, through POSTINC1.
    EXPECT_FALSE(has(framed, "word2 PREINC1"));
}

// ---- A run: every saved register comes back ----

TEST_F(TradInterruptTest, ExitRestoresWhatTheBodyClobbers) {
    symbol* obj = var("obj", NEAR_RANGE);
    save_item item = {SAVE_VARIABLE, obj, 2, nullptr, nullptr};
    for (int high = 0; high < 2; ++high)
        for (int large = 0; large < 2; ++large) {
            SCOPED_TRACE(std::string(high ? "high" : "low") + (large ? ", large stack" : ""));
            info_ = interrupt_info{};
            info_.function = isr_;
            info_.high_priority = high;
            info_.save_list = &item;
            for (int f : {SAVE_FLAG_FSR0, SAVE_FLAG_FSR2, SAVE_FLAG_PROD, SAVE_FLAG_TBLPTR, SAVE_FLAG_TBLPTRU,
                          SAVE_FLAG_TABLAT, SAVE_FLAG_PCLATH, SAVE_FLAG_PCLATU})
                info_.save[f] = 1;
            // A body that changes all of them (and W, BSR, STATUS).
            ocode* body = nullptr;
            auto add = [&](inst* i) { body = objAppend(body, ins(i)); };
            add(i18_MOVLW(0x99));
            for (symbol* s : {FSR0Lsym, FSR0Hsym, FSR2Lsym, FSR2Hsym, PRODLsym, PRODHsym, TBLPTRLsym, TBLPTRHsym,
                              TBLPTRUsym, TABLATsym, PCLATHsym, PCLATUsym, obj})
                add(i18_MOVWF(s, 0, 0));
            add(i18_MOVWF(obj, 1, 0));
            add(i18_ADDLW(0x99));
            add(i18_BANKSEL(g_, 0));
            ocode* code = keep(s_process_interrupt(&info_, 0, large, body, 2, "t.c", 8, "t.c"));

            Q8xSim sim;
            bindFixedMathLibrary(sim);
            sim.place(g_, 0x3A0);
            sim.place(obj, 0x50);
            const std::pair<uint16_t, uint8_t> regs[] = {
                {Q8xSim::A_FSR0L, 0x01}, {Q8xSim::A_FSR0H, 0x02}, {Q8xSim::A_FSR2L, 0x03}, {Q8xSim::A_FSR2H, 0x01},
                {Q8xSim::A_PRODL, 0x05}, {Q8xSim::A_PRODH, 0x06}, {Q8xSim::A_TBLPTRL, 0x07},
                {Q8xSim::A_TBLPTRH, 0x08}, {Q8xSim::A_TBLPTRU, 0x09}, {Q8xSim::A_TABLAT, 0x0A}, {0xFFA, 0x0B},
                {0xFFB, 0x0C}, {0x50, 0x0D}, {0x51, 0x0E}, {Q8xSim::A_WREG, 0x0F}, {Q8xSim::A_BSR, 0x02},
                {Q8xSim::A_STATUS, 0x15},
            };
            for (const auto& [a, v] : regs) sim.mem[a] = v;
            sim.set_fsr(1, 0x1F8);
            uint8_t free_byte = sim.mem[0x1F8] = 0x5C;
            Q8xSim::Result r = sim.run(code);
            ASSERT_TRUE(r.ok) << r.error;
            EXPECT_TRUE(sim.returned);
            EXPECT_EQ(sim.fast, high);
            for (const auto& [a, v] : regs) {
                // A high-priority interrupt leaves W, BSR and STATUS to the
                // shadow registers.
                if (high && (a == Q8xSim::A_WREG || a == Q8xSim::A_BSR || a == Q8xSim::A_STATUS)) continue;
                EXPECT_EQ(sim.mem[a], v) << std::hex << a;
            }
            EXPECT_EQ(sim.fsr(1), 0x1F8);
            EXPECT_EQ(sim.mem[0x1F8], free_byte);
        }
    info_.save_list = nullptr;
}

}  // namespace
