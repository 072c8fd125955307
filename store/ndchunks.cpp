// Which chunks hold an icon, and whether they are loaded: the preloading
// functions charge a chunk's size before the first access loads it.
#include "store/ndint.h"

int nd_icon_chunks(NodeId id, NdIconChunks* out) {
    *out = NdIconChunks{};
    int file = nd_file_of(id);
    NdFile* f = nd_open_record(file);
    int chunk = static_cast<int>((id >> 8) & 0xFF);
    if (!f || chunk >= ND_CHUNK_COUNT || !nd_number_of(id)) return 0;
    uint16_t node = nd_chunk_number(f, chunk, 0), attr = nd_chunk_number(f, chunk, 1);
    out->node_object = node ? nd_object_id(file, node) : 0;
    out->attr_object = attr ? nd_object_id(file, attr) : 0;
    const uint16_t signature = nd_chunk_number(f, chunk, 2), keywords = nd_chunk_number(f, chunk, 3);
    out->signature_object = signature ? nd_object_id(file, signature) : 0;
    out->keyword_object = keywords ? nd_object_id(file, keywords) : 0;
    out->node_loaded = f->nodes[chunk].data != nullptr;
    out->attr_loaded = f->attrs[chunk].data != nullptr;
    return 1;
}
