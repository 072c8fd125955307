// Button sounds: a button state's sound lives in a record group of the
// piece file as two items, a description of the sound (an imported-media
// record: the button's media, whose format says how the data is read) and
// the sound's data.  Both are read from the group and handed to the play
// state as the root icon's sound, which plays beside the flow.
#include "playback/exsndint.h"
#include "playback/mimpint.h"
#include "shell/tagl.h"
#include "store/rm.h"

namespace {

// The media the play state was last handed for a button; the play state
// only lends it.
ImportedMedia* g_media = nullptr;

// A copy of an item of the group's tagged list, 0 when the item is
// missing, empty or runs past the group.
MemHandle copy_item(const uint8_t* data, uint32_t size, int item) {
    if (item <= 0 || item > 0xFFFF) return 0;
    const uint8_t* rec = tagl_find(data, size, static_cast<uint16_t>(item));
    const uint16_t length = rec ? mem_get_u16(rec + 2) : 0;
    if (!rec || !length || static_cast<uint32_t>(rec - data) + 4u + length > size) return 0;
    return mem_alloc_copy(rec + 4, length);
}

// The button's media made from its description, or null when there is
// none that reads.
ImportedMedia* media_of(MemHandle description, NodeId root) {
    if (!description) return nullptr;
    ImportedMedia* m = media_imported_new();
    if (!m) return nullptr;
    m->ops->set_icon(m, root);
    const auto* rec = static_cast<const uint8_t*>(mem_lock(description));
    const int r = rec ? m->ops->load(m, rec, static_cast<uint32_t>(mem_get_size(description))) : MOBJ_ERR_NULL;
    if (rec) mem_unlock(description);
    if (r) {
        m->ops->destroy(m, 1);
        return nullptr;
    }
    return m;
}

}  // namespace

void exsound_play_button_sound(int file, uint16_t group, int description_item, int data_item) {
    const uint32_t id = (static_cast<uint32_t>(file) << 16) | group;
    MemHandle block = rm_load_object(id);
    if (!block) return;
    MemHandle description = 0, data = 0;
    if (const auto* bytes = static_cast<const uint8_t*>(mem_lock(block))) {
        const uint32_t size = static_cast<uint32_t>(mem_get_size(block));
        description = copy_item(bytes, size, description_item);
        data = copy_item(bytes, size, data_item);
        mem_unlock(block);
    }
    rm_unlock_object(id, 0);
    const NodeId root = nd_make_id(file, 1);
    ImportedMedia* media = media_of(description, root);
    if (description) mem_free(description);
    if (!data) {
        // Nothing to play: the description alone names no sound.
        if (media) media->ops->destroy(media, 1);
        return;
    }
    // Playing stops the sound before, which lets go of the last button's
    // media: it can go once the new one is handed over.
    ImportedMedia* before = g_media;
    g_media = media;
    exsound_play(root, media, data, 0, 1, 1, 1, 0);
    if (before && before != media) before->ops->destroy(before, 1);
}

void exsound_drop_button_media() {
    if (g_media) g_media->ops->destroy(g_media, 1);
    g_media = nullptr;
}
