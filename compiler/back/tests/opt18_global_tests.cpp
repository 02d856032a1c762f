// Dead-code removal over a function's blocks and procedural abstraction over
// a code section, on hand-built code lists.
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "back_test_util.h"
#include "compiler/back/driver_view.h"
#include "compiler/back/opt18.h"
#include "compiler/front/interrupt_record.h"
#include "compiler/front/phases.h"

namespace {

using Body = std::vector<ocode*>;

// Provides one symbol for each storage that dead-code removal treats differently: external,
// static, overlay, volatile and temporary. The static helpers build lists from short bodies, and
// dead_code() runs the removal and returns the text.
class GlobalOptTest : public BackTest {
protected:
    void SetUp() override {
        BackTest::SetUp();
        // Starts the numbering of procedures again, so that the first one made is __pa_0, the name
        // the expected texts use. Tests that abstract more than once call it again before each
        // further case.
        pa_begin_unit();
        g_ = var("g", FAR_RANGE, EXTERN);
        s_ = var("s");
        o_ = var("o", FAR_RANGE, OVERLAY);
        v_ = var("v", FAR_RANGE, EXTERN);
        v_->data.var.type->qualifiers |= TQ_VOLATILE;
        t_ = sym_temp_symbol(4);
    }
    // Both settings are globals that outlive a test, so the values the dump test and the
    // repeated-call test set are put back here.
    void TearDown() override {
        dump_procedural_abstraction = 0;
        procedural_abstraction_count = 4;
        BackTest::TearDown();
    }

    static ocode* I(inst* i) { return ocodeInst(i, 1, "t.c"); }
    static ocode* L(symbol* s) { return ocodeLabel(s, 1, "t.c"); }
    static symbol* lab() { return sym_temp_label(1, "t.c"); }
    // Puts the body between the two function markers. The nodes themselves are linked in, not
    // copies, so a Body can go into one list only and each further use needs new nodes. As the
    // opening marker is the head, the caller's pointer to the list stays good even when the first
    // instruction is removed.
    static ocode* func(symbol* fn, const Body& body) {
        ocode* l = ocodeBFunct(fn, 1, "t.c");
        for (ocode* n : body) l = objAppend(l, n);
        return objAppend(l, ocodeEFunct(fn, 9, "t.c"));
    }
    // The text of a list without its function markers.
    static Lines body_text(const ocode* list) {
        Lines all = text(list), out;
        for (const std::string& s : all)
            if (s.rfind("OC_BFUNCT", 0) != 0 && s.rfind("OC_EFUNCT", 0) != 0) out.push_back(s);
        return out;
    }

    // Dead-code removal once over the function, branches resolved after.
    Lines dead_code(symbol* fn, const Body& body, int* result) {
        // The order matters. The blocks are found first and the removal works on them; branches to
        // blocks must be turned back while the blocks still exist, and only then are the blocks
        // freed. Resolving comes last because it counts distances, which each removed node
        // changes. It also takes the labels out, so the expected texts show numbers such as "bz 2"
        // and no labels.
        ocode* list = func(fn, body);
        int32_t counter = 1;
        block* blocks = s_calculate_basic_blocks(list, &counter);
        *result = opt_data_flow_dead_code(fn, blocks);
        s_convert_block_branches(blocks);
        s_free_blocks(blocks);
        return body_text(keep(s_resolve_branches(list)));
    }

    symbol *g_ = nullptr, *s_ = nullptr, *o_ = nullptr, *v_ = nullptr, *t_ = nullptr;
};

// ---- Dead-code removal ----------------------------------------------------

Body cat(Body a, const Body& b) {
    // Only the pointers are copied into the joined body; the nodes are still those of the two
    // parts.
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

struct DeadCase {
    const char* what;
    int return_size;
    // A function rather than a Body, so that the nodes of a case are made only when its turn
    // comes.
    std::function<Body()> body;
    Lines expected;
};

TEST_F(GlobalOptTest, DeadCodeRemovalKeepsWhatIsEssential) {
    // The name of a temporary is made by the symbol table, so the expected texts take it from the
    // symbol.
    const std::string tmp = t_->name;
    const DeadCase cases[] = {
        {"W reaching the end of a char function stays", 1,
         [&] { return Body{I(i18_MOVLW(5)), I(i18_RETURN(0))}; },
         {"movlw 5", "return 0"}},
        {"the same load of W goes in a void function", 0,
         [&] { return Body{I(i18_MOVLW(5)), I(i18_RETURN(0))}; },
         {"return 0"}},
        {"W in an int function is no result", 2,
         [&] { return Body{I(i18_MOVLW(5)), I(i18_RETURN(0))}; },
         {"return 0"}},
        {"stores to external and static bytes stay, to overlay and temporary bytes go", 0,
         [&] {
             // Both kept stores need the value in W, so the MOVLW stays with them. An overlay or
             // temporary byte means nothing once the function has returned.
             return Body{I(i18_MOVLW(1)), I(i18_MOVWF(g_, 0, 0)), I(i18_MOVWF(s_, 0, 0)), I(i18_MOVWF(o_, 0, 0)),
                         I(i18_MOVWF(t_, 1, 0)), I(i18_RETURN(0))};
         },
         {"movlw 1", "movwf g, 1", "movwf s, 1", "return 0"}},
        {"of two stores to one byte with no read between, the first goes", 0,
         [&] {
             // The first load of W goes along with the store it fed, as nothing else reads that
             // value.
             return Body{I(i18_MOVLW(1)), I(i18_MOVWF(g_, 0, 0)), I(i18_MOVLW(2)), I(i18_MOVWF(g_, 0, 0)),
                         I(i18_RETURN(0))};
         },
         {"movlw 2", "movwf g, 1", "return 0"}},
        {"every store to a volatile byte stays", 0,
         [&] {
             // Each write to a volatile byte counts as an effect, so neither the first store nor
             // the load feeding it may go, although the same byte is written again at once.
             return Body{I(i18_MOVLW(1)), I(i18_MOVWF(v_, 0, 0)), I(i18_MOVLW(2)), I(i18_MOVWF(v_, 0, 0)),
                         I(i18_RETURN(0))};
         },
         {"movlw 1", "movwf v, 1", "movlw 2", "movwf v, 1", "return 0"}},
        {"a read of a volatile byte stays though nothing uses W", 0,
         [&] { return Body{I(i18_opWF(MOVF, v_, 0, 0, 0)), I(i18_RETURN(0))}; },
         {"movf v, 0, 1", "return 0"}},
        {"a bank selection stays for a kept banked store only", 0,
         [&] {
             // The store to the overlay byte goes, and the MOVLB 1 that served it alone goes with
             // it.
             return Body{I(i18_MOVLB(1)), I(i18_MOVWF(o_, 0, 0)), I(i18_MOVLB(2)), I(i18_MOVWF(g_, 0, 0)),
                         I(i18_RETURN(0))};
         },
         {"movlb 2", "movwf g, 1", "return 0"}},
        {"NOP defines nothing and goes; TBLRD stays", 0,
         [&] { return Body{I(i18_NOP()), I(i18_TBLRD()), I(i18_RETURN(0))}; },
         {"tblrd", "return 0"}},
        {"a two-word MOVFF into a temporary goes whole", 0,
         [&] { return Body{I(i18_MOVFF(g_, 0)), I(i18_MOVFF2(g_, 0, t_, 0)), I(i18_RETURN(0))}; },
         {"return 0"}},
        {"a two-word MOVFF into an external byte stays whole", 0,
         [&] { return Body{I(i18_MOVFF(s_, 0)), I(i18_MOVFF2(s_, 0, g_, 0)), I(i18_RETURN(0))}; },
         {"movff s", "word2 g", "return 0"}},
        {"a load of W read through PLUSW0 stays", 0,
         [&] {
             // PLUSW0 adds W to the pointer, so this MOVF reads W before it overwrites it. Its
             // operands do not name W, and a removal going by them alone would drop the MOVLW 2.
             return Body{I(i18_MOVLW(2)), I(i18_opWF(MOVF, PLUSW0sym, 0, 0, 0)), I(i18_MOVWF(g_, 0, 0)),
                         I(i18_RETURN(0))};
         },
         {"movlw 2", "movf PLUSW0, 0, 0", "movwf g, 1", "return 0"}},
        {"a skip and what it passes over stay", 0,
         [&] {
             // The store to the temporary is dead by itself, but without it the skip would pass
             // over the RETURN instead. The MOVLW 7 lies beyond the skipped place and goes.
             return Body{I(i18_CPFSEQ(g_, 0)), I(i18_MOVWF(t_, 0, 0)), I(i18_MOVLW(7)), I(i18_RETURN(0))};
         },
         {"cpfseq g, 1", "movwf " + tmp + ", 1", "return 0"}},
    };
    for (const DeadCase& c : cases) {
        SCOPED_TRACE(c.what);
        // The position in the table makes the function's name unique: f0, f1 and so on.
        symbol* fn = function(("f" + std::to_string(&c - cases)).c_str(), c.return_size);
        int result = -1;
        const Body body = c.body();
        Lines got = dead_code(fn, body, &result);
        EXPECT_EQ(got, c.expected);
        // The result is 1 exactly when something was removed. Comparing sizes works because these
        // bodies hold no labels, so each node left gives one line.
        EXPECT_EQ(result, got.size() < body.size() ? 1 : 0);
    }
}

// Every byte is a location of its own however many a function names, and
// a function is judged by its own bytes alone, whatever the functions before
// it named: each store to a byte is replaced by the next store to the same
// byte only.
TEST_F(GlobalOptTest, DeadCodeRemovalTellsEveryByteOfALongFunctionApart) {
    // The sizes go down as well as up, so a short function follows a long one, and anything left
    // over from the long one would show.
    for (int32_t bytes : {40, 3, 200, 17}) {
        SCOPED_TRACE(bytes);
        Body body;
        Lines expected{"movlw 2"};
        // Two full rounds of stores, each with its own value in W. For 3 bytes that makes 9 nodes
        // with the RETURN, of which 5 remain: MOVLW 2, its three stores and the RETURN.
        for (int32_t value : {1, 2}) {
            body.push_back(I(i18_MOVLW(value)));
            for (int32_t i = 0; i < bytes; ++i) body.push_back(I(i18_MOVWF(g_, i, 0)));
        }
        for (int32_t i = 0; i < bytes; ++i)
            expected.push_back(i == 0 ? "movwf g, 1" : "movwf g + " + std::to_string(i) + ", 1");
        body.push_back(I(i18_RETURN(0)));
        expected.push_back("return 0");
        int result = -1;
        EXPECT_EQ(dead_code(function(("b" + std::to_string(bytes)).c_str(), 0), body, &result), expected);
        EXPECT_EQ(result, 1);
    }
}

TEST_F(GlobalOptTest, DeadCodeRemovalFollowsBranchesAndLoops) {
    {
        SCOPED_TRACE("MOVF x, F that sets Z for the branch ending its block stays");
        symbol* l = lab();
        int result = -1;
        // MOVF g, F writes back the value it read, so its only effect is the Z flag, and the BZ is
        // the only reader. The distance 2 counts the two instructions between the branch and the
        // RETURN, as the label is gone.
        Lines got = dead_code(function("f", 0),
                              {I(i18_opWF(MOVF, g_, 0, 1, 0)), ocodeBZSymbol(l, 1, "t.c"), I(i18_MOVLW(1)),
                               I(i18_MOVWF(g_, 0, 0)), L(l), I(i18_RETURN(0))},
                              &result);
        EXPECT_EQ(got, (Lines{"movf g, 1, 1", "bz 2", "movlw 1", "movwf g, 1", "return 0"}));
        EXPECT_EQ(result, 0);
    }
    {
        SCOPED_TRACE("a count in a temporary lives through the loop's back edge");
        symbol* l = lab();
        int result = -1;
        // The first store reaches the DECF on entry, and the DECF reaches itself through the back
        // edge, so both stay. The store to the second byte of the temporary has no reader and
        // goes. BNZ counts from the instruction after it, so -2 leads back over itself to the
        // DECF.
        Lines got = dead_code(function("h", 0),
                              {I(i18_MOVLW(3)), I(i18_MOVWF(t_, 0, 0)), L(l), I(i18_opWF(DECF, t_, 0, 1, 0)),
                               ocodeBNZSymbol(l, 1, "t.c"), I(i18_MOVWF(t_, 1, 0)), I(i18_RETURN(0))},
                              &result);
        const std::string tmp = t_->name;
        EXPECT_EQ(got, (Lines{"movlw 3", "movwf " + tmp + ", 1", "decf " + tmp + ", 1, 1", "bnz -2", "return 0"}));
        EXPECT_EQ(result, 1);
    }
}

// The definitions reaching a use are found along every path into a join,
// through every block of a loop, and for a call, which reads every byte, at
// each call of a block on its own; in a function of more bytes than fit in
// one word of a set of locations too.
TEST_F(GlobalOptTest, DeadCodeRemovalFindsWhatReachesAUseOnEveryPath) {
    const std::string tmp = t_->name;
    symbol* callee = function("callee", 0);
    // A direct call is two nodes, one for each of its words, and each use needs a fresh pair.
    auto call = [&] { return Body{I(i18_CALL(callee, 0, 0)), I(i18_CALL2(callee, 0, 0))}; };
    // Stores to 70 external bytes (g + 1 to g + 70), which stay, and their text.
    auto many_bytes = [&] {
        // Starts at g + 1 because the cases store to g itself. These bytes are met first, so the
        // temporaries of the case come after 70 others and do not fall into the first word of a
        // set.
        Body b{I(i18_MOVLW(1))};
        for (int32_t i = 1; i <= 70; ++i) b.push_back(I(i18_MOVWF(g_, i, 0)));
        return b;
    };
    Lines many_bytes_text{"movlw 1"};
    for (int32_t i = 1; i <= 70; ++i) many_bytes_text.push_back("movwf g + " + std::to_string(i) + ", 1");
    auto with_many_bytes = [&](Lines rest) {
        Lines all = many_bytes_text;
        all.insert(all.end(), rest.begin(), rest.end());
        return all;
    };
    struct Case {
        const char* what;
        std::function<Body()> body;
        Lines expected;
    };
    const Case cases[] = {
        {"a call reads a temporary stored before it; one stored after it goes",
         [&] {
             // The call may read the first store through any path the caller cannot see, so it
             // stays. No call or read follows the second store, and it goes together with its
             // MOVLW 2.
             return cat(cat(Body{I(i18_MOVLW(1)), I(i18_MOVWF(t_, 0, 0))}, call()),
                        Body{I(i18_MOVLW(2)), I(i18_MOVWF(t_, 1, 0)), I(i18_RETURN(0))});
         },
         {"movlw 1", "movwf " + tmp + ", 1", "call callee, 0", "word2 callee", "return 0"}},
        {"two calls in a block: each takes the latest store of a byte before it",
         [&] {
             // The first store is overwritten before any call and goes. The store to the second
             // byte comes between the calls, so only the second call reads it, which is enough.
             // MOVLW 4 has no use in a void function.
             return cat(cat(cat(Body{I(i18_MOVLW(1)), I(i18_MOVWF(t_, 0, 0)), I(i18_MOVLW(2)), I(i18_MOVWF(t_, 0, 0))},
                                call()),
                            Body{I(i18_MOVLW(3)), I(i18_MOVWF(t_, 1, 0))}),
                        cat(call(), Body{I(i18_MOVLW(4)), I(i18_RETURN(0))}));
         },
         {"movlw 2", "movwf " + tmp + ", 1", "call callee, 0", "word2 callee", "movlw 3", "movwf " + tmp + " + 1, 1",
          "call callee, 0", "word2 callee", "return 0"}},
        {"a byte stored before a loop of several blocks is read after it",
         [&] {
             symbol* head = lab();
             symbol* out = lab();
             // The store before the loop has to be seen through both blocks of the loop to reach
             // the MOVF behind it. Inside, the store to the overlay byte goes with its MOVLW 9, so
             // BZ passes over the BRA alone and the BRA goes back 3: itself, the BZ and the DECF.
             return Body{I(i18_MOVLW(5)), I(i18_MOVWF(t_, 1, 0)), I(i18_MOVLW(3)), I(i18_MOVWF(t_, 0, 0)), L(head),
                         I(i18_opWF(DECF, t_, 0, 1, 0)), ocodeBZSymbol(out, 1, "t.c"), I(i18_MOVLW(9)),
                         I(i18_MOVWF(o_, 0, 0)), ocodeBranchSymbol(head, 1, "t.c"), L(out),
                         I(i18_opWF(MOVF, t_, 1, 0, 0)), I(i18_MOVWF(g_, 0, 0)), I(i18_RETURN(0))};
         },
         {"movlw 5", "movwf " + tmp + " + 1, 1", "movlw 3", "movwf " + tmp + ", 1", "decf " + tmp + ", 1, 1", "bz 1",
          "bra -3", "movf " + tmp + " + 1, 0, 1", "movwf g, 1", "return 0"}},
        {"stores on both arms of a join stay; the one both overwrite goes",
         [&] {
             symbol* other = lab();
             symbol* join = lab();
             // The value 7 is overwritten on either arm before the join reads the byte, so it
             // goes. The stores on the two arms both reach the read and must stay, though each is
             // the right one on its own path only. BZ 3 passes the first arm with its BRA, and BRA
             // 2 passes the second.
             return Body{I(i18_MOVLW(7)), I(i18_MOVWF(t_, 0, 0)), I(i18_opWF(MOVF, g_, 0, 0, 0)),
                         ocodeBZSymbol(other, 1, "t.c"), I(i18_MOVLW(1)), I(i18_MOVWF(t_, 0, 0)),
                         ocodeBranchSymbol(join, 1, "t.c"), L(other), I(i18_MOVLW(2)), I(i18_MOVWF(t_, 0, 0)),
                         L(join), I(i18_opWF(MOVF, t_, 0, 0, 0)), I(i18_MOVWF(g_, 0, 0)), I(i18_RETURN(0))};
         },
         {"movf g, 0, 1", "bz 3", "movlw 1", "movwf " + tmp + ", 1", "bra 2", "movlw 2", "movwf " + tmp + ", 1",
          "movf " + tmp + ", 0, 1", "movwf g, 1", "return 0"}},
        {"after 70 other bytes, a count lives through the back edge and a byte stored before the loop past it",
         [&] {
             symbol* head = lab();
             symbol* out = lab();
             // The loop of the earlier case again, with one more store after it, to a third byte
             // of the temporary. Nothing reads that byte, so the store and its MOVLW 4 go.
             return cat(many_bytes(),
                        Body{I(i18_MOVLW(5)), I(i18_MOVWF(t_, 1, 0)), I(i18_MOVLW(3)), I(i18_MOVWF(t_, 0, 0)), L(head),
                             I(i18_opWF(DECF, t_, 0, 1, 0)), ocodeBZSymbol(out, 1, "t.c"), I(i18_MOVLW(9)),
                             I(i18_MOVWF(o_, 0, 0)), ocodeBranchSymbol(head, 1, "t.c"), L(out), I(i18_MOVLW(4)),
                             I(i18_MOVWF(t_, 2, 0)), I(i18_opWF(MOVF, t_, 1, 0, 0)), I(i18_MOVWF(g_, 0, 0)),
                             I(i18_RETURN(0))});
         },
         with_many_bytes({"movlw 5", "movwf " + tmp + " + 1, 1", "movlw 3", "movwf " + tmp + ", 1",
                          "decf " + tmp + ", 1, 1", "bz 1", "bra -3", "movf " + tmp + " + 1, 0, 1", "movwf g, 1",
                          "return 0"})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int result = -1;
        Lines got = dead_code(function(("p" + std::to_string(&c - cases)).c_str(), 0), c.body(), &result);
        EXPECT_EQ(got, c.expected);
    }
}

// An interrupt routine restores the interrupted code's W and BSR at its
// exit; a plain function's caller expects neither.
TEST_F(GlobalOptTest, AnInterruptRoutineKeepsWhatItRestores) {
    interrupt_info info{};
    for (bool interrupt : {false, true}) {
        SCOPED_TRACE(interrupt ? "interrupt routine" : "plain function");
        symbol* fn = function(interrupt ? "isr" : "plain", 0);
        fn->interrupt = interrupt ? &info : nullptr;
        int result = -1;
        // The copy into BSR and the load of W have no reader inside the function. Only what RETFIE
        // hands back to the interrupted code keeps them, so the plain function loses all three
        // nodes.
        Lines got = dead_code(fn,
                              {I(i18_MOVFF(s_, 0)), I(i18_MOVFF2(s_, 0, BSRsym, 0)), I(i18_opWF(MOVF, s_, 1, 0, 0)),
                               I(i18_RETFIE(0))},
                              &result);
        if (interrupt)
            EXPECT_EQ(got, (Lines{"movff s", "word2 BSR", "movf s + 1, 0, 1", "retfie 0"}));
        else
            EXPECT_EQ(got, (Lines{"retfie 0"}));
        // `info` is a local that ends with the test, so the symbol must not go on pointing to it.
        fn->interrupt = nullptr;
    }
}

// A function that never returns has no exit for its stores to reach; what
// it leaves in memory is nevertheless all it ever does.
TEST_F(GlobalOptTest, StoresStayInAFunctionWhoseEndIsUnreachable) {
    struct Case {
        const char* what;
        std::function<Body()> before_loop;
        Lines expected;
    };
    const Case cases[] = {
        {"store through a pointer",
         [&] {
             // The store goes wherever FSR0 points, so it may reach any byte and stays. It needs
             // the address and the value, and so both words of the LFSR and the MOVLW stay too.
             return Body{I(i18_LFSR(g_, 0, 0)), I(i18_LFSR2(g_, 0)), I(i18_MOVLW(1)), I(i18_MOVWF(INDF0sym, 0, 0))};
         },
         {"lfsr 0, g", "word2 g", "movlw 1", "movwf INDF0, 0"}},
        {"store to a volatile byte",
         [&] { return Body{I(i18_MOVLW(1)), I(i18_MOVWF(v_, 0, 0))}; },
         {"movlw 1", "movwf v, 1"}},
        {"store to an external byte",
         [&] { return Body{I(i18_MOVLW(1)), I(i18_MOVWF(g_, 0, 0))}; },
         {"movlw 1", "movwf g, 1"}},
        {"store to a temporary nothing reads still goes",
         [&] { return Body{I(i18_MOVLW(1)), I(i18_MOVWF(t_, 0, 0))}; },
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        symbol* l = lab();
        // Each body runs into a branch to itself. The branch is resolved to -1, counted from the
        // instruction after it, and the RETURN behind it keeps its place in the text.
        Body body = c.before_loop();
        body.push_back(L(l));
        body.push_back(ocodeBranchSymbol(l, 1, "t.c"));
        body.push_back(I(i18_RETURN(0)));  // never reached
        int result = -1;
        Lines got = dead_code(function(("e" + std::to_string(&c - cases)).c_str(), 0), body, &result);
        Lines want = c.expected;
        want.push_back("bra -1");
        want.push_back("return 0");
        EXPECT_EQ(got, want);
    }
}

// ---- Procedural abstraction ---------------------------------------------

// Distinct one-word instructions: stores of W into bytes of a temporary.
struct Seq {
    // The number picks the byte, so two nodes print alike exactly when their numbers are equal.
    // Each call makes a new node, which lets run() be repeated to plant the same sequence in
    // several functions.
    symbol* t;
    ocode* operator()(int i) const { return ocodeInst(i18_MOVWF(t, i, 0), 1, "t.c"); }
    Body run(int from, int n) const {
        Body b;
        for (int i = 0; i < n; ++i) b.push_back((*this)(from + i));
        return b;
    }
};

struct PaCase {
    const char* what;
    int length;       // of the repeated sequence
    int occurrences;  // in as many functions, each followed by distinct stores
    bool abstracted;
    int apart = 1;  // the distinct stores after each occurrence
};

TEST_F(GlobalOptTest, AbstractionTakesASequenceWhenItSaves) {
    // A call costs two words and the procedure adds a RETURN, so n nodes found k times save n * (k
    // - 1) - 2 * k - 1. Three nodes five times give 12 - 10 - 1 = 1, and four times 9 - 8 - 1 = 0,
    // which is not worth a procedure. The last case saves 57 - 40 - 1 = 16.
    const PaCase cases[] = {
        {"three nodes five times save one", 3, 5, true},
        {"three nodes four times save nothing", 3, 4, false},
        {"four nodes three times save one", 4, 3, true},
        {"five nodes twice save nothing", 5, 2, false},
        {"six nodes twice save one", 6, 2, true},
        // Farther apart than the count looks ahead for each next one: the
        // later ones are found among the starts put in order.
        {"three nodes twenty times, far apart", 3, 20, true, 6},
    };
    for (const PaCase& c : cases) {
        SCOPED_TRACE(c.what);
        pa_begin_unit();
        // The highest byte used is 40 + 19 * 6 + 5 = 159, in the last case, so every store falls
        // inside the temporary.
        symbol* tmp = sym_temp_symbol(256);
        Seq seq{tmp};
        ocode* list = nullptr;
        for (int f = 0; f < c.occurrences; ++f) {
            symbol* fn = function(("p" + std::to_string(f) + "_" + std::to_string(&c - cases)).c_str(), 0);
            // The stores after each occurrence have numbers no other function uses: with 6 apart,
            // function 2 has 52 to 57. No repeat can therefore grow past the planted sequence, and
            // its length stays what the case says.
            list = objAppend(list, func(fn, cat(cat(seq.run(0, c.length), seq.run(40 + f * c.apart, c.apart)),
                                                {I(i18_RETURN(0))})));
        }
        keep(list);
        const int before = static_cast<int>(body_text(list).size());
        EXPECT_EQ(perform_procedural_abstraction(nullptr, list), c.abstracted ? 1 : 0);
        Lines got = text(list);
        // Counts the first word of each call; the second prints as a line of its own and does not
        // match.
        const int calls = static_cast<int>(std::count(got.begin(), got.end(), "call __pa_0, 0"));
        EXPECT_EQ(calls, c.abstracted ? c.occurrences : 0);
        if (c.abstracted) {
            // The procedure: its sequence and a RETURN, at the end of the section.
            Lines proc(got.end() - (c.length + 3), got.end());
            Lines want{"OC_BFUNCT: __pa_0"};
            // The same sequence in a function of its own gives the text the procedure must hold,
            // without writing out the temporary's name.
            Lines seq_text = body_text(keep(func(function("model", 0), seq.run(0, c.length))));
            want.insert(want.end(), seq_text.begin(), seq_text.end());
            want.push_back("return 0");
            want.push_back("OC_EFUNCT: __pa_0");
            EXPECT_EQ(proc, want);
            // For three nodes five times, 25 nodes shrink to 20 in the functions, each run giving
            // way to the two words of a call, and the procedure adds 4, which makes 24.
            const int saving = c.length * (c.occurrences - 1) - 2 * c.occurrences - 1;
            EXPECT_EQ(static_cast<int>(body_text(list).size()), before - saving);
        }
    }
}

TEST_F(GlobalOptTest, AbstractionEdgeCases) {
    Seq seq{sym_temp_symbol(64)};
    {
        SCOPED_TRACE("a sequence ending in RETURN becomes a branch into a procedure without RETURN of its own");
        symbol* f = function("f", 0);
        symbol* h = function("h", 0);
        // Both functions end in the same six nodes, RETURN included. The procedure's RETURN can
        // then serve the function's own caller, so a one-word branch replaces the run where a call
        // and a RETURN would be needed otherwise.
        ocode* list = keep(objAppend(func(f, cat(seq.run(0, 5), {I(i18_RETURN(0))})),
                                     func(h, cat(seq.run(0, 5), {I(i18_RETURN(0))}))));
        EXPECT_EQ(perform_procedural_abstraction(nullptr, list), 1);
        list = s_resolve_branches(list);
        Lines got = text(list);
        // Each function jumps to the procedure's first instruction.
        Lines body = body_text(keep(func(function("model", 0), seq.run(0, 5))));
        // The procedure follows directly behind h, so h branches by 0 and f by 1, over the branch
        // of h. The markers take up no words.
        Lines want{"OC_BFUNCT: f", "bra 1",        "OC_EFUNCT: f",
                   "OC_BFUNCT: h", "bra 0",        "OC_EFUNCT: h",
                   "OC_BFUNCT: __pa_0"};
        want.insert(want.end(), body.begin(), body.end());
        want.push_back("return 0");
        want.push_back("OC_EFUNCT: __pa_0");
        EXPECT_EQ(got, want);
    }
    {
        SCOPED_TRACE("a run stops before a two-word instruction whose second word differs");
        pa_begin_unit();
        ocode* list = nullptr;
        for (int f = 0; f < 5; ++f) {
            symbol* fn = function(("m" + std::to_string(f)).c_str(), 0);
            // The first word of the MOVFF is the same in all five functions, so a plain comparison
            // of nodes would take it as a fourth one. That would move the first word into the
            // procedure and leave the second behind.
            Body tail{I(i18_MOVFF(g_, 0)), I(i18_MOVFF2(g_, 0, seq.t, 50 + f)), I(i18_RETURN(0))};
            list = objAppend(list, func(fn, cat(seq.run(10, 3), tail)));
        }
        keep(list);
        EXPECT_EQ(perform_procedural_abstraction(nullptr, list), 1);
        Lines got = text(list);
        EXPECT_EQ(std::count(got.begin(), got.end(), "movff g"), 5);
        EXPECT_EQ(std::count(got.begin(), got.end(), "call __pa_0, 0"), 5);
    }
    {
        SCOPED_TRACE("a function with in-line assembly keeps every node");
        pa_begin_unit();
        symbol* a = function("a", 0);
        // The function holds the same six stores as the two that follow, so only the flag can keep
        // them in place. The other two are enough by themselves: six nodes twice save one.
        a->flags |= SYM_HAS_ASM;
        ocode* list = func(a, cat(seq.run(20, 6), {I(i18_RETURN(0))}));
        for (int f = 0; f < 2; ++f)
            list = objAppend(list, func(function(("k" + std::to_string(f)).c_str(), 0),
                                        cat(seq.run(20, 6), {seq(60 + f), I(i18_RETURN(0))})));
        keep(list);
        Lines asm_before = text(list);
        // The opening marker, six stores and the RETURN make eight lines. The same eight must open
        // the list afterwards.
        asm_before.resize(8);
        EXPECT_EQ(perform_procedural_abstraction(nullptr, list), 1);
        Lines got = text(list);
        EXPECT_EQ(Lines(got.begin(), got.begin() + 8), asm_before);
        EXPECT_EQ(std::count(got.begin(), got.end(), "call __pa_0, 0"), 2);
    }
}

// Code written a letter a node, so that a case shows its shape: A to H
// distinct stores, R a RETURN, K a call and L a label (neither ever moves, so
// each ends a block), Z a conditional branch to the label. The text after
// the abstraction uses the same letters, P for a call of the procedure and
// [...] for the procedure.
class Letters {
public:
    // One label symbol serves the whole object, so a code string can hold a single L, while Z may
    // occur often and always leads there.
    Letters(symbol* store, symbol* callee) : store_(store), callee_(callee), label_(sym_temp_label(1, "t.c")) {}

    Body body(const std::string& code) const {
        Body b;
        for (char c : code) {
            if (c >= 'A' && c <= 'H') b.push_back(node(i18_MOVWF(store_, c - 'A', 0)));
            else if (c == 'R') b.push_back(node(i18_RETURN(0)));
            else if (c == 'K') b.push_back(node(i18_CALL(callee_, 0, 0)));
            else if (c == 'L') b.push_back(ocodeLabel(label_, 1, "t.c"));
            else if (c == 'Z') b.push_back(ocodeBZSymbol(label_, 1, "t.c"));
        }
        return b;
    }

    std::string read(const Lines& lines) const {
        std::string out;
        for (const std::string& s : lines) {
            // A line that fits no letter stays a question mark, so unexpected code shows in the
            // comparison instead of vanishing.
            char c = '?';
            for (char letter = 'A'; letter <= 'H'; ++letter)
                if (s == printed(i18_MOVWF(store_, letter - 'A', 0))) c = letter;
            // The tests for __pa_0 have to come before the general one for function markers, which
            // would match the procedure's markers too and drop them. The second word of its call
            // adds nothing, so one P stands for the pair.
            if (s == "return 0") c = 'R';
            else if (s == printed(i18_CALL(callee_, 0, 0))) c = 'K';
            else if (s == "call __pa_0, 0") c = 'P';
            else if (s == "word2 __pa_0") continue;
            else if (s.rfind("OC_LABEL", 0) == 0) c = 'L';
            else if (s.rfind("OC_BZ", 0) == 0) c = 'Z';
            else if (s.rfind("OC_BFUNCT: __pa_0", 0) == 0) c = '[';
            else if (s.rfind("OC_EFUNCT: __pa_0", 0) == 0) c = ']';
            else if (s.rfind("OC_BFUNCT", 0) == 0 || s.rfind("OC_EFUNCT", 0) == 0) continue;
            out += c;
        }
        return out;
    }

private:
    static ocode* node(inst* i) { return ocodeInst(i, 1, "t.c"); }
    // The text is copied before the instruction is given back, as the instruction is made only to
    // be printed.
    static std::string printed(inst* i) {
        std::string s = inst_print(i);
        inst_free(i);
        return s;
    }

    symbol* store_;
    symbol* callee_;
    symbol* label_;
};

// Repetitive code, where the candidates nest and overlap: the search must
// find each repeat with its full length and no more, never across a block
// end, and take the occurrences that do not overlap.
TEST_F(GlobalOptTest, AbstractionOfRepetitiveCode) {
    struct Case {
        const char* what;
        const char* code;
        const char* after;
    };
    // In the case with a period of four, eight stores three times save 16 - 6 - 1 = 9. Four stores
    // six times save 20 - 12 - 1 = 7 and twelve twice 12 - 4 - 1 = 7, so neither the shortest
    // repeat nor the longest wins.
    const Case cases[] = {
        // The repeats nest and overlap: ABAB at 0, 4, 8 and 12 and ABABABAB
        // at 0 and 8 save most, 3 nodes each, and the longer one wins.
        {"a period of two", "ABABABABABABABABR", "PPR[ABABABABR]"},
        {"a period of four", "ABCDABCDABCDABCDABCDABCDR", "PPPR[ABCDABCDR]"},
        // The blocks are equal to their ends; a match that ran on over an
        // end would take ABCDABCD.
        {"blocks equal to their ends", "ABCDKABCDKABCDK", "PKPKPK[ABCDR]"},
        {"a conditional branch stays out", "ABCDZABCDZABCDZLR", "PZPZPZLR[ABCDR]"},
        // BCABC starts at every third node, room for four copies by length
        // alone, which would save 6; only three do not overlap, which save
        // 3, and ABCABC three times saves 5.
        {"the sequence that could save most saves less", "ABCABCABCABCABCABCABCR", "PPPABCR[ABCABCR]"},
    };
    Letters code(sym_temp_symbol(16), function("k", 0));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        pa_begin_unit();
        ocode* list = keep(func(function(("f" + std::to_string(&c - cases)).c_str(), 0), code.body(c.code)));
        EXPECT_EQ(perform_procedural_abstraction(nullptr, list), 1);
        EXPECT_EQ(code.read(text(list)), c.after);
    }
}

TEST_F(GlobalOptTest, AbstractionDumpsWithTopa) {
    Seq seq{sym_temp_symbol(64)};
    ocode* list = nullptr;
    // Six nodes twice is the shortest pair that saves anything, so there is one match with two
    // places for the dump to show, one in each function.
    for (int f = 0; f < 2; ++f)
        list = objAppend(list, func(function(("d" + std::to_string(f)).c_str(), 0),
                                    cat(seq.run(0, 6), {seq(30 + f), I(i18_RETURN(0))})));
    keep(list);
    dump_procedural_abstraction = 1;
    ::testing::internal::CaptureStdout();
    perform_procedural_abstraction(nullptr, list);
    const std::string out = ::testing::internal::GetCapturedStdout();
    const std::string rule(56, '=');
    // These texts must be found before their order is compared: a missing one gives npos, the
    // largest value, and a missing AFTER would then pass the last comparison.
    for (const std::string& want :
         {std::string("\n\nBEFORE PROCEDURAL ABSTRACTION\n\n"), "BLOCK 0\n" + rule + "\n",
          std::string("6 Matching instructions (Blocks #0 #1)\n********** MATCH 0\n"),
          std::string("********** MATCH 1\n"),
          std::string("\n\nAFTER PROCEDURAL ABSTRACTION\n\n")})
        EXPECT_NE(out.find(want), std::string::npos) << want << "\n---\n" << out;
    EXPECT_LT(out.find("BEFORE"), out.find("Matching"));
    EXPECT_LT(out.find("Matching"), out.find("AFTER"));
}

// The driver calls the abstraction up to -pa= times per section; a later
// call does not search the procedures an earlier one made, so no procedure
// calls another and a run takes at most one return-stack level more.
TEST_F(GlobalOptTest, LaterCallsLeaveTheProceduresMadeAlone) {
    for (int count : {1, 4}) {
        SCOPED_TRACE(count);
        // Each count starts from an empty symbol table, and the module and the built-in symbols
        // must be set up again before any variable is made. The symbols SetUp made belong to the
        // old table, so the code below uses new ones.
        symtbl_reset();
        sym_begin_module();
        genInitSymbols();
        pa_begin_unit();
        section* code = sym_get_default_code_section();
        Seq seq{var("arr", FAR_RANGE, EXTERN)};
        symbol* g = var("g", FAR_RANGE, EXTERN);
        // f1, f2: W0..W7 then RETURN; f3, f4: W0..W3 then a store of their own.
        std::vector<Body> bodies = {cat(seq.run(0, 8), {I(i18_RETURN(0))}), cat(seq.run(0, 8), {I(i18_RETURN(0))}),
                                    cat(seq.run(0, 4), {I(i18_MOVWF(g, 1, 0)), I(i18_RETURN(0))}),
                                    cat(seq.run(0, 4), {I(i18_MOVWF(g, 2, 0)), I(i18_RETURN(0))})};
        ocode* list = nullptr;
        for (size_t i = 0; i < bodies.size(); ++i)
            list = objAppend(list, func(function(("f" + std::to_string(i)).c_str(), 0), bodies[i]));
        // The optimizer takes its code from the section and may leave a different list there, so
        // the result is read back from the section and not from `list`.
        code->code = list;
        procedural_abstraction_count = count;
        optimize_assembly();
        Lines got = text(code->code);
        int procedures = 0;
        bool inside = false;
        for (const std::string& s : got) {
            // The marker lines carry the procedure's name themselves, so they are told apart
            // first, and only the lines between them must be free of any reference to a procedure.
            if (s.rfind("OC_BFUNCT: __pa_", 0) == 0) {
                ++procedures;
                inside = true;
            } else if (s.rfind("OC_EFUNCT", 0) == 0) {
                inside = false;
            } else if (inside) {
                EXPECT_EQ(s.find("__pa_"), std::string::npos) << s;
            }
        }
        // The first call moves the nine equal nodes of the first two functions, RETURN included.
        // W0..W3 is then left in the last two functions and in the procedure: three places would
        // save 8 - 6 - 1 = 1, but two save nothing. A second procedure would therefore mean that
        // the first one had been searched.
        EXPECT_EQ(procedures, 1) << ::testing::PrintToString(got);
        // This list was not given to keep(), so it is freed by hand, and the section's pointer is
        // cleared so that nothing later finds the freed nodes through it.
        objFree(code->code);
        code->code = nullptr;
    }
}

}  // namespace
