/*
 * Checks the front end's lists, hash tables, growing strings, decimal writer and block tracking
 * through their public calls and, for lists and tables, through their head, tail and count fields.
 * The list tests share a small element type with one helper that appends and one that copies the
 * elements out in order, so a single comparison covers both content and linkage. The hash tests
 * pin down which of several equal keys is found and what is left after an entry is unlinked.
 * Several tests expect exact numbers, so a change of hash, block size or padding shows up here at
 * once.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstddef>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "compiler/front/containers.h"
#include "compiler/front/front_support.h"
#include "compiler/front/textutil.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#include <sanitizer/asan_interface.h>
// Set when Clang's address sanitizer is on; the block tracking test then also asks whether
// reclaimed memory is poisoned.
#define FRONT_TEST_ASAN 1
#endif
#endif

namespace {

// The filler makes the element larger than its value, so the zeroing check can look at the last
// word of an element as well as the first.
struct Item {
    int value;
    int filler[3];
};

// Walks from the first element through list_next until null, so a broken link shows as a missing
// or misplaced value.
std::vector<int> values(const list* l) {
    std::vector<int> out;
    for (void* e = list_first(l); e; e = list_next(e)) out.push_back(static_cast<Item*>(e)->value);
    return out;
}

// Writes into the storage that list_append returns; the pointer stays usable afterwards as the
// element's identity for delete and inject.
Item* add(list* l, int value) {
    Item* item = static_cast<Item*>(list_append(l));
    item->value = value;
    return item;
}

TEST(List, AppendInsertAndEmptyList) {
    list* l = list_create(sizeof(Item));
    EXPECT_EQ(list_first(l), nullptr);
    EXPECT_EQ(list_last(l), nullptr);
    Item* first = add(l, 1);
    EXPECT_EQ(list_first(l), first);
    EXPECT_EQ(list_last(l), first);
    add(l, 2);
    // Insert puts the new element in front, which is why the final order is 0, 1, 2 although 1 and
    // 2 were added first.
    Item* head = static_cast<Item*>(list_insert(l));
    EXPECT_EQ(head->value, 0) << "new elements are zeroed";
    EXPECT_EQ(head->filler[2], 0);
    head->value = 0;
    EXPECT_EQ(values(l), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(l->count, 3u);
    list_free(l, nullptr);
}

TEST(List, PopKeepsHeadAndTailConsistent) {
    list* l = list_create(sizeof(Item));
    list_pop(l);  // empty: harmless
    add(l, 7);
    list_pop(l);
    EXPECT_EQ(l->head, nullptr);
    EXPECT_EQ(l->tail, nullptr);
    EXPECT_EQ(l->count, 0u);
    // Appending after the list has run empty must set the head again as well as the tail; a stale
    // tail would leave 8 unreachable from the head.
    add(l, 8);
    EXPECT_EQ(values(l), (std::vector<int>{8}));
    EXPECT_EQ(list_last(l), list_first(l));
    list_free(l, nullptr);
}

TEST(List, DeleteFixesTailAndIgnoresForeignElements) {
    list* l = list_create(sizeof(Item));
    Item* a = add(l, 1);
    add(l, 2);
    Item* c = add(l, 3);
    // Removing the last element must move the tail back to 2. The append that follows would
    // otherwise link 4 behind the deleted node.
    list_delete(l, c);
    EXPECT_EQ(values(l), (std::vector<int>{1, 2}));
    EXPECT_EQ(static_cast<Item*>(list_last(l))->value, 2);
    Item* appended = add(l, 4);
    EXPECT_EQ(list_last(l), appended);

    list* other = list_create(sizeof(Item));
    Item* foreign = add(other, 99);
    // An element of another list is not found here, so the call changes nothing and the count
    // stays at 3 (1, 2 and 4).
    list_delete(l, foreign);
    EXPECT_EQ(l->count, 3u);

    list_delete(l, a);
    EXPECT_EQ(values(l), (std::vector<int>{2, 4}));
    // Two deletions of the current head take the list from {2, 4} to empty, where head, tail and
    // count must all be cleared together.
    list_delete(l, list_first(l));
    list_delete(l, list_first(l));
    EXPECT_EQ(l->head, nullptr);
    EXPECT_EQ(l->tail, nullptr);
    EXPECT_EQ(l->count, 0u);
    list_free(l, nullptr);
    list_free(other, nullptr);
}

TEST(List, InjectAfterElementTailOrNull) {
    list* l = list_create(sizeof(Item));
    Item* a = add(l, 1);
    Item* b = add(l, 3);
    // Inject places the new element directly after the given one: after a, between 1 and 3.
    static_cast<Item*>(list_inject(l, a))->value = 2;
    // Here b is the tail, so the new element must become the tail itself.
    Item* tail = static_cast<Item*>(list_inject(l, b));
    tail->value = 4;
    EXPECT_EQ(list_last(l), tail);
    // A null position means the front of the list.
    static_cast<Item*>(list_inject(l, nullptr))->value = 0;
    EXPECT_EQ(values(l), (std::vector<int>{0, 1, 2, 3, 4}));
    Item outside{};
    // An element that is not in the list gives null and adds nothing, so the count remains 5.
    EXPECT_EQ(list_inject(l, &outside), nullptr);
    EXPECT_EQ(l->count, 5u);
    list_free(l, nullptr);
}

TEST(List, FindAndClearCallTheirFunctions) {
    // Elements are pointers to strings the test owns, so freeing the list needs a function that
    // frees each string first.
    list* l = list_create(sizeof(char*));
    for (const char* name : {"alpha", "beta", "gamma"}) {
        char** slot = static_cast<char**>(list_append(l));
        *slot = strdup(name);
    }
    // The comparison receives the address of the element, itself a char*, but the key as a plain
    // string; only the element is dereferenced once more.
    auto byName = [](const void* element, const void* key) {
        return std::strcmp(*static_cast<char* const*>(element), static_cast<const char*>(key));
    };
    char** found = static_cast<char**>(list_find(l, "beta", byName));
    ASSERT_NE(found, nullptr);
    EXPECT_STREQ(*found, "beta");
    EXPECT_EQ(list_find(l, "delta", byName), nullptr);
    // The free function gets every element; ASan reports a string left behind.
    list_free(l, [](void* element) { std::free(*static_cast<char**>(element)); });
}

// The key must come first: adding passes the address of a whole Entry while finding passes the
// address of its key, and with a key size of 4 both have to lead to the same four bytes.
struct Entry {
    int32_t key;
    int32_t payload;
};

// Equal keys are kept side by side rather than replaced, the way an inner scope hides an outer
// name. Find returns the newest, and one delete removes only that one, so payload 1 is visible
// again. Delete answers 0 when it removed an entry and -1 when the key is absent.
TEST(Hash, NewestEqualKeyIsFoundFirstAndDeleteUncovers) {
    hash_table* table = hash_create(sizeof(Entry), 4, 32);
    Entry probe{5, 0};
    Entry* first = static_cast<Entry*>(hash_add(table, &probe));
    first->payload = 1;
    Entry* second = static_cast<Entry*>(hash_add(table, &probe));
    second->payload = 2;
    EXPECT_EQ(hash_find(table, &probe.key), second);
    EXPECT_EQ(table->count, 2);
    EXPECT_EQ(hash_delete(table, &probe.key, nullptr), 0);
    EXPECT_EQ(hash_find(table, &probe.key), first);
    int32_t absent = 6;
    EXPECT_EQ(hash_delete(table, &absent, nullptr), -1);
    EXPECT_EQ(table->count, 1);
    hash_free(table, nullptr);
}

// The probe's payload of 77 must not reach the table: beyond the key, a new entry is zeroed and
// left to the caller to fill.
TEST(Hash, AddCopiesOnlyTheKey) {
    hash_table* table = hash_create(sizeof(Entry), 4, 8);
    Entry probe{3, 77};
    Entry* added = static_cast<Entry*>(hash_add(table, &probe));
    EXPECT_EQ(added->key, 3);
    EXPECT_EQ(added->payload, 0);
    hash_free(table, nullptr);
}

TEST(Hash, DeleteDirectRelinksTheChain) {
    // One bucket: every entry shares one chain, newest first: 2, 1, 0.
    hash_table* table = hash_create(sizeof(Entry), 4, 1);
    Entry* e[3];
    for (int32_t i = 0; i < 3; ++i) {
        Entry probe{i, 0};
        e[i] = static_cast<Entry*>(hash_add(table, &probe));
    }
    // The return value is the entry that followed the removed one in its chain, or null at the end
    // of the chain.
    EXPECT_EQ(hash_deletedirect(e[1]), e[0]);  // the middle one
    int32_t key = 1;
    EXPECT_EQ(hash_find(table, &key), nullptr);
    key = 0;
    EXPECT_EQ(hash_find(table, &key), e[0]);
    // The head: the next entry takes over the bucket slot and its back-link.
    EXPECT_EQ(hash_deletedirect(e[2]), e[0]);
    EXPECT_EQ(hash_find(table, &key), e[0]);
    EXPECT_EQ(hash_deletedirect(e[0]), nullptr);
    EXPECT_EQ(hash_find(table, &key), nullptr);
    // The unlinked nodes are the caller's; this test lets them go.
}

// A table that holds far more entries than it had buckets grows; every entry
// stays findable, equal keys keep newest-first order, and unlinking still
// relinks the grown chains.
TEST(Hash, GrowingKeepsEveryEntryAndTheNewestFirst) {
    // Starts with two buckets and adds each key from 0 to 999 five times, so growth happens while
    // chains already hold equal keys. The payload is the order of insertion: key 7 gets 7, 1007,
    // 2007, 3007 and 4007.
    hash_table* table = hash_create(sizeof(Entry), 4, 2);
    for (int32_t i = 0; i < 5000; ++i) {
        Entry probe{i % 1000, 0};
        static_cast<Entry*>(hash_add(table, &probe))->payload = i;
    }
    EXPECT_GT(table->bucket_count, 2);
    EXPECT_EQ(table->count, 5000);
    // Rounds run downwards because the newest entry must come out first: for key 7, round 4
    // expects 4 * 1000 + 7 = 4007, and round 0 expects 7.
    for (int32_t round = 4; round >= 0; --round) {
        for (int32_t key = 0; key < 1000; ++key) {
            auto* found = static_cast<Entry*>(hash_find(table, &key));
            ASSERT_NE(found, nullptr) << key;
            EXPECT_EQ(found->payload, round * 1000 + key);
            // Even keys leave through hash_delete and odd keys through hash_deletedirect, so both
            // ways of unlinking work on the same grown table. Each way removes 500 keys * 5 rounds
            // = 2500 entries.
            if (key % 2 == 0) {
                EXPECT_EQ(hash_delete(table, &key, nullptr), 0);
            } else {
                hash_deletedirect(found);  // the node is the caller's: let go
            }
        }
    }
    int32_t key = 7;
    EXPECT_EQ(hash_find(table, &key), nullptr);
    EXPECT_EQ(table->count, 2500);  // deletedirect leaves the count alone
    hash_free(table, nullptr);
}

// A 16-bit hash has 65536 values, so 10000 names spread at random would be expected to give about
// 9275 distinct ones; the bound of 9000 is therefore close to the best that can be asked.
TEST(Hash, SpreadHashSeparatesNumberedNames) {
    std::set<uint16_t> spread, pjw;
    for (int i = 0; i < 10000; ++i) {
        std::string name = "g" + std::to_string(i);
        spread.insert(hash_string_spread(name.c_str()));
        pjw.insert(hash_string_pjw(name.c_str()));
    }
    EXPECT_GT(spread.size(), 9000u);
    EXPECT_LT(pjw.size(), 5000u);  // why the scope tables do not use it
}

TEST(Hash, CustomFunctionsAndDeleteAll) {
    hash_table* table = hash_create(sizeof(char*), 0, 4);
    hash_set_hash(table, [](const void* key, int) { return hash_string_pjw(static_cast<const char*>(key)); });
    // The key comes first and the entry second, and they differ in type: the key is the string
    // itself, the entry a slot that holds a pointer to one.
    hash_set_compare(table, [](const void* key, const void* entry, int) {
        return std::strcmp(static_cast<const char*>(key), *static_cast<char* const*>(entry));
    });
    // With key size 0 the caller fills the whole entry; hash_add hashes what it is given.
    for (const char* name : {"main", "_isr", "counter"}) {
        char** slot = static_cast<char**>(hash_add(table, name));
        *slot = strdup(name);
    }
    char** found = static_cast<char**>(hash_find(table, "_isr"));
    ASSERT_NE(found, nullptr);
    EXPECT_STREQ(*found, "_isr");
    int freed = 0;
    // The callback captures nothing, so it reaches the local count through a static pointer, which
    // a lambda may use without a capture.
    static int* counter;
    counter = &freed;
    hash_deleteall(table, [](void* entry) {
        std::free(*static_cast<char**>(entry));
        ++*counter;
    });
    EXPECT_EQ(freed, 3);
    EXPECT_EQ(table->count, 0);
    EXPECT_EQ(hash_find(table, "main"), nullptr);
    hash_free(table, nullptr);
}

// The expected values follow from multiplying the hash by 4 and adding the next byte as a signed
// char, modulo 65536. For "abc": 97 * 4 + 98 = 486, then 486 * 4 + 99 = 2043. After eight further
// bytes a byte has been shifted by 16 bits and no longer counts.
TEST(Hash, PjwValues) {
    struct Case {
        // A std::string carries its length, which hashpjw takes as an argument.
        std::string bytes;
        uint16_t expected;
    };
    const Case cases[] = {
        {"abc", 2043},
        {"", 0},
        {"\xff", 0xFFFF},                      // signed byte -1
        {std::string("a\xff", 2), 97 * 4 - 1},  // 387
        {"123456789", 0},                      // filled below
    };
    for (const Case& c : cases) {
        if (c.bytes == "123456789") {
            // Only the last eight bytes matter: a different first byte hashes alike.
            EXPECT_EQ(hashpjw("123456789", 9), hashpjw("X23456789", 9));
            continue;
        }
        EXPECT_EQ(hashpjw(c.bytes.data(), static_cast<int>(c.bytes.size())), c.expected) << c.bytes;
    }
    EXPECT_EQ(hash_string_pjw("abc"), 2043);
}

TEST(Strcatdyn, GrowsInBlocksOf512) {
    std::string text(600, 'x');
    // A null first argument starts a new string. The result must always replace the old pointer,
    // since growing may move the block.
    char* s = strcatdyn(nullptr, text.c_str());
    EXPECT_EQ(std::string(s), text);
    // The block is 1024 bytes: filling it up to 1023 characters needs no move.
    std::string more(1023 - 600, 'y');
    s = strcatdyn(s, more.c_str());
    EXPECT_EQ(std::strlen(s), 1023u);
    // With 1023 characters and the terminator the 1024 bytes are full, so this one character
    // forces the next growth, and the old text must survive it.
    s = strcatdyn(s, "z");
    EXPECT_EQ(std::strlen(s), 1024u);
    EXPECT_EQ(s[1023], 'z');
    std::free(s);

    char* words = nullptr;
    for (int n : {1200, 2054}) words = strcatdyn(words, ("--suppress-message=" + std::to_string(n) + " ").c_str());
    EXPECT_STREQ(words, "--suppress-message=1200 --suppress-message=2054 ");
    std::free(words);
}

// Label and temporary names are made with writeDecimal instead of printf:
// any difference would rename symbols in every object.
TEST(WriteDecimal, WritesWhatPrintfWrites) {
    // The extremes matter because negating LONG_MIN overflows a long. Zero must still write one
    // digit at width 0.
    const long values[] = {0, 7, -7, 42, 99999, 100000, -1234, 2147483647L, -2147483647L - 1, LONG_MAX, LONG_MIN};
    for (long value : values) {
        for (int width : {0, 1, 5, 12}) {
            char expected[64];
            // The sign counts towards the width and the zeros follow it: -7 at width 5 is "-0007".
            // A number longer than the width is written in full.
            std::snprintf(expected, sizeof expected, "%0*ld", width, value);
            char written[64];
            char* end = writeDecimal(written, value, width);
            EXPECT_STREQ(written, expected) << value << " at width " << width;
            // The returned pointer is the terminator's position, so a caller can go on writing
            // there without measuring the text.
            EXPECT_EQ(end, written + std::strlen(expected));
        }
    }
}

#if FRONT_BLOCK_LIST
// The block header must keep every block aligned for any type, and tracking
// must reclaim exactly what was made since it began: a block from before
// the mark that it freed would be a use after free in the fuzz target, a
// block after it that it missed a leak per input.
TEST(FrontBlocks, TrackingReclaimsOnlyWhatWasMadeSinceItBegan) {
    for (size_t size : {0u, 1u, 7u, 16u, 33u, 256u, 4097u}) {
        void* p = front_alloc(size);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % alignof(std::max_align_t), 0u) << size;
        front_free(p);
    }
    // Both strings are made before tracking begins, so by themselves they are outside what it
    // reclaims.
    char* kept = front_strdup("kept");
    char* grown = front_strdup("grown");
    for (int round = 0; round < 2; ++round) {
        front_track_begin();
        void* dropped = front_alloc(48);
        char* text = front_strndup("dropped text", 7);
        void* freed = front_alloc(8);
        // A block freed by hand inside the tracked span must drop out of the record, or ending the
        // tracking would free it twice.
        front_free(freed);
        // Reallocating counts as making a block: the older string becomes a tracked one and is
        // reclaimed at the end of round 0. That is why round 1 leaves it alone and it is not freed
        // at the end of the test.
        if (round == 0) grown = static_cast<char*>(front_realloc(grown, 4096));
        EXPECT_STREQ(text, "dropped");
        front_track_end();
#if FRONT_TEST_ASAN
        EXPECT_TRUE(__asan_address_is_poisoned(dropped));
        EXPECT_TRUE(__asan_address_is_poisoned(text));
        if (round == 0) EXPECT_TRUE(__asan_address_is_poisoned(grown));
#else
        (void)dropped;
#endif
        EXPECT_STREQ(kept, "kept");
    }
    front_free(kept);
}
#endif

TEST(FloatRepresentation, PatternIsUnchanged) {
    for (uint32_t bits : {0x00000000u, 0x3F800000u, 0xC0490FDBu, 0x7FC00000u})
        EXPECT_EQ(get_float_representation(bits), bits);
}

}  // namespace
