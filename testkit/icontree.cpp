// Icon-tree objects in either byte order.
#include "testkit/icontree.h"

#include <algorithm>
#include <map>
#include <stdexcept>
#include <string>

#include "shell/tagl.h"

#include "testkit/sigindex.h"

namespace tk {

namespace {

// Turns an icon tree held in memory into the numbered store objects of a piece file, in either
// byte order. IconTree::add links icons by number into sibling lists; tk_tree_objects then lays
// out the text pools, because node records need their offsets, and splits the icons into chunks of
// 256 by the high byte of their number. Node and attribute chunks share one layout, an offset
// table followed by the items, and the header object says which object holds what. Building stores
// title offsets back into the tree. The table here gives the size of the response fields in a node
// record, by response type.
const uint8_t kResponseSize[16] = {0, 1, 2, 12, 10, 1, 1, 14, 2, 2, 1, 12, 2, 0, 0, 0};

// Reads the first member of a list. Lists 3 and 4 keep their heads in type bytes 0-1 and 2-3, low
// byte first; a type part too short to hold one counts as an empty list.
uint16_t head_of(const TreeIcon& p, int list) {
    if (list == 2) return p.first_child;
    size_t at = list == 3 ? 0 : 2;
    return p.type_part.size() >= at + 2 ? static_cast<uint16_t>(p.type_part[at] | (p.type_part[at + 1] << 8)) : 0;
}

void set_head(TreeIcon& p, int list, uint16_t number) {
    if (list == 2) {
        p.first_child = number;
        return;
    }
    // The part is only ever lengthened, so bytes after the heads, such as a Framework's
    // transition, are kept.
    if (p.type_part.size() < 4) p.type_part.resize(4, 0);
    size_t at = list == 3 ? 0 : 2;
    p.type_part[at] = static_cast<uint8_t>(number);
    p.type_part[at + 1] = static_cast<uint8_t>(number >> 8);
}

StoreObject object(uint32_t number, uint16_t type, const TkBytes& b) {
    StoreObject o;
    o.number = number;
    o.type = type;
    o.data = b.bytes();
    // The order mark is taken from the buffer itself, so it cannot disagree with how the fields
    // were written.
    o.native_order = !b.other_order();
    return o;
}

// The title pool (also the second text pool): u32 0, u32 used size, texts.
TkBytes pool(bool other, const std::vector<std::string*>& texts, std::vector<uint32_t>* offsets) {
    TkBytes b(other);
    std::vector<uint8_t> area;
    for (std::string* t : texts) {
        // Offsets count from the start of the pool object, past its 8-byte head. The first text is
        // at 8; if it is "Start", its 5 letters and closing zero put the next one at 14.
        offsets->push_back(8 + static_cast<uint32_t>(area.size()));
        area.insert(area.end(), t->begin(), t->end());
        area.push_back(0);
    }
    b.u32(0).u32(8 + static_cast<uint32_t>(area.size())).raw(area.data(), area.size()).pad_even();
    return b;
}

void record(TkBytes& b, const TreeIcon& icon) {
    uint32_t t = icon.title_offset;
    // The title offset has 22 bits, split around the two flags: 0x123456 is stored as 0x23456 in
    // the 20-bit field and 1 in the 2-bit field. Offsets must therefore stay below 0x400000.
    b.bits(32, {{20, t & 0xFFFFF}, {1, icon.flag20}, {1, icon.flag21}, {2, (t >> 20) & 3}, {4, icon.response},
                {4, icon.kind}});
    b.u16(icon.parent).u16(icon.next).u16(icon.first_child);
    std::vector<uint8_t> part = icon.response_part;
    // The record holds no length for this part, so it must have exactly the size of its response
    // type for the type part to begin at the right place. Type 3, for example, takes 12 bytes.
    part.resize(kResponseSize[icon.response & 15], 0);
    b.raw(part.data(), part.size()).raw(icon.type_part.data(), icon.type_part.size());
}

// An attribute group is an ordinary tagged list: a record holds at most
// TAGL_MAX_ITEM bytes and the list stays below TAGL_MAX_SIZE, so no 16-bit
// length can wrap.  Content larger than that goes into a chunk list; an
// attribute or a group past the limits is refused here, never written as
// a damaged piece.
void group(TkBytes& b, const TreeIcon& icon) {
    if (icon.attrs.empty()) return;   // an empty item
    TkBytes list(b.other_order());
    for (const TreeAttr& a : icon.attrs) {
        // Each attribute is written to its own buffer first, because its length stands before its
        // data and is unknown until the writer has run.
        TkBytes d(b.other_order());
        a.data(d);
        if (d.size() > TAGL_MAX_ITEM)
            throw std::length_error("icon " + std::to_string(icon.number) + ": attribute " + std::to_string(a.tag) +
                                    " holds " + std::to_string(d.size()) + " bytes, more than the " +
                                    std::to_string(TAGL_MAX_ITEM) + " an attribute can hold");
        // The stored length leaves out the padding: 5 bytes of data are recorded as 5 but take up
        // 6, so the next tag starts on an even offset.
        list.u16(a.tag).u16(static_cast<uint32_t>(d.size())).append(d).pad_even();
    }
    // A zero tag ends the list, and its two bytes count towards the limit checked next.
    list.u16(0);
    if (list.size() >= TAGL_MAX_SIZE)
        throw std::length_error("icon " + std::to_string(icon.number) + ": its attributes take " +
                                std::to_string(list.size()) + " bytes, an attribute group stays below " +
                                std::to_string(TAGL_MAX_SIZE));
    b.append(list);
}

// The signature (or keyword) records of the chunks: those given whole,
// else one made of the chunk's icons' items.
std::map<int, std::vector<uint8_t>> index_records(const IconTree& tree,
                                                  const std::map<int, std::vector<const TreeIcon*>>& chunks,
                                                  bool keywords) {
    std::map<int, std::vector<uint8_t>> out = keywords ? tree.keyword_records : tree.signature_records;
    for (const auto& c : chunks) {
        std::map<int, std::vector<uint8_t>> items;
        for (const TreeIcon* i : c.second) {
            const std::vector<uint8_t>& item = keywords ? i->keywords : i->signature;
            if (!item.empty()) items[i->number & 0xFF] = item;
        }
        // A record given whole for a chunk wins over the icons' own items.
        if (!items.empty() && !out.count(c.first)) out[c.first] = tk_index_record(items);
    }
    return out;
}

// A chunk: offsets (u16 for nodes, u32 for attributes) then the items.
TkBytes chunk(bool other, const std::vector<const TreeIcon*>& members, bool attributes) {
    int last = 0;
    for (const TreeIcon* i : members) last = std::max(last, i->number & 0xFF);
    std::vector<TkBytes> items(static_cast<size_t>(last + 1), TkBytes(other));
    for (const TreeIcon* i : members) {
        if (attributes)
            group(items[i->number & 0xFF], *i);
        else
            record(items[i->number & 0xFF], *i);
    }
    int width = attributes ? 4 : 2;
    // The table has one entry per index from 0 to last and one more for the end of the last item.
    // In a node chunk with last = 2 the items thus start at 2 * 4 = 8.
    uint32_t at = static_cast<uint32_t>(width * (last + 2));
    TkBytes b(other);
    for (const TkBytes& item : items) {
        // Indexes without an icon have empty items, seen as two equal offsets. With 16-byte
        // records for icons 0 and 2 only, a node table reads 8, 24, 24, 40.
        attributes ? b.u32(at) : b.u16(at);
        at += static_cast<uint32_t>(item.size());
    }
    attributes ? b.u32(at) : b.u16(at);
    for (const TkBytes& item : items) b.append(item);
    return b;
}

TkBytes key_set(bool other, std::vector<uint16_t> keys) {
    TkBytes b(other);
    b.u16(static_cast<uint32_t>(keys.size()));
    for (uint16_t k : keys) b.u16(k);
    return b;
}

}  // namespace

TreeIcon& IconTree::add(uint16_t number, uint8_t kind, uint16_t parent, int list, const std::string& title) {
    TreeIcon icon;
    icon.number = number;
    icon.kind = kind;
    icon.parent = parent;
    icon.title = title;
    icons.push_back(icon);
    // The parent is looked up after push_back, which may move the vector and would spoil an
    // earlier pointer. With parent 0, or a parent not yet in the tree, the icon is stored but
    // linked into no list.
    if (TreeIcon* p = parent ? find(parent) : nullptr) {
        // A head that names the icon being added (a type part written
        // ahead) starts the list there; walking it would link the icon to
        // itself.
        uint16_t n = head_of(*p, list);
        if (!n || n == number) {
            set_head(*p, list, number);
        } else {
            // The list's last member as remembered, when it still is one;
            // else a walk along the list.
            uint32_t key = (static_cast<uint32_t>(parent) << 8) | static_cast<uint32_t>(list);
            auto t = tails.find(key);
            TreeIcon* last = t != tails.end() ? find(t->second) : nullptr;
            // The remembered icon is used only if it still exists, has this parent and has nothing
            // after it. Otherwise, as when links were set by hand, the walk from the head finds
            // the real end.
            if (!last || last->parent != parent || last->next) {
                last = find(n);
                while (last && last->next) last = find(last->next);
            }
            if (last) last->next = number;
        }
        tails[(static_cast<uint32_t>(parent) << 8) | static_cast<uint32_t>(list)] = number;
    }
    return *find(number);
}

// Returns null for an unknown number. The pointer is good only until the next add, and if a number
// occurs twice the newest icon is found.
TreeIcon* IconTree::find(uint16_t number) {
    // Newest first: trees are built in order, and mostly ask for recent icons.
    for (auto i = icons.rbegin(); i != icons.rend(); ++i)
        if (i->number == number) return &*i;
    return nullptr;
}

int16_t tk_title_hash(const std::string& title) {
    int16_t h = 0;
    for (unsigned char c : title) {
        if (c >= 'A' && c <= 'Z') c = static_cast<unsigned char>(c + 32);
        else if (c >= 0xC0 && c <= 0xDE && c != 0xD7) c = static_cast<unsigned char>(c + 32);
        // Each step is cut to 16 bits, and bytes from 0x80 up count as negative. "Ab" is folded to
        // "ab": 97 first, then 97 * 4 + 98 = 486.
        h = static_cast<int16_t>((h >> 14) + h * 4 + static_cast<signed char>(c));
    }
    // Zero is what the hash table holds for untitled or absent icons, so a title that hashes to 0
    // is given 1.
    return h ? h : 1;
}

std::vector<StoreObject> tk_tree_objects(IconTree& tree, bool other) {
    uint16_t count = tree.node_count;
    // node_count can only raise the count: with 300 as the highest number, the tables have at
    // least 301 entries.
    for (const TreeIcon& i : tree.icons) count = std::max<uint16_t>(count, static_cast<uint16_t>(i.number + 1));
    std::vector<StoreObject> out;

    std::vector<std::string*> titles, seconds;
    for (TreeIcon& i : tree.icons) {
        if (!i.title.empty()) titles.push_back(&i.title);
        if (!i.second_text.empty()) seconds.push_back(&i.second_text);
    }
    std::vector<uint32_t> title_at, second_at;
    TkBytes title_pool = pool(other, titles, &title_at), second_pool = pool(other, seconds, &second_at);
    std::map<uint16_t, uint32_t> second_of;
    for (size_t k = 0, t = 0, s = 0; k < tree.icons.size(); ++k) {
        TreeIcon& i = tree.icons[k];
        // title_at has entries for titled icons only, in tree order, so t advances only on those.
        // Without the title pool every offset is 0.
        i.title_offset = !i.title.empty() && tree.with_titles ? title_at[t++] : 0;
        if (!i.second_text.empty()) second_of[i.number] = second_at[s++];
    }

    std::map<int, std::vector<const TreeIcon*>> chunks;
    for (const TreeIcon& i : tree.icons) chunks[i.number >> 8].push_back(&i);

    TkBytes header(other);
    std::vector<uint16_t> words(tree.header_size / 2, 0);
    auto word = [&words](size_t at, uint32_t value) {
        // Words past the end are dropped, which lets a tree ask for a short header. The default
        // 1212 bytes make 606 words, room for chunks 0 to 127.
        if (at < words.size()) words[at] = static_cast<uint16_t>(value);
    };
    word(0, count);
    if (tree.with_titles) word(2, TREE_TITLES);
    if (tree.with_flag_table) word(4, TREE_FLAGS), word(9, TREE_SECOND);
    if (tree.with_hash) word(28, TREE_HASH);
    if (!tree.keys_a.empty()) word(38, TREE_KEYS_A);
    if (!tree.keys_b.empty()) word(39, TREE_KEYS_B);
    for (const auto& c : chunks) {
        // A chunk has four words in the table from word 94 on. For chunk 1 they are words 98 to
        // 101, holding 101, 301 and, if it has such records, 501 and 701.
        word(94 + 4 * static_cast<size_t>(c.first), TREE_NODE_CHUNK + static_cast<uint32_t>(c.first));
        word(95 + 4 * static_cast<size_t>(c.first), TREE_ATTR_CHUNK + static_cast<uint32_t>(c.first));
    }
    // Signature and keyword records: chunk-table words 3 and 4.
    std::map<int, std::vector<uint8_t>> signatures = index_records(tree, chunks, false),
                                        keywords = index_records(tree, chunks, true);
    for (const auto& r : signatures)
        word(96 + 4 * static_cast<size_t>(r.first), TREE_SIGNATURE_CHUNK + static_cast<uint32_t>(r.first));
    for (const auto& r : keywords)
        word(97 + 4 * static_cast<size_t>(r.first), TREE_KEYWORD_CHUNK + static_cast<uint32_t>(r.first));
    // These come last so that a tree can override a word set above.
    for (const auto& w : tree.header_words) word(static_cast<size_t>(w.first), w.second);
    for (uint16_t w : words) header.u16(w);
    out.push_back(object(1, 1, header));

    if (tree.with_titles) out.push_back(object(TREE_TITLES, 2, title_pool));
    if (tree.with_flag_table) {
        TkBytes flags(other);
        // The table is indexed by icon number, so gaps in the numbering need entries too; they are
        // written as zeros.
        for (uint16_t n = 0; n < count; ++n) {
            const TreeIcon* i = tree.find(n);
            uint32_t second = second_of.count(n) ? second_of[n] : 0;
            flags.bits(32, {{1, i && i->flag_bit ? 1u : 0u}, {7, 0}, {24, second}});
        }
        out.push_back(object(TREE_FLAGS, 4, flags));
        out.push_back(object(TREE_SECOND, 9, second_pool));
    }
    if (tree.with_hash) {
        TkBytes hash(other);
        for (uint16_t n = 0; n < count; ++n) {
            const TreeIcon* i = tree.find(n);
            hash.u16(i && !i->title.empty() ? static_cast<uint16_t>(tk_title_hash(i->title)) : 0);
        }
        out.push_back(object(TREE_HASH, 28, hash));
    }
    if (!tree.keys_a.empty()) out.push_back(object(TREE_KEYS_A, 41, key_set(other, tree.keys_a)));
    if (!tree.keys_b.empty()) out.push_back(object(TREE_KEYS_B, 42, key_set(other, tree.keys_b)));
    for (const auto& c : chunks) {
        out.push_back(object(TREE_NODE_CHUNK + static_cast<uint32_t>(c.first), 36, chunk(other, c.second, false)));
        out.push_back(object(TREE_ATTR_CHUNK + static_cast<uint32_t>(c.first), 37, chunk(other, c.second, true)));
    }
    for (const auto& r : signatures) {
        StoreObject o;
        o.number = TREE_SIGNATURE_CHUNK + static_cast<uint32_t>(r.first);
        // These bytes are copied as they are, so they are the same in both byte orders.
        o.data = r.second;
        out.push_back(std::move(o));
    }
    for (const auto& r : keywords) {
        StoreObject o;
        o.number = TREE_KEYWORD_CHUNK + static_cast<uint32_t>(r.first);
        o.data = r.second;
        out.push_back(std::move(o));
    }
    for (const StoreObject& o : tree.extra) out.push_back(o);
    for (const TreeGraphic& g : tree.graphics) {
        StoreObject o;
        o.number = g.number;
        o.type = 52;
        o.data = g.bytes(other);
        o.native_order = !other;
        out.push_back(std::move(o));
    }
    // Objects were gathered by kind, with the tree's extra ones last, and are put in number order
    // here. Numbers should be unique, as the sort does not keep equal ones in their earlier order.
    std::sort(out.begin(), out.end(), [](const StoreObject& a, const StoreObject& b) { return a.number < b.number; });
    return out;
}

StoreImage tk_tree_image(IconTree& tree, bool other_order) {
    StoreImage image;
    // The image and its objects must be given the same byte order.
    image.other_order = other_order;
    image.objects = tk_tree_objects(tree, other_order);
    return image;
}

}  // namespace tk
