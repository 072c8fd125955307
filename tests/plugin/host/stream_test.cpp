// The host's streams: the memory stream's mode matrix, writes that grow,
// fill or would wrap, peeks, taking the block, store objects, and the
// chunk-list stream over three chunks.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "hostfix.h"
#include "store/chunk.h"
#include "store/fs.h"
#include "store/fsp.h"
#include "store/fspec.h"
#include "store/nd.h"
#include "store/rm.h"
#include "store/ver.h"
#include "testkit/icontree.h"

namespace hosttest {
namespace {

// One stream object seen through two interfaces: m attaches the memory, s opens, reads, writes and
// seeks. Tests must attach through m before they open through s. Each pointer holds its own
// reference, so both are released.
class VeaStream : public HostEnv {
protected:
    IVeaStream* s = nullptr;
    IVeaMemoryStream* m = nullptr;
    void SetUp() override {
        HostEnv::SetUp();
        s = make<IVeaStream>(VEA_CLSID_STREAM, VEA_IID_STREAM);
        void* p = nullptr;
        const VeaGuid iid = VEA_IID_MEMORY_STREAM;
        ASSERT_EQ(s->vt->QueryInterface(s, &iid, &p), VEA_OK);
        m = static_cast<IVeaMemoryStream*>(p);
    }
    void TearDown() override {
        release(m);
        release(s);
        HostEnv::TearDown();
    }
    void write(uint32_t n, VeaResult want, uint32_t written) {
        std::vector<uint8_t> data(n, 0xAB);
        // Starts at a value no caller expects, so a Write that fails without setting its count is
        // noticed.
        uint32_t done = 77;
        EXPECT_EQ(s->vt->Write(s, data.data(), n, &done), want);
        EXPECT_EQ(done, written);
    }
    uint32_t size() {
        uint32_t n = 0;
        s->vt->GetSize(s, &n);
        return n;
    }
    uint32_t position() {
        uint32_t n = 0;
        s->vt->GetPosition(s, &n);
        return n;
    }
};

TEST_F(VeaStream, ModesFollowTheAccessWord) {
    // Access 0 lets only mode 0 through, access 2 only mode 2, and access 1 all three. The bad
    // modes and the bad seek are tried with access 1, so that the access word cannot be what
    // refuses them.
    struct Case {
        int32_t access, mode, seek;
        VeaResult want;
    } cases[] = {
        {0, 0, 0, VEA_OK}, {0, 1, 0, VEA_E_ACCESS}, {0, 2, 0, VEA_E_ACCESS},
        {1, 0, 1, VEA_OK}, {1, 1, 2, VEA_OK},       {1, 2, 0, VEA_OK},
        {2, 0, 0, VEA_E_ACCESS}, {2, 1, 0, VEA_E_ACCESS}, {2, 2, 0, VEA_OK},
        {1, 3, 0, VEA_E_BAD_MODE}, {1, 0, 3, VEA_E_BAD_MODE}, {1, -1, 0, VEA_E_BAD_MODE},
    };
    for (const Case& c : cases) {
        auto* st = make<IVeaStream>(VEA_CLSID_STREAM, VEA_IID_STREAM);
        void* p = nullptr;
        const VeaGuid iid = VEA_IID_MEMORY_STREAM;
        st->vt->QueryInterface(st, &iid, &p);
        auto* ms = static_cast<IVeaMemoryStream*>(p);
        // This failure must leave the object usable, as the attach on the next line has to
        // succeed.
        EXPECT_EQ(st->vt->Open(st, 0, 0), VEA_E_NOT_READY);   // nothing attached yet
        ASSERT_EQ(ms->vt->OpenOnMemory(ms, 16, c.access, 0, 0, 0), VEA_OK);
        EXPECT_EQ(st->vt->Open(st, c.mode, c.seek), c.want) << c.access << "/" << c.mode << "/" << c.seek;
        // An open stream refuses a second Open even with the same arguments.
        if (c.want == VEA_OK) {
            EXPECT_EQ(st->vt->Open(st, c.mode, c.seek), VEA_E_STREAM_OPEN);
        }
        release(ms);
        release(st);
    }
    // The fixture's own stream was never attached or opened; being closed is reported although the
    // buffer is null too.
    EXPECT_EQ(s->vt->Read(s, nullptr, 0, nullptr), VEA_E_STREAM_CLOSED);
    EXPECT_EQ(s->vt->IsOpen(s), VEA_E_STREAM_CLOSED);
}

TEST_F(VeaStream, AGrowableStreamGrowsByItsStep) {
    // A first size of 0 makes the block growable, and the last argument is the step. The 1500
    // bytes written below do not fit in one step of 1024, so a single write has to grow past it.
    ASSERT_EQ(m->vt->OpenOnMemory(m, 0, 1, 0, 0, 1024), VEA_OK);
    ASSERT_EQ(s->vt->Open(s, 1, 1), VEA_OK);
    write(1500, VEA_OK, 1500);
    EXPECT_EQ(size(), 1500u);
    EXPECT_EQ(position(), 1500u);
    // Writing back at the start keeps the data after it.
    ASSERT_EQ(s->vt->SetPosition(s, 0), VEA_OK);
    write(10, VEA_OK, 10);
    EXPECT_EQ(size(), 1500u);
    // The block comes back cut to its 1500 bytes of data, without spare capacity, and from then on
    // belongs to the caller, who frees it.
    uint32_t block = 0, n = 0;
    ASSERT_EQ(m->vt->TakeBlock(m, &block, &n), VEA_OK);
    EXPECT_EQ(n, 1500u);
    EXPECT_EQ(mem_get_size(block), 1500);
    mem_free(block);
}

// A stream written in many small pieces keeps every byte where it was
// written, whatever the block's growth, and taking it gives exactly the
// data.
TEST_F(VeaStream, ManySmallWritesKeepEveryByte) {
    // The step of 100 is smaller than each piece of 1000 bytes, so growth by one step would never
    // be enough for a write.
    ASSERT_EQ(m->vt->OpenOnMemory(m, 0, 1, 0, 0, 100), VEA_OK);
    ASSERT_EQ(s->vt->Open(s, 1, 1), VEA_OK);
    const uint32_t total = 1u << 20;
    std::vector<uint8_t> piece(1000);
    for (uint32_t at = 0; at < total; at += static_cast<uint32_t>(piece.size())) {
        // 1 MiB is 1048576 bytes: 1048 full pieces and a last one of 576.
        const uint32_t n = std::min<uint32_t>(static_cast<uint32_t>(piece.size()), total - at);
        // The value depends on the offset in the whole stream. The factor 7 alone would repeat
        // every 256 bytes; the division by 251 shifts the pattern, so data moved by 256 still
        // shows. Offset 1000 gives 7000 + 3 = 7003, which is 91 as a byte.
        for (uint32_t i = 0; i < n; ++i) piece[i] = static_cast<uint8_t>((at + i) * 7 + (at + i) / 251);
        uint32_t done = 0;
        ASSERT_EQ(s->vt->Write(s, piece.data(), n, &done), VEA_OK);
        ASSERT_EQ(done, n);
    }
    EXPECT_EQ(size(), total);
    uint32_t block = 0, n = 0;
    ASSERT_EQ(m->vt->TakeBlock(m, &block, &n), VEA_OK);
    ASSERT_EQ(n, total);
    EXPECT_EQ(mem_get_size(block), static_cast<int32_t>(total));
    const auto* p = static_cast<const uint8_t*>(mem_lock(block));
    // Mismatches are counted and checked once, so a damaged stream gives one failure instead of up
    // to a million.
    uint32_t wrong = 0;
    for (uint32_t i = 0; i < total; ++i) wrong += p[i] != static_cast<uint8_t>(i * 7 + i / 251);
    mem_unlock(block);
    EXPECT_EQ(wrong, 0u);
    mem_free(block);
}

// A block handed in with bytes past the data it claims: the stream's
// capacity beyond the data reads as zero, not as the block's old bytes.
TEST_F(VeaStream, AHandedInBlockIsClearedPastItsData) {
    // Ten bytes of which only four are claimed as data, so "456789" is the old content that must
    // not show. Once the attach succeeds the block is the stream's, and the test does not free it.
    MemHandle block = mem_alloc_copy("0123456789", 10);
    ASSERT_EQ(m->vt->OpenOnMemory(m, 16, 1, block, 4, 0), VEA_OK);
    ASSERT_EQ(s->vt->Open(s, 1, 1), VEA_OK);
    // Past the 4 bytes of data but inside the capacity of 16. The one byte written here makes the
    // size 13 and leaves a gap from 4 to 11.
    ASSERT_EQ(s->vt->SetPosition(s, 12), VEA_OK);
    write(1, VEA_OK, 1);
    EXPECT_EQ(size(), 13u);
    ASSERT_EQ(s->vt->SetPosition(s, 0), VEA_OK);
    // Peek needs the position back at 0 to see the gap. The expected bytes are the four of data,
    // eight zeros for the gap and the written 0xAB at offset 12.
    uint8_t got[13] = {};
    uint32_t done = 0;
    EXPECT_EQ(s->vt->Peek(s, got, 13, &done), VEA_OK);
    ASSERT_EQ(done, 13u);
    const uint8_t want[13] = {'0', '1', '2', '3', 0, 0, 0, 0, 0, 0, 0, 0, 0xAB};
    EXPECT_EQ(0, std::memcmp(got, want, 13));
}

TEST_F(VeaStream, AFixedBlockTakesWhatFits) {
    // A first size other than 0 fixes the block: the step of 1024 is given but not used.
    ASSERT_EQ(m->vt->OpenOnMemory(m, 10, 1, 0, 0, 1024), VEA_OK);
    ASSERT_EQ(s->vt->Open(s, 1, 1), VEA_OK);
    // A write that is cut still stores what fits and reports it along with the error: 10 of 15
    // bytes. At the end of the block the count is 0.
    write(15, VEA_E_BLOCK_FULL, 10);
    EXPECT_EQ(size(), 10u);
    EXPECT_EQ(position(), 10u);
    write(1, VEA_E_BLOCK_FULL, 0);
    // A cut write after a seek back leaves the larger data size.
    ASSERT_EQ(s->vt->SetPosition(s, 4), VEA_OK);
    // From position 4 there is room for 10 - 4 = 6 bytes.
    write(15, VEA_E_BLOCK_FULL, 6);
    EXPECT_EQ(size(), 10u);
}

TEST_F(VeaStream, AWriteThatWouldWrapIsRefused) {
    // 0 tries the growable block and 64 the fixed one, as each refuses the write with its own
    // code.
    for (uint32_t initial : {0u, 64u}) {
        auto* st = make<IVeaStream>(VEA_CLSID_STREAM, VEA_IID_STREAM);
        void* p = nullptr;
        const VeaGuid iid = VEA_IID_MEMORY_STREAM;
        st->vt->QueryInterface(st, &iid, &p);
        auto* ms = static_cast<IVeaMemoryStream*>(p);
        // A first size beyond any block is refused before anything is made.
        EXPECT_EQ(ms->vt->OpenOnMemory(ms, 0, 1, 0, 0, 0xFFFFFF00u), VEA_E_INVALID_ARG);
        ASSERT_EQ(ms->vt->OpenOnMemory(ms, initial, 1, 0, 0, 64), VEA_OK);
        ASSERT_EQ(st->vt->Open(st, 1, 1), VEA_OK);
        // The position itself is accepted; only the write is refused. 0xFFFFFFF0 + 32 wraps to
        // 0x10 in 32 bits, which would seem to fit in 64 bytes, so a plain comparison of the sum
        // would let the write through.
        ASSERT_EQ(st->vt->SetPosition(st, 0xFFFFFFF0u), VEA_OK);
        uint8_t data[32] = {};
        uint32_t done = 77;
        EXPECT_EQ(st->vt->Write(st, data, sizeof data, &done), initial ? VEA_E_BLOCK_FULL : VEA_E_OUT_OF_MEMORY);
        EXPECT_EQ(done, 0u);
        release(ms);
        release(st);
    }
}

TEST_F(VeaStream, PeekCopiesWhatIsLeftWithoutMoving) {
    MemHandle block = mem_alloc_copy("0123456789", 10);
    ASSERT_EQ(m->vt->OpenOnMemory(m, 10, 0, block, 10, 0), VEA_OK);
    ASSERT_EQ(s->vt->Open(s, 0, 1), VEA_OK);
    ASSERT_EQ(s->vt->SetPosition(s, 5), VEA_OK);
    char buffer[8] = {};
    uint32_t done = 0;
    // Eight bytes are asked with five left: a short peek hands over the five and reports the end
    // of the data as well.
    EXPECT_EQ(s->vt->Peek(s, buffer, 8, &done), VEA_E_END_OF_FILE);
    EXPECT_EQ(done, 5u);
    EXPECT_EQ(std::string(buffer, 5), "56789");
    EXPECT_EQ(position(), 5u);
    // Starts where the peek started and ends at 7, so only Read moves the position.
    EXPECT_EQ(s->vt->Read(s, buffer, 2, &done), VEA_OK);
    EXPECT_EQ(position(), 7u);
    // Opened with mode 0, the stream refuses to write although there is data and a position.
    EXPECT_EQ(s->vt->Write(s, buffer, 1, &done), VEA_E_ACCESS);
    // A seek far past the data reads nothing.
    ASSERT_EQ(s->vt->SetPosition(s, 1000), VEA_OK);
    EXPECT_EQ(s->vt->Read(s, buffer, 1, &done), VEA_E_END_OF_FILE);
    EXPECT_EQ(done, 0u);
}

TEST_F(VeaStream, TakeBlockShrinksAndEmptiesTheStream) {
    ASSERT_EQ(m->vt->OpenOnMemory(m, 0, 1, 0, 0, 2048), VEA_OK);
    // Mode 2 with seek mode 0: writing works, but setting the position is refused, even to a place
    // that exists.
    ASSERT_EQ(s->vt->Open(s, 2, 0), VEA_OK);
    write(700, VEA_OK, 700);
    EXPECT_EQ(s->vt->SetPosition(s, 0), VEA_E_POSITION);   // no seeking in seek mode 0
    uint32_t block = 0, n = 0;
    ASSERT_EQ(m->vt->TakeBlock(m, &block, &n), VEA_OK);
    EXPECT_EQ(n, 700u);
    EXPECT_EQ(mem_get_size(block), 700);
    mem_free(block);
    // Taking the block closes and detaches the stream. A second take has to clear the handle too,
    // or the caller would be left with the one just freed. Open then asks for a new attach first.
    EXPECT_EQ(m->vt->TakeBlock(m, &block, &n), VEA_E_STREAM_CLOSED);
    EXPECT_EQ(block, 0u);
    EXPECT_EQ(s->vt->Open(s, 0, 0), VEA_E_NOT_READY);
}

TEST_F(VeaStream, ABlockHandedInIsChecked) {
    // Four bytes, counting the NUL. Each refused attach must leave this block with the caller and
    // the stream unattached, because the same block is handed in again further down and has to be
    // accepted.
    MemHandle block = mem_alloc_copy("abc", 4);
    EXPECT_EQ(m->vt->OpenOnMemory(m, 0, 1, block, 100, 16), VEA_E_INVALID_ARG);   // claims more than it has
    EXPECT_EQ(m->vt->OpenOnMemory(m, 0, 1, 0xDEAD, 1, 16), VEA_E_INVALID_ARG);    // no such block
    EXPECT_EQ(m->vt->OpenOnMemory(m, 0, 7, 0, 0, 16), VEA_E_INVALID_ARG);         // no such access
    EXPECT_EQ(m->vt->OpenOnMemory(m, 5, 1, 0, 100, 16), VEA_E_INVALID_ARG);       // data beyond a new block
    ASSERT_EQ(m->vt->OpenOnMemory(m, 0, 1, block, 3, 16), VEA_OK);
    // Attaching is enough to block a second attach; Open was not called on this stream.
    EXPECT_EQ(m->vt->OpenOnMemory(m, 0, 1, 0, 0, 16), VEA_E_STREAM_OPEN);
}

// ---- streams over the piece's store -------------------------------------------------

class VeaStreamStore : public VeaStream {
protected:
    int32_t saved_budget = 0;
    // Set only when open_piece got to its end, so that TearDown does not close a file that was
    // never opened.
    bool opened = false;
    void SetUp() override {
        // The store layers come up before the host, and TearDown takes them down after it, so that
        // streams never outlive the store they read from.
        ASSERT_EQ(fsp_registry_create(), 1);
        ASSERT_EQ(fs_init(), 1);
        ASSERT_EQ(rm_startup(), 0);
        // Read before the node world is made and put back in TearDown, since the budget is global
        // and would otherwise carry over into later tests. The tests themselves run with 64 MiB.
        saved_budget = mem_budget;
        ASSERT_EQ(nd_world_create(), 0);
        VeaStream::SetUp();
        mem_budget = 64 << 20;
    }
    void TearDown() override {
        // The piece goes before the blocks are counted.
        release(m);
        release(s);
        // VeaStream::TearDown releases m and s again, so they must not still point at the objects
        // just let go.
        m = nullptr;
        s = nullptr;
        if (opened) {
            // The reverse of open_piece: the node file lies on top of the store and closes first.
            nd_close_file(1);
            rm_close_store(1);
        }
        VeaStream::TearDown();
        nd_world_free();
        rm_close_all();
        mem_budget = saved_budget;
        fs_free();
        fsp_registry_free();
    }
    // A piece whose icon 2 keeps its content in three chunks of 100 bytes
    // (objects 500, 501, 502 filled with 1, 2, 3).
    void open_piece() {
        tk::IconTree t;
        t.add(1, 6);
        t.add(2, 10, 1, 2, "Sound");
        // The attribute is a short header followed by the ids of the three chunk objects, in
        // reading order. These must match the ids of the extra objects on the next line.
        t.find(2)->attrs = {{35, [](TkBytes& d) { d.u16(4).u16(0).u32(0).u32(500).u32(501).u32(502); }}};
        // Object 500 + i is filled with i + 1, so a byte read back tells which chunk it came from:
        // 501 gives 2.
        for (uint8_t i = 0; i < 3; ++i) t.extra.push_back({500u + i, 0xFFFF, std::vector<uint8_t>(100, i + 1)});
        std::vector<uint8_t> bytes = tk::tk_store_build(tk::tk_tree_image(t, false));
        FileSpec* spec = fsp_new_memory();
        MemHandle contents = mem_alloc_copy(bytes.data(), static_cast<int32_t>(bytes.size()));
        fsp_memory_set(spec, contents, static_cast<uint32_t>(bytes.size()), static_cast<uint32_t>(bytes.size()));
        // The test gives up its own handle as soon as the spec has the contents, and likewise the
        // spec once the store is open.
        mem_free(contents);
        ASSERT_EQ(rm_open_store(spec, 1, 0, ver_store_header, ver_code("PCRS"), 0), 0);
        fsp_release(spec);
        ASSERT_EQ(nd_open_file(1, 0), 0);
        opened = true;
    }
};

TEST_F(VeaStreamStore, AStoreObjectIsReadOnly) {
    open_piece();
    // A reference is ten bytes: six fixed ones, then the object's id at offset 6, which carries
    // the store number as well.
    uint8_t ref[10] = {1, 0, 0, 0, 0xFF, 0xFF};
    mem_put_u32(ref + 6, rm_make_id(1, 501));
    ASSERT_EQ(m->vt->OpenOnStoreObject(m, ref), VEA_OK);
    // Both refusals must leave the stream closed but attached, so that the Open with mode 0 still
    // works.
    EXPECT_EQ(s->vt->Open(s, 1, 0), VEA_E_ACCESS);
    EXPECT_EQ(s->vt->Open(s, 2, 0), VEA_E_ACCESS);
    ASSERT_EQ(s->vt->Open(s, 0, 0), VEA_OK);
    EXPECT_EQ(size(), 100u);
    uint8_t b = 0;
    // The count is optional: null is accepted here.
    EXPECT_EQ(s->vt->Read(s, &b, 1, nullptr), VEA_OK);
    EXPECT_EQ(b, 2);
    uint32_t block = 0, n = 0;
    // The stream is open, yet the block of a store object is not given away.
    EXPECT_EQ(m->vt->TakeBlock(m, &block, &n), VEA_E_STREAM_CLOSED);
    // An object that is not there.
    auto* other = make<IVeaMemoryStream>(VEA_CLSID_STREAM, VEA_IID_MEMORY_STREAM);
    mem_put_u32(ref + 6, rm_make_id(1, 999));
    EXPECT_NE(other->vt->OpenOnStoreObject(other, ref), VEA_OK);
    release(other);
}

TEST_F(VeaStreamStore, AChunkStreamReadsAcrossItsChunks) {
    open_piece();
    // The list belongs to the test. It is freed at the very end, after the stream that was given
    // it.
    LongList list = chunk_get_node_list(nd_make_id(1, 2));
    ASSERT_NE(list, 0u);
    // As with the memory stream, one object is used through several interfaces: the setup gives it
    // the chunk list, the stream reads, the status answers about data ahead. Each query adds a
    // reference that is released below.
    auto* cs = make<IVeaStream>(VEA_CLSID_CALLBACK_STREAM, VEA_IID_STREAM);
    void* p = nullptr;
    const VeaGuid setup_iid = VEA_IID_CALLBACK_STREAM_SETUP, status_iid = VEA_IID_STREAM_STATUS;
    ASSERT_EQ(cs->vt->QueryInterface(cs, &setup_iid, &p), VEA_OK);
    auto* setup = static_cast<IVeaCallbackStreamSetup*>(p);
    ASSERT_EQ(cs->vt->QueryInterface(cs, &status_iid, &p), VEA_OK);
    auto* status = static_cast<IVeaStreamStatus*>(p);
    // Opening without a list fails but does not spoil the stream: it opens further down once the
    // list is set.
    EXPECT_EQ(cs->vt->Open(cs, 0, 1), VEA_E_DAMAGED);   // no chunk list yet
    ASSERT_EQ(setup->vt->SetChunkList(setup, list), VEA_OK);
    // 150 bytes is more than one chunk of 100, so reading ahead has to cross into the next one as
    // well.
    ASSERT_EQ(setup->vt->SetReadAhead(setup, 150), VEA_OK);
    EXPECT_EQ(cs->vt->Open(cs, 1, 1), VEA_E_ACCESS);
    ASSERT_EQ(cs->vt->Open(cs, 0, 1), VEA_OK);
    uint32_t total = 0;
    cs->vt->GetSize(cs, &total);
    EXPECT_EQ(total, 300u);
    // 150 bytes from the start: chunk 1 and half of chunk 2.
    std::vector<uint8_t> buffer(200, 0);
    uint32_t done = 0;
    ASSERT_EQ(cs->vt->Read(cs, buffer.data(), 150, &done), VEA_OK);
    EXPECT_EQ(done, 150u);
    // Offsets 99 and 100 are the two sides of the first boundary; a chunk skipped or read twice
    // would show there.
    EXPECT_EQ(buffer[99], 1);
    EXPECT_EQ(buffer[100], 2);
    EXPECT_EQ(buffer[149], 2);
    // Asked at position 150 of 300, so 100 more bytes do exist.
    EXPECT_EQ(status->vt->IsAvailable(status, 100), 1);
    EXPECT_EQ(status->vt->ReadAhead(status), VEA_OK);
    // Position 250 is chunk 3, offset 50: 60 asked, 50 read, then the end.
    ASSERT_EQ(cs->vt->SetPosition(cs, 250), VEA_OK);
    ASSERT_EQ(cs->vt->Read(cs, buffer.data(), 60, &done), VEA_E_END_OF_FILE);
    EXPECT_EQ(done, 50u);
    EXPECT_EQ(buffer[0], 3);
    // Unlike the memory stream, which takes position 1000 over ten bytes, this one refuses to go
    // past its 300 bytes.
    EXPECT_EQ(cs->vt->SetPosition(cs, 301), VEA_E_POSITION);
    // Peek comes back to where it was.
    ASSERT_EQ(cs->vt->SetPosition(cs, 90), VEA_OK);
    // 20 bytes from 90 take ten from chunk 1 and ten from chunk 2, so the boundary lies between
    // buffer[9] and buffer[10]. The position has to be put back across it.
    ASSERT_EQ(cs->vt->Peek(cs, buffer.data(), 20, &done), VEA_OK);
    uint32_t at = 0;
    cs->vt->GetPosition(cs, &at);
    EXPECT_EQ(at, 90u);
    EXPECT_EQ(buffer[9], 1);
    EXPECT_EQ(buffer[10], 2);
    EXPECT_EQ(cs->vt->Write(cs, buffer.data(), 1, &done), VEA_E_ACCESS);
    release(status);
    release(setup);
    release(cs);
    chunk_free_list(list);
}

}  // namespace
}  // namespace hosttest
