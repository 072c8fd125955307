// The object packer keeps one compressor and one decompressor between
// objects.  Whatever came before, each object must pack to exactly the
// bytes a fresh zlib stream at the default level gives, fail the same way
// when its packed form does not fit, and the kept streams must be given
// back at shutdown.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

#include "shell/mem.h"
#include "store/rmint.h"
#include "store/unpack.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes text(size_t n, uint32_t seed) {
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>('a' + (i / (seed % 7 + 1) + seed) % 5);
    return b;
}

Bytes noise(size_t n, uint32_t seed) {
    Bytes b(n);
    uint32_t x = seed * 2654435761u + 1;
    for (auto& c : b) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        c = static_cast<uint8_t>(x);
    }
    return b;
}

// What a stream made for this object alone gives: 0 and the bytes, or a
// nonzero code when the packed form does not fit in the data's own size.
int fresh_pack(const Bytes& in, Bytes* out) {
    z_stream z{};
    out->assign(in.size(), 0);
    if (deflateInit(&z, Z_DEFAULT_COMPRESSION) != Z_OK) return -1;
    z.next_in = const_cast<Bytef*>(in.data());
    z.avail_in = static_cast<uInt>(in.size());
    z.next_out = out->data();
    z.avail_out = static_cast<uInt>(out->size());
    int rc = deflate(&z, Z_FINISH);
    out->resize(z.total_out);
    deflateEnd(&z);
    return rc == Z_STREAM_END ? 0 : 1;
}

int kept_pack(const Bytes& in, Bytes* out) {
    out->assign(in.size(), 0);
    int32_t length = static_cast<int32_t>(in.size());
    int rc = unpack_deflate(1, in.data(), length, out->data(), &length);
    if (rc == 0) out->resize(static_cast<size_t>(length));
    return rc;
}

struct PackCase {
    const char* name;
    Bytes data;
};

std::vector<PackCase> pack_cases() {
    return {
        {"short text", text(40, 1)},
        {"eight bytes do not shrink", text(8, 2)},
        {"noise does not fit", noise(3000, 3)},
        {"text after a failure", text(2000, 4)},
        {"one byte", Bytes{'x'}},
        {"large text past the window", text(200000, 5)},
        {"noise past the window", noise(70000, 6)},
        {"text after a large object", text(1000, 7)},
    };
}

void expect_same_as_fresh(const std::vector<PackCase>& cases) {
    for (const auto& c : cases) {
        Bytes want, got;
        int want_rc = fresh_pack(c.data, &want);
        int got_rc = kept_pack(c.data, &got);
        EXPECT_EQ(got_rc == 0, want_rc == 0) << c.name;
        if (want_rc == 0 && got_rc == 0) {
            EXPECT_EQ(got, want) << c.name;
            Bytes back(c.data.size());
            EXPECT_EQ(unpack_inflate(1, got.data(), static_cast<int32_t>(got.size()), back.data(),
                                     static_cast<int32_t>(back.size())),
                      0)
                << c.name;
            EXPECT_EQ(back, c.data) << c.name;
        }
    }
}

TEST(Packer, EveryObjectPacksAsAFreshStreamWouldInAnyOrder) {
    auto cases = pack_cases();
    expect_same_as_fresh(cases);
    std::vector<PackCase> reversed(cases.rbegin(), cases.rend());
    expect_same_as_fresh(reversed);
    unpack_shutdown();
    expect_same_as_fresh(cases);   // set up again after shutdown
    unpack_shutdown();
}

TEST(Packer, ShutdownGivesBackTheKeptStreams) {
    unpack_shutdown();
    const int32_t before = mem_live_blocks();
    Bytes data = text(5000, 9), packed;
    ASSERT_EQ(kept_pack(data, &packed), 0);
    Bytes back(data.size());
    ASSERT_EQ(unpack_inflate(1, packed.data(), static_cast<int32_t>(packed.size()), back.data(),
                             static_cast<int32_t>(back.size())),
              0);
    EXPECT_GT(mem_live_blocks(), before) << "the streams are kept between objects";
    unpack_shutdown();
    EXPECT_EQ(mem_live_blocks(), before);
    unpack_shutdown();   // twice is harmless
    EXPECT_EQ(mem_live_blocks(), before);
}

TEST(Packer, BadRequestsAreRefusedWithoutTouchingTheStream) {
    Bytes data = text(500, 11), out(500);
    int32_t length = 500;
    EXPECT_NE(unpack_deflate(2, data.data(), 500, out.data(), &length), 0);
    EXPECT_EQ(length, 500);
    EXPECT_NE(unpack_deflate(1, data.data(), -1, out.data(), &length), 0);
    length = -1;
    EXPECT_NE(unpack_deflate(1, data.data(), 500, out.data(), &length), 0);
    expect_same_as_fresh(pack_cases());
    unpack_shutdown();
}

}  // namespace

// Objects of eight bytes or fewer are stored as they are without packing:
// no zlib stream of them is shorter, whatever their bytes.  Larger ones
// that shrink are packed as a fresh stream packs them.
TEST(Packer, TinyObjectsAreStoredAsTheyAreLargerOnesPacked) {
    for (size_t n = 0; n <= 8; ++n) {
        for (const Bytes& data : {Bytes(n, 0), Bytes(n, 'a'), text(n, 3), noise(n, 9)}) {
            z_stream z{};
            ASSERT_EQ(deflateInit(&z, Z_DEFAULT_COMPRESSION), Z_OK);
            Bytes out(64);
            z.next_in = const_cast<Bytef*>(data.data());
            z.avail_in = static_cast<uInt>(n);
            z.next_out = out.data();
            z.avail_out = static_cast<uInt>(out.size());
            EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END) << n;
            EXPECT_GT(z.total_out, n) << n;
            deflateEnd(&z);
        }
    }
    StoreFile sf;
    sf.slot = 3;
    struct Case { Bytes data; uint16_t compression; };
    const Case cases[] = {
        {Bytes(1, 0), UNPACK_STORED}, {Bytes(2, 0), UNPACK_STORED}, {Bytes(8, 'a'), UNPACK_STORED},
        {text(8, 2), UNPACK_STORED},  {Bytes(9, 0), UNPACK_STORED}, {Bytes(40, 0), UNPACK_DEFLATE},
        {text(638, 1), UNPACK_DEFLATE}, {noise(638, 5), UNPACK_STORED},
    };
    for (const Case& c : cases) {
        MemHandle packed = 0;
        int32_t size = 0;
        uint16_t compression = 0;
        const auto n = static_cast<int32_t>(c.data.size());
        ASSERT_EQ(rmw_prepare(&sf, 1, c.data.data(), n, &packed, &size, &compression), RM_OK) << n;
        EXPECT_EQ(compression, c.compression) << n;
        Bytes want;
        if (c.compression == UNPACK_DEFLATE) {
            ASSERT_EQ(fresh_pack(c.data, &want), 0) << n;
            ASSERT_NE(packed, 0u) << n;
            const auto* p = static_cast<const uint8_t*>(mem_lock(packed));
            EXPECT_EQ(Bytes(p, p + size), want) << n;
            mem_unlock(packed);
            mem_free(packed);
        } else {
            EXPECT_EQ(packed, 0u) << n;
            EXPECT_EQ(size, n) << n;
        }
    }
}
