// File names outside the piece: path texts written with colons or slashes
// turned into Windows paths, and the icon external-file reference, which
// names an icon's media file by an expression in one of its properties.
#pragma once
#include <cstdint>

#include "flow/exasset.h"
#include "script/ev.h"
#include "store/fspec.h"
#include "store/nd.h"

constexpr int XFSP_ERR_NO_MEMORY = 8;
constexpr int XFSP_ERR_DAMAGED = 5000;
constexpr int XFSP_ERR_NULL = 8004;
constexpr int XFSP_ERR_FAILED = 8006;

// The longest path text stored as an icon's file.
constexpr int XFSP_STORED_PATH_MAX = 410;
// Property ids of the file-name expressions of media icons; the attribute
// `XFSP_CACHED_OFFSET` above a property is dropped when a new file is
// stored there.
constexpr uint16_t XFSP_FIRST_FILE_PROPERTY = EXASSET_ATTR_FILE_EXPRESSION;
constexpr uint16_t XFSP_LAST_FILE_PROPERTY = 1999;
constexpr uint16_t XFSP_CACHED_OFFSET = 2000;

// ---- path texts ----------------------------------------------------------------------

// Writes the text as a Windows path into the buffer (at most size - 1
// bytes, never splitting a double-byte character): http, file and https
// URLs and other texts unchanged; a drive path holding a further colon
// with its colons and slashes as backslashes; a path that starts with a
// colon made relative to the current folder ("::" one folder up).  The
// result's length.
int xfsp_normalize_path(const char* text, char* buffer, int size);
// A string value's text normalised into the buffer; the buffer, or null
// when the value holds no text.
char* xfsp_value_to_local_path(const ScriptValue* value, char* buffer, int size);

// ---- icon external-file references -----------------------------------------------------

struct ExtFileRef {
    NodeId icon = 0;
    uint16_t property = 0;
};

int xfsp_extfile_init(ExtFileRef* ref, NodeId icon, uint16_t property);
// 1 when the icon's file text (its stored hidden file variable when that is
// not empty, else its property's value) is an http, file or rtsp URL.
int xfsp_extfile_is_url(ExtFileRef* ref);
// The property's value as text (cut to size - 1 bytes), "" when it cannot
// be evaluated; 0.
int xfsp_extfile_get_text(ExtFileRef* ref, char* buffer, int size);
// The property's value as a normalised path (cut to size - 1 bytes), ""
// when it cannot be evaluated; its length.
int xfsp_extfile_display_text(ExtFileRef* ref, char* buffer, int size);
// A new disk spec of the icon's file text, normalised with the running
// piece's folder current, with a shortcut it names resolved; null when
// there is no text or the path is refused.
FileSpec* xfsp_extfile_make_spec(ExtFileRef* ref);
// Makes the spec's path the icon's file: stored as the property, compiled
// as a string literal in the icon's scope, and what was made from the old
// file (the attribute 2000 above) dropped.  0, or 8006; a reference
// without an icon stores nothing.
int xfsp_extfile_store_spec(ExtFileRef* ref, FileSpec* spec);

// Stored forms: {u32 2, u16 property id} (6 bytes); the form 3 carries
// its own size in its second word.  Format 1 writes 10 zero bytes.
// The size of the form at `form` (0 when it is damaged or cut short).
uint32_t xfsp_extfile_form_size(const uint8_t* form, uint32_t length);
// Reads a form: 8006 without one, 5000 for one shorter than its fields.
int xfsp_extfile_read(ExtFileRef* ref, const uint8_t* form, uint32_t length);
uint32_t xfsp_extfile_stored_size(ExtFileRef* ref, int format);
// Writes stored_size(format) bytes; 8004 without a destination.
int xfsp_extfile_write(ExtFileRef* ref, uint8_t* out, int format);

// ---- the system functions' hooks ------------------------------------------------------------

// The path of the external file of a media icon (null data: the icon's own
// media) into `out`; 1 when the media lives in an external file.
int xfsp_icon_external_text(NodeId icon, const uint8_t* data, uint32_t size, char* out, int out_size);
// Start-up: the path hooks of the system functions.
void xfsp_install();
