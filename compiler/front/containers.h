// The compiler's two general containers: a singly linked list of fixed-size
// elements and a chained hash table of fixed-size entries. Both allocate and
// zero the element storage themselves and hand out its address; the caller
// fills the element in place. Element addresses stay valid until that element
// is removed. Creation and insertion return null when memory is exhausted.
#pragma once

#include <cstdint>

struct listnode;

struct list {
    uint32_t count;        // number of elements
    int32_t element_size;  // bytes of every element, fixed at creation
    listnode* head;        // null when empty
    listnode* tail;        // null when empty
};

using list_compare_fn = int (*)(const void* element, const void* key);
using free_fn = void (*)(void* element);

list* list_create(int element_size);
void* list_append(list* l);
void* list_insert(list* l);
// A new element directly after `element` (at the head when it is null); null
// when `element` is not in the list.
void* list_inject(list* l, void* element);
void* list_first(const list* l);
void* list_last(const list* l);
void* list_next(const void* element);
void* list_find(const list* l, const void* key, list_compare_fn compare);
void list_pop(list* l);
void list_delete(list* l, void* element);
void list_clear(list* l, free_fn free_element);
void list_free(list* l, free_fn free_element);
// One zeroed node with room for an element; its element is list_element(node).
listnode* new_listnode(int element_size);
void* list_element(listnode* node);

struct hashnode;

using hash_compare_fn = int (*)(const void* key, const void* entry, int key_size);
using hash_fn = uint16_t (*)(const void* key, int key_size);

struct hash_table {
    int32_t count;         // number of entries
    int32_t entry_size;    // bytes of every entry
    int32_t key_size;      // bytes at the start of an entry the default functions read
    int32_t bucket_count;  // doubles when chains grow long
    hash_compare_fn compare;
    hash_fn hash;
    hashnode** buckets;    // bucket_count chain heads, first in the same allocation
};

hash_table* hash_create(int entry_size, int key_size, int bucket_count);
void hash_set_compare(hash_table* table, hash_compare_fn compare);
void hash_set_hash(hash_table* table, hash_fn hash);
// Adds a zeroed entry holding a copy of the first key_size bytes of `entry`
// at the head of its chain; equal keys are not checked, the newest is found
// first.
void* hash_add(hash_table* table, const void* entry);
void* hash_find(const hash_table* table, const void* key);
// 0 when the entry was found and removed, -1 when there is none.
int hash_delete(hash_table* table, const void* key, free_fn free_entry);
// Unlinks the entry from its chain and returns the next entry of the chain;
// it neither frees the entry nor changes the table's count.
void* hash_deletedirect(void* entry);
void hash_deleteall(hash_table* table, free_fn free_entry);
void hash_free(hash_table* table, free_fn free_entry);
// One zeroed entry node; its entry is hash_entry(node).
hashnode* new_node(int entry_size);
void* hash_entry(hashnode* node);

// h = h * 4 + byte (signed), modulo 65536, over `length` bytes.
uint16_t hashpjw(const void* key, int length);
uint16_t hash_string_pjw(const char* text);
// A string hash whose 16 bits all vary with every byte: names that differ
// only in a numeric suffix spread over the whole range (hashpjw gives them
// a few thousand values).
uint16_t hash_string_spread(const char* text);
