// Libraries and linked icons.  A piece's icon may be linked to an icon of
// a library file (a store of type "PLIB"); it then takes its content from
// that icon.  Every open piece or library file lists its libraries (header
// word 7) and its references to library icons (header word 5, with their
// titles in the pool of header word 6).  The open-libraries table merges
// the lists of all open files, one record per library file; a library is
// opened into the node world as file (library number + 1).
//
// Stored forms, little-endian, read field by field:
//   list container (words 5 and 7): element 1 is a header
//     {u16 flags (bit 15 set), u32 0, u32 count of elements, header included}
//     followed by count - 1 elements of the list's size;
//   library entry (512 bytes): 0 u16 flags, 2 u16 record number,
//     4 u16 count of references, 6 u16 length of the stored file reference,
//     8 the stored file reference (at most 502 bytes), 510 u16 file index;
//   stored file references (word 36): keyed items, one per library, keyed
//     by its place in the list (element less 1); a library without one
//     there falls back on the reference inside its list entry;
//   reference (16 bytes): 0 u8 flags (bit 0 used, bit 1 resolved),
//     1 i8 (negative: unused), 2 u16, 4 u16 library (element of the file's
//     library list less 1), 6 u16 icon number in the library (0 unresolved),
//     8 u16 expected icon type, 10 u16, 12 u32 offset of the library icon's
//     title in the title pool.
// A linked icon holds its reference number (element less 1) in its
// icon-type part.
#pragma once
#include <cstdint>

#include "store/fspec.h"
#include "store/nd.h"

constexpr int CLIB_ENTRY_SIZE = 512;
constexpr int CLIB_REF_SIZE = 16;
constexpr int CLIB_FILE_SLOTS = 26;
constexpr int CLIB_HEADER_WORD_REFS = 5, CLIB_HEADER_WORD_TITLES = 6, CLIB_HEADER_WORD_LIST = 7;
constexpr int CLIB_HEADER_WORD_FILEREFS = 36;
// The root option that matches library icons by title as well.
constexpr uint32_t CLIB_PROP_BY_TITLE = 0x2010410;

// Library record flags.
constexpr uint16_t CLIB_IN_USE = 0x0001, CLIB_NAME_ONLY = 0x0002, CLIB_ENTRY_BITS = 0x001C;
constexpr uint16_t CLIB_ANY_RESOLVED = 0x0020, CLIB_NOT_OPENED = 0x0040, CLIB_INTERNAL = 0x0100;
constexpr uint16_t CLIB_NAME_ONLY2 = 0x1000, CLIB_LOCATED = 0x2000, CLIB_HEADER = 0x8000;
// Reference flags.
constexpr uint8_t CLIB_REF_USED = 0x01, CLIB_REF_RESOLVED = 0x02;

int clib_create();
void clib_free();
// Makes the node world and piece opening use the tables: a file's
// references are mapped when it enters the node world, linked icons are
// followed, and a piece's libraries open and close with it.  The node
// world's and the opening's other services are kept as they are.
void clib_install_services();
// Maps a file's references and library list into the tables; 1 on
// success, 0 when its reference table is damaged.  (Node world hook.)
int clib_open_file(int file);
void clib_close_file(int file);

// The library icon of a linked icon, the icon itself when it is not
// linked, 0 when the link is unresolved.
NodeId clib_resolve_icon(NodeId id);
NodeId clib_get_linked_icon(NodeId id);
uint16_t clib_get_content_id(NodeId id);
NodeId clib_map_ref(int file, uint16_t ref);
NodeId clib_resolve_for_property(NodeId id, uint32_t property);

// Opens and resolves every library of the open files; 0 when all could
// be opened, else the count of libraries left closed.
int clib_open_libraries(int file, int skip_opening, int allow_opening, int allow_dialogs);
void clib_close_libraries();
// Whether a file is one of the open libraries: 1 writable, 0 read-only,
// 2 when it is none of them.
int clib_library_of_file(FileSpec* spec);

// The library records, by library number (record number - 1).
struct ClibLibrary {
    uint16_t flags = 0;
    uint16_t count = 0;          // references that point to it
    uint16_t file = 0;           // node-world file index, 0 while closed
};
int libs_get(int number, ClibLibrary* out);
int libs_get_name(int number, char* buffer, int size);
// A new spec of the library's file (the opened file, else the one its
// stored reference names; the piece's for the internal library); 1, or 0
// with null.
int libs_get_file(int number, FileSpec** out);
using ClibVisit = int (*)(int number, void* argument);
void libs_enumerate(ClibVisit visit, void* argument);
// Records in use.
int libs_count();
