// Stored file references: a file outside the piece remembered by up to
// four alternative descriptions of its place (location items), so that it
// can be found again on another machine, and the stored form that keeps a
// reference inside piece data.  Reading accepts the older stored form.
#pragma once
#include <cstdint>
#include <string>

#include "store/fspec.h"
#include "store/parray.h"

// Location numbers.
constexpr uint32_t FREF_OLD_PATH = 0;   // one path text
constexpr uint32_t FREF_PATH = 1;       // the path as given and its portable form
constexpr uint32_t FREF_COLON = 2;      // a colon-separated path of the older systems
constexpr uint32_t FREF_URL = 3;
constexpr uint32_t FREF_STORED_FORM = 1;

constexpr int FREF_ERR_NO_MEMORY = 8;
constexpr int FREF_ERR_DAMAGED = 5000;
constexpr int FREF_ERR_TOO_LONG = 8004;

// A location item; its operations in table order.
class LocationItem : public PointerArrayItem {
public:
    ~LocationItem() override = default;                       // 0 destroy
    virtual uint32_t stored_size() = 0;                       // 2
    virtual int read(const uint8_t* data, uint32_t length) = 0;   // 3
    virtual uint32_t stored_size_for(int flag) { (void)flag; return stored_size(); }   // 4
    virtual int write(uint8_t* out, int flag) = 0;            // 5 (out holds stored_size_for bytes)
    virtual int read_old(const uint8_t* data, uint32_t length) { return read(data, length); }   // 6
    virtual int init() { return 0; }                          // 7
    virtual std::string first_text() { return {}; }           // 8
    // 9: a new path item describing the same place, or null.
    virtual LocationItem* to_path_item(int flag) { (void)flag; return nullptr; }
    virtual FileSpec* make_spec() { return nullptr; }         // 11
    virtual std::string second_text() { return {}; }         // 12

    // The text an item shows the user ("Unknown" for a kind this program
    // does not know), cut at a character boundary to size - 1 bytes; its
    // length.
    int display_text(char* buffer, int size);
    virtual std::string shown() { return "Unknown"; }
    // A new item of another location kind describing the same place (the
    // caller destroys it), or null when this kind does not convert to it.
    virtual LocationItem* convert(uint32_t kind) { (void)kind; return nullptr; }
    // Makes the text the item's one (or first) text; 8004 for an item that
    // holds no text.
    virtual int set_text(const char* text) { (void)text; return FREF_ERR_TOO_LONG; }
};

struct StoredFileRef {
    PointerArray items;     // positions from 0
    uint32_t old_form = 0;  // the last read found the older form
};

StoredFileRef* fsp_new_fileref();
StoredFileRef* fsp_new_fileref_from_block(MemHandle block, uint32_t length);
void fsp_free_fileref(StoredFileRef* ref);
int fsp_fileref_set_from_spec(StoredFileRef* ref, FileSpec* spec);
// A new spec from one location of the reference (null when it has none).
int fsp_new_from_fileref(StoredFileRef* ref, FileSpec** out, uint32_t location);
// The spec of a stored reference's first location that makes one (its
// path, then its old path, then its URL); null when none does.
FileSpec* fsp_spec_of_stored_reference(const uint8_t* data, uint32_t length);
// Sets an existing spec from one location of the reference: an Internet
// spec takes the location's text as its URL, a disk spec the path of the
// spec the location makes.  A location that is empty, or gives no text or
// path, changes nothing and gives 0; otherwise the result of setting (8 out
// of memory).  8004 for a memory spec or none.
int fsp_set_from_fileref(FileSpec* spec, StoredFileRef* ref, uint32_t location);

int xfsp_fileref_reset(StoredFileRef* ref);
void xfsp_fileref_done(StoredFileRef* ref);
LocationItem* xfsp_fileref_new_item(StoredFileRef* ref, uint32_t location);
int xfsp_fileref_set_location(StoredFileRef* ref, LocationItem* item, uint32_t location);
LocationItem* xfsp_fileref_get_location(StoredFileRef* ref, uint32_t location);
uint32_t xfsp_fileref_stored_size(StoredFileRef* ref, int flag);
int xfsp_fileref_write(StoredFileRef* ref, uint8_t* out, int flag);
int xfsp_fileref_read(StoredFileRef* ref, const uint8_t* data, uint32_t length);
int xfsp_fileref_read_old(StoredFileRef* ref, int ignored, const uint8_t* data, uint32_t length);
FileSpec* xfsp_fileref_make_spec(StoredFileRef* ref, uint32_t* old_form);

// The colon-separated form of a path text (at most its first 260 bytes):
// a leading drive or root and every leading separator go, and each
// backslash or slash becomes a colon ("C:\A\B" gives "A:B").
std::string fref_colon_path_of(const char* text);
// A new item of a location kind holding one text (a path item's first).
LocationItem* fref_new_text_item(uint32_t location, const char* text);

// The location item of a spec: a path item for a disk spec, an Internet
// item for a URL; null for a memory spec.
LocationItem* fsp_make_location_item(FileSpec* spec);
