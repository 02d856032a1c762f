/*
 * Keeps elements in singly linked lists and chained hash tables, each element stored right behind
 * its node's links. Callers hold plain element pointers, and the functions step back by the header
 * size to reach the node. Nodes never move, even when a table grows, so an element pointer holds
 * until that element is removed. Adding functions return null when memory runs out and leave the
 * container's contents as they were. Several fields are never set after allocation, so the code
 * counts on front_try_alloc returning zeroed memory.
 */
#include "compiler/front/containers.h"
#include "compiler/front/front_support.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>

// Nodes are one allocation: the links, then the element's bytes. The header
// is padded so that the element is aligned for any type.
struct alignas(std::max_align_t) listnode {
    listnode* next;
};

// While a node is in a table, *link is the node itself, whether link points to a bucket or to the
// previous node's next. Each change to a chain must keep this true.
struct alignas(std::max_align_t) hashnode {
    hashnode* next;
    hashnode** link;  // the slot that points to this node
    uint16_t hash;    // of the key it was added with, for growing the table
};

namespace {

// Valid only for an address that list_element gave out; any other pointer would yield a false
// header.
listnode* nodeOf(const void* element) {
    return reinterpret_cast<listnode*>(static_cast<char*>(const_cast<void*>(element)) - sizeof(listnode));
}

hashnode* hashNodeOf(const void* entry) {
    return reinterpret_cast<hashnode*>(static_cast<char*>(const_cast<void*>(entry)) - sizeof(hashnode));
}

// Compares all key_size bytes, so padding inside a key counts too.
int defaultCompare(const void* key, const void* entry, int key_size) {
    return std::memcmp(key, entry, static_cast<size_t>(key_size));
}

uint16_t defaultHash(const void* key, int key_size) {
    return hashpjw(key, key_size);
}

void* elementOrNull(listnode* node) {
    return node ? list_element(node) : nullptr;
}

}  // namespace

void* list_element(listnode* node) {
    return reinterpret_cast<char*>(node) + sizeof(listnode);
}

listnode* new_listnode(int element_size) {
    return static_cast<listnode*>(front_try_alloc(sizeof(listnode) + static_cast<size_t>(element_size)));
}

list* list_create(int element_size) {
    list* l = static_cast<list*>(front_try_alloc(sizeof(list)));
    if (l) l->element_size = element_size;
    return l;
}

// Returns the new element's bytes for the caller to fill in. The node's next is not set here and
// has to be null from the allocation.
void* list_append(list* l) {
    listnode* node = new_listnode(l->element_size);
    if (!node) return nullptr;
    if (l->tail)
        l->tail->next = node;
    else
        l->head = node;
    l->tail = node;
    ++l->count;
    return list_element(node);
}

void* list_insert(list* l) {
    listnode* node = new_listnode(l->element_size);
    if (!node) return nullptr;
    node->next = l->head;
    l->head = node;
    if (!l->tail) l->tail = node;
    ++l->count;
    return list_element(node);
}

// Adds a node after the given element, or at the front when element is null. The element is sought
// by address, and null comes back with nothing added if it is not in this list.
void* list_inject(list* l, void* element) {
    if (!element) return list_insert(l);
    listnode* at = l->head;
    while (at && list_element(at) != element) at = at->next;
    if (!at) return nullptr;
    listnode* node = new_listnode(l->element_size);
    if (!node) return nullptr;
    node->next = at->next;
    at->next = node;
    if (l->tail == at) l->tail = node;
    ++l->count;
    return list_element(node);
}

void* list_first(const list* l) { return elementOrNull(l->head); }
void* list_last(const list* l) { return elementOrNull(l->tail); }
void* list_next(const void* element) { return elementOrNull(nodeOf(element)->next); }

// The comparison gets the element first and the key second, the reverse of the order the hash
// table uses.
void* list_find(const list* l, const void* key, list_compare_fn compare) {
    for (listnode* node = l->head; node; node = node->next)
        if (compare(list_element(node), key) == 0) return list_element(node);
    return nullptr;
}

// Frees only the node; whatever the element owns must be released by the caller beforehand.
void list_pop(list* l) {
    listnode* node = l->head;
    if (!node) return;
    l->head = node->next;
    // Without this, the next append would write through a tail that points to freed memory.
    if (!l->head) l->tail = nullptr;
    --l->count;
    front_free(node);
}

void list_delete(list* l, void* element) {
    listnode* previous = nullptr;
    listnode* node = l->head;
    while (node && list_element(node) != element) {
        previous = node;
        node = node->next;
    }
    if (!node) return;
    if (previous)
        previous->next = node->next;
    else
        l->head = node->next;
    // When the only element goes, previous is null, which leaves head and tail both null.
    if (l->tail == node) l->tail = previous;
    --l->count;
    front_free(node);
}

void list_clear(list* l, free_fn free_element) {
    listnode* node = l->head;
    while (node) {
        // Read before the node is freed, since the link lies in the same allocation.
        listnode* next = node->next;
        if (free_element) free_element(list_element(node));
        front_free(node);
        node = next;
    }
    l->head = l->tail = nullptr;
    l->count = 0;
}

void list_free(list* l, free_fn free_element) {
    if (!l) return;
    list_clear(l, free_element);
    front_free(l);
}

void* hash_entry(hashnode* node) {
    return reinterpret_cast<char*>(node) + sizeof(hashnode);
}

hashnode* new_node(int entry_size) {
    return static_cast<hashnode*>(front_try_alloc(sizeof(hashnode) + static_cast<size_t>(entry_size)));
}

namespace {

hashnode** inlineBuckets(hash_table* table) {
    return reinterpret_cast<hashnode**>(reinterpret_cast<char*>(table) + sizeof(hash_table));
}

// Doubles the buckets once chains grow long, so that a table of many names
// (a unit's global scope) keeps finding them in constant time. Each old
// chain splits into two new ones in its order, so equal keys keep their
// newest-first order. Hash values have 16 bits: more buckets would not help.
void growBuckets(hash_table* table) {
    const int32_t old = table->bucket_count;
    const int32_t count = old * 2;
    hashnode** fresh = static_cast<hashnode**>(front_try_alloc(static_cast<size_t>(count) * sizeof(hashnode*)));
    if (!fresh) return;  // the table still works with its chains
    for (int32_t i = 0; i < old; ++i) {
        // Doubling leaves a node just two possible places. With 4 buckets growing to 8, hashes 9
        // and 13 share bucket 1; 9 % 8 = 1 stays, and 13 % 8 = 5 moves to 1 + 4.
        hashnode** tails[2] = {&fresh[i], &fresh[i + old]};
        for (hashnode* node = table->buckets[i]; node;) {
            hashnode* next = node->next;
            // A reference, so that advancing it below updates the tail kept in the array.
            hashnode**& tail = tails[node->hash % count == i ? 0 : 1];
            *tail = node;
            node->link = tail;
            tail = &node->next;
            node = next;
        }
        *tails[0] = nullptr;
        *tails[1] = nullptr;
    }
    // The first buckets are part of the table's own block and must not be freed separately.
    if (table->buckets != inlineBuckets(table)) front_free(table->buckets);
    table->buckets = fresh;
    table->bucket_count = count;
}

}  // namespace

// Table and first buckets share one block. A bucket count of zero or less gives null.
hash_table* hash_create(int entry_size, int key_size, int bucket_count) {
    if (bucket_count <= 0) return nullptr;
    void* block = front_try_alloc(sizeof(hash_table) + sizeof(hashnode*) * static_cast<size_t>(bucket_count));
    if (!block) return nullptr;
    hash_table* table = static_cast<hash_table*>(block);
    table->entry_size = entry_size;
    table->key_size = key_size;
    table->bucket_count = bucket_count;
    table->compare = defaultCompare;
    table->hash = defaultHash;
    table->buckets = inlineBuckets(table);
    return table;
}

// Keys that compare equal must also hash equal, or hash_find looks in the wrong bucket.
void hash_set_compare(hash_table* table, hash_compare_fn compare) { table->compare = compare; }
// Set this before the first add, because entries already stored stay in the buckets their old hash
// chose.
void hash_set_hash(hash_table* table, hash_fn hash) { table->hash = hash; }

// Copies only the first key_size bytes, so the key must open the entry and the caller fills in the
// rest. Duplicates are not rejected: the newest goes to the front of its chain and hides older
// ones from hash_find.
void* hash_add(hash_table* table, const void* entry) {
    // With 16 buckets, the 65th add finds 64 entries and grows to 32 first. Growth must come
    // before the slot is chosen, as it replaces the buckets.
    if (table->count >= 4 * table->bucket_count && table->bucket_count <= 32768) growBuckets(table);
    hashnode* node = new_node(table->entry_size);
    if (!node) return nullptr;
    node->hash = table->hash(entry, table->key_size);
    hashnode** slot = &table->buckets[node->hash % table->bucket_count];
    std::memcpy(hash_entry(node), entry, static_cast<size_t>(table->key_size));
    node->next = *slot;
    node->link = slot;
    if (node->next) node->next->link = &node->next;
    *slot = node;
    ++table->count;
    return hash_entry(node);
}

void* hash_find(const hash_table* table, const void* key) {
    hashnode* node = table->buckets[table->hash(key, table->key_size) % table->bucket_count];
    for (; node; node = node->next)
        if (table->compare(key, hash_entry(node), table->key_size) == 0) return hash_entry(node);
    return nullptr;
}

// Unlinks an entry without walking its chain and returns the next entry there, whatever its key.
// The node's memory and the table's count are left to the caller, as in hash_delete.
void* hash_deletedirect(void* entry) {
    hashnode* node = hashNodeOf(entry);
    *node->link = node->next;
    if (node->next) node->next->link = node->link;
    return node->next ? hash_entry(node->next) : nullptr;
}

// Removes the newest match only, so an older entry with the same key becomes visible again.
// Returns -1 when there is none.
int hash_delete(hash_table* table, const void* key, free_fn free_entry) {
    void* entry = hash_find(table, key);
    if (!entry) return -1;
    // Runs while the entry is still intact; the callback must not free the entry itself, which is
    // part of the node.
    if (free_entry) free_entry(entry);
    --table->count;
    hash_deletedirect(entry);
    front_free(hashNodeOf(entry));
    return 0;
}

// Buckets stay at their grown size, and the table can be filled again.
void hash_deleteall(hash_table* table, free_fn free_entry) {
    for (int32_t i = 0; i < table->bucket_count; ++i) {
        hashnode* node = table->buckets[i];
        while (node) {
            hashnode* next = node->next;
            if (free_entry) free_entry(hash_entry(node));
            front_free(node);
            node = next;
        }
        table->buckets[i] = nullptr;
    }
    table->count = 0;
}

void hash_free(hash_table* table, free_fn free_entry) {
    if (!table) return;
    hash_deleteall(table, free_entry);
    if (table->buckets != inlineBuckets(table)) front_free(table->buckets);
    front_free(table);
}

// Each step multiplies by 4 and keeps 16 bits, so "ab" gives 97 * 4 + 98 = 486, and a byte's
// effect is gone after eight more. Bytes from 0x80 up count as negative and wrap.
uint16_t hashpjw(const void* key, int length) {
    const signed char* bytes = static_cast<const signed char*>(key);
    uint32_t h = 0;
    for (int i = 0; i < length; ++i) h = (h * 4 + static_cast<uint32_t>(static_cast<int32_t>(bytes[i]))) & 0xFFFFu;
    return static_cast<uint16_t>(h);
}

uint16_t hash_string_pjw(const char* text) {
    return hashpjw(text, static_cast<int>(std::strlen(text)));
}

// Unlike hashpjw, every byte keeps its influence through the 32-bit product, and the upper half is
// folded into the 16 bits returned.
uint16_t hash_string_spread(const char* text) {
    uint32_t h = 2166136261u;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) h = (h ^ *p) * 16777619u;
    return static_cast<uint16_t>(h ^ (h >> 16));
}
