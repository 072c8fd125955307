// The buffered file stream: reading to the end, writes around the buffer,
// a write followed by a read, and exclusive opens.
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "platform/sys/file.h"
#include "tests/plugin/plugfix.h"
#include "plugin/veakstream.h"

namespace {

// The base class supplies the allocator a, the folder root and the two path helpers: win() gives
// the name that a stream takes, host() the one for looking at the file directly.
class VeaFileStreamTest : public plugtest::Containers {
protected:
    // Returns an open stream that the caller must release. As the tests use it, mode 0 reads, mode
    // 2 writes and mode 1 does both. The small default buffer of 8 bytes makes short texts cross
    // its edge.
    VeaFileStream* open(const std::string& name, int mode, int32_t buffer = 8) {
        VeaFileStream* s = veak_stream_new(a, win(name).c_str(), buffer);
        EXPECT_NE(s, nullptr);
        EXPECT_EQ(s->vt->Open(s, mode), VEA_OK);
        return s;
    }
};

TEST_F(VeaFileStreamTest, ReadsExactlyToTheEnd) {
    l6test::tt_make_file(root, "f.bin", "0123456789ABCDEFGHIJ");   // 20 bytes, buffer 8
    VeaFileStream* s = open("f.bin", 0);
    char buf[20] = {};
    EXPECT_EQ(s->vt->Read(s, buf, 3), VEA_OK);
    // 3 and 17 make exactly 20, so this read empties what is left of the first 8 bytes, crosses
    // further buffer edges and ends on the last byte without an error. Asking for one more is the
    // end of the file.
    EXPECT_EQ(s->vt->Read(s, buf + 3, 17), VEA_OK);
    EXPECT_EQ(std::string(buf, 20), "0123456789ABCDEFGHIJ");
    EXPECT_EQ(s->vt->Read(s, buf, 1), VEA_E_END_OF_FILE);
    EXPECT_EQ(s->vt->Write(s, buf, 1), VEA_E_ACCESS);   // no write buffer in mode 0
    uint64_t end = 0;
    EXPECT_EQ(s->vt->GetEnd(s, &end), VEA_OK);
    EXPECT_EQ(end, 20u);
    EXPECT_EQ(s->vt->SetPosition(s, 18), VEA_OK);
    EXPECT_EQ(s->vt->Read(s, buf, 2), VEA_OK);
    EXPECT_EQ(std::string(buf, 2), "IJ");
    // One above 2147483647, the largest signed 32-bit number, is refused as a position.
    EXPECT_EQ(s->vt->SetPosition(s, 0x80000000ull), VEA_E_POSITION);
    EXPECT_EQ(s->vt->Open(s, 0), VEA_E_STREAM_OPEN);
    EXPECT_EQ(s->vt->Close(s), VEA_OK);
    EXPECT_EQ(s->vt->Close(s), VEA_E_STREAM_CLOSED);
    EXPECT_EQ(s->vt->Read(s, buf, 1), VEA_E_ACCESS);   // the buffers went with the close
    s->vt->Release(s);
}

TEST_F(VeaFileStreamTest, WriteLargerThanTheBufferGoesStraightAfterTheWaitingBytes) {
    l6test::tt_make_file(root, "w.bin", "");
    VeaFileStream* s = open("w.bin", 2);
    EXPECT_EQ(s->vt->Write(s, "abcde", 5), VEA_OK);
    EXPECT_EQ(l6test::tt_read_file(host("w.bin")), "");   // still waiting
    // 10 bytes do not fit in a buffer of 8, so they go to the file directly. The 5 waiting bytes
    // have to be written before them, or the order in the file would be wrong.
    EXPECT_EQ(s->vt->Write(s, "0123456789", 10), VEA_OK);
    EXPECT_EQ(l6test::tt_read_file(host("w.bin")), "abcde0123456789");
    EXPECT_EQ(s->vt->Write(s, "xyz", 3), VEA_OK);
    // 3 waiting and 6 new bytes make 9, over the 8 there is room for. "xyz" is written out and the
    // new bytes wait in its place until the Flush.
    EXPECT_EQ(s->vt->Write(s, "123456", 6), VEA_OK);   // does not fit behind "xyz"
    EXPECT_EQ(l6test::tt_read_file(host("w.bin")), "abcde0123456789xyz");
    EXPECT_EQ(s->vt->Flush(s), VEA_OK);
    EXPECT_EQ(l6test::tt_read_file(host("w.bin")), "abcde0123456789xyz123456");
    char c;
    EXPECT_EQ(s->vt->Read(s, &c, 1), VEA_E_ACCESS);
    s->vt->Release(s);   // closes
}

TEST_F(VeaFileStreamTest, WriteThenReadFlushesAndWritesLandWhereTheReaderStopped) {
    l6test::tt_make_file(root, "rw.bin", "ABCDEFGHIJKL");
    VeaFileStream* s = open("rw.bin", 1, 64);
    char buf[4] = {};
    EXPECT_EQ(s->vt->Write(s, "xy", 2), VEA_OK);
    // The waiting "xy" is written to the file first, then reading goes on at position 2, which
    // gives "CD".
    EXPECT_EQ(s->vt->Read(s, buf, 2), VEA_OK);
    EXPECT_EQ(std::string(buf, 2), "CD");
    EXPECT_EQ(l6test::tt_read_file(host("rw.bin")), "xyCDEFGHIJKL");
    // The read buffer holds the rest of the file; the write goes after "CD".
    EXPECT_EQ(s->vt->Write(s, "zz", 2), VEA_OK);
    EXPECT_EQ(s->vt->Close(s), VEA_OK);
    // "zz" replaced "EF" at positions 4 and 5, where the reader stood, and not at the end of what
    // had been read ahead. The Close wrote it out.
    EXPECT_EQ(l6test::tt_read_file(host("rw.bin")), "xyCDzzGHIJKL");
    s->vt->Release(s);
}

TEST_F(VeaFileStreamTest, BufferIsHalvedWhileRefused) {
    l6test::tt_make_file(root, "h.bin", "data");
    // From here a request for 32768 bytes fails and one for 16384 is granted, so both buffers end
    // up at half the wanted size.
    veak_alloc_refuse_system(20000, SIZE_MAX);
    VeaFileStream* s = open("h.bin", 1, 32768);
    EXPECT_EQ(s->read_size, 16384);
    EXPECT_EQ(s->write_size, 16384);
    s->vt->Release(s);
    VeaFileStream* none = veak_stream_new(a, win("h.bin").c_str(), 32768);
    // Now even the smaller sizes are refused, and halving ends in an out-of-memory error. The
    // stream object itself was made before this, so it is Open that fails.
    veak_alloc_refuse_system(1, SIZE_MAX);
    EXPECT_EQ(none->vt->Open(none, 0), VEA_E_OUT_OF_MEMORY);
    // The limits outlast the test, so they are lifted before it ends; otherwise later allocations
    // would fail as well.
    veak_alloc_refuse_system(SIZE_MAX, SIZE_MAX);
    none->vt->Release(none);
}

TEST_F(VeaFileStreamTest, OpenFailures) {
    VeaFileStream* s = veak_stream_new(a, win("missing.bin").c_str(), 8);
    EXPECT_EQ(s->vt->Open(s, 0), VEA_E_DAMAGED);
    // A failed Open leaves the stream closed, so closing it or asking for its position gives the
    // same error as for one never opened.
    EXPECT_EQ(s->vt->Close(s), VEA_E_STREAM_CLOSED);
    uint64_t at = 0;
    EXPECT_EQ(s->vt->GetPosition(s, &at), VEA_E_STREAM_CLOSED);
    s->vt->Release(s);
    // A second exclusive open in this process is refused too.
    l6test::tt_make_file(root, "x.bin", "x");
    VeaFileStream* first = open("x.bin", 0);
    VeaFileStream* second = veak_stream_new(a, win("x.bin").c_str(), 8);
    EXPECT_EQ(second->vt->Open(second, 0), VEA_E_DAMAGED);
    first->vt->Release(first);
    // Releasing the first stream closed the file, and the second can open it now: a failed Open
    // does not spoil the stream for another try.
    EXPECT_EQ(second->vt->Open(second, 0), VEA_OK);
    second->vt->Release(second);
}

TEST_F(VeaFileStreamTest, HeldByAnotherProcessDoesNotOpen) {
    l6test::tt_make_file(root, "held.bin", "cache");
    std::string name = win("held.bin");
    plugtest::OtherProcessHolds other;
    // Stops the test if the file is not held, since the refusal expected below would then have no
    // cause.
    ASSERT_TRUE(other.hold(name)) << "the other process could not hold the file";
    VeaFileStream* s = veak_stream_new(a, name.c_str(), 8);
    // The same error as for a missing file or one held within this process, so a caller cannot
    // tell the three apart by the result.
    EXPECT_EQ(s->vt->Open(s, 0), VEA_E_DAMAGED);
    other.release();
    EXPECT_EQ(s->vt->Open(s, 0), VEA_OK);   // free again once it has gone
    s->vt->Release(s);
}

}  // namespace
