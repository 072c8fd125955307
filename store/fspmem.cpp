// Memory specs: a file whose contents live in a movable block.
#include <new>

#include "store/fspec.h"
#include "store/fspint.h"

// Holds a file's contents in one memory block that the spec owns, and passes them in and out as
// duplicates. The setter and getter check the kind before they cast, and copying or duplicating a
// whole spec goes through the setter. Destroying the spec frees its block.
MemoryFileSpec::~MemoryFileSpec() {
    if (contents) mem_free(contents);
}

// Forgets the contents without freeing them (their owner moved them on).
void MemoryFileSpec::reset() {
    contents = 0;
    size = 0;
    capacity = 0;
}

int MemoryFileSpec::display_text(char* buffer, int size_, int /*form*/) {
    fsp_copy_out("Memory Based File", buffer, size_);
    return 0;
}

int fsp_memory_set(FileSpec* spec, MemHandle block, uint32_t size, uint32_t capacity) {
    if (!spec) return FSP_ERR_NULL;
    if (spec->kind() != FSP_KIND_MEMORY) return FSP_ERR_NULL;
    auto* m = static_cast<MemoryFileSpec*>(spec);
    MemHandle copy = 0;
    if (block) {
        copy = mem_duplicate(block);
        if (!copy) return FSP_ERR_NO_MEMORY;
        // The size never claims more bytes than the block holds.
        int32_t have = mem_get_size(copy);
        if (have >= 0 && size > static_cast<uint32_t>(have)) size = static_cast<uint32_t>(have);
    } else {
        size = 0;
    }
    // The old block is freed only once the duplicate exists, so running out of memory leaves the
    // spec as it was.
    if (m->contents) mem_free(m->contents);
    m->contents = copy;
    m->size = size;
    m->capacity = capacity;
    return 0;
}

// On success the caller owns the returned block and must free it. A null block with result 0 means
// the spec has no contents; on an error the size and capacity outputs stay untouched.
int fsp_memory_get(FileSpec* spec, MemHandle* block, uint32_t* size, uint32_t* capacity) {
    if (block) *block = 0;
    if (!spec) return FSP_ERR_NULL;
    if (spec->kind() != FSP_KIND_MEMORY) return FSP_ERR_NULL;
    auto* m = static_cast<MemoryFileSpec*>(spec);
    MemHandle copy = 0;
    if (m->contents) {
        copy = mem_duplicate(m->contents);
        if (!copy) return FSP_ERR_NO_MEMORY;
    }
    if (block) *block = copy;
    else if (copy) mem_free(copy);
    if (size) *size = m->size;
    if (capacity) *capacity = m->capacity;
    return 0;
}

int fsp_memory_copy(MemoryFileSpec* dest, const MemoryFileSpec* src) {
    if (dest == src) return 0;
    return fsp_memory_set(dest, src->contents, src->size, src->capacity);
}

MemoryFileSpec* fsp_memory_dup(const MemoryFileSpec* spec) {
    auto* m = new (std::nothrow) MemoryFileSpec;
    if (!m) return nullptr;
    if (fsp_memory_copy(m, spec) != 0) {
        delete m;
        return nullptr;
    }
    return m;
}
