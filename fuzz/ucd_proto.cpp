// User code prototypes and library headers: a function's stored prototype
// item (with or without its NUL), its name and export name, and a header
// object as a library would export it, each read within its own bytes.
// The argument count and classes, the entry and header symbols, the
// header's map and function texts and the libffi call interface are built;
// nothing is called.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "playback/ucdproto.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    const std::string item = in.ConsumeRandomLengthString(100);
    const std::string name = in.ConsumeRandomLengthString(60);
    const std::string exported = in.ConsumeRandomLengthString(60);
    const std::string blob = in.ConsumeRemainingBytesAsString();

    // Each input in a block of exactly its size, so a read past it shows.
    std::unique_ptr<char[]> proto_bytes(new char[item.size() + 1]);
    std::memcpy(proto_bytes.get(), item.data(), item.size());
    UcdProto proto;
    if (ucd_proto_parse(proto_bytes.get(), item.size(), &proto) == 0) {
        if (proto.count < 0 || proto.count > UCD_MAX_LETTERS) __builtin_trap();
        for (int i = 0; i < proto.count; ++i) (void)ucd_letter_class(proto.letters[i]);
        UcdCallShape shape;
        if (ucd_shape_build(&proto, &shape) == 0 && shape.pushed > proto.count + 1) __builtin_trap();
    }
    char symbol[80];
    (void)ucd_entry_symbol(exported.c_str(), symbol, sizeof symbol);
    (void)ucd_header_symbol(name.c_str(), symbol, sizeof symbol);

    std::unique_ptr<uint8_t[]> header(new uint8_t[blob.size() + 1]);
    std::memcpy(header.get(), blob.data(), blob.size());
    char mapped[UCD_NAME_MAX + 1];
    if (ucd_header_map(header.get(), blob.size(), name.c_str(), mapped, sizeof mapped) &&
        std::strlen(mapped) > UCD_NAME_MAX)
        __builtin_trap();
    UcdHeaderFunction f;
    if (ucd_header_function(header.get(), blob.size(), &f) == 0) {
        UcdProto from_header;
        if (ucd_proto_parse(f.proto, sizeof f.proto, &from_header) == 0) {
            UcdCallShape shape;
            (void)ucd_shape_build(&from_header, &shape);
        }
    }
    return 0;
}
