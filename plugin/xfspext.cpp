// The icon external-file reference: an icon and the property whose
// expression names its media file.  The file text is the icon's stored
// hidden file variable when a run set one, else the expression's value in
// the icon's scope.
#include "plugin/xfsp.h"

#include <cstring>
#include <string>

#include "flow/exasset.h"
#include "hostlink/inet.h"
#include "platform/sys/path.h"
#include "script/evp.h"
#include "script/exeval.h"
#include "script/exvar.h"
#include "script/exvars.h"
#include "shell/mem.h"
#include "shell/str.h"
#include "store/fsp.h"

namespace {

constexpr uint32_t kUrlSchemes = INET_SCHEME_HTTP | INET_SCHEME_FILE | INET_SCHEME_RTSP;
constexpr uint32_t kFormWithSize = 3, kFormProperty = 2;
constexpr uint32_t kFormMinimum = 6;
constexpr int kFormatBlank = 1;
constexpr uint32_t kBlankSize = 10;
// Every character of the path may gain a backslash, and the quotes and the
// NUL come on top.
constexpr int kQuotedSize = 2 * XFSP_STORED_PATH_MAX + 3;

// The property's value as text; false when it cannot be evaluated.
bool property_text(const ExtFileRef* ref, std::string* out) {
    out->clear();
    ScriptValue v;
    const int rc = exeval_eval_property(ref->icon, ref->property, &v, ref->icon);
    if (rc == 0) {
        ev_value_convert(&v, EV_STRING);
        *out = exvar_lock_text(&v);
        exvar_unlock_text(&v);
    }
    ev_value_free(&v);
    return rc == 0;
}

// The icon's file text: the hidden variable when it holds text, else the
// property's value; false when neither gives one.
bool file_text(const ExtFileRef* ref, std::string* out) {
    ScriptValue stored;   // lent by the variable store
    if (exvar_get_stored_value(ref->icon, EXASSET_FILE_VARIABLE, &stored)) {
        ScriptValue text;
        ev_value_clear(&text);
        ev_value_copy(&text, &stored);
        ev_value_convert(&text, EV_STRING);
        *out = exvar_lock_text(&text);
        exvar_unlock_text(&text);
        ev_value_free(&text);
        if (!out->empty()) return true;
    }
    return property_text(ref, out);
}

// Runs `work` with the running piece's folder current, then makes the
// previous folder current again.
template <typename Fn>
auto in_piece_folder(Fn work) {
    char saved[FSP_PATH_BUFFER] = {};
    const pf::DWORD n = pf::GetCurrentDirectoryA(sizeof saved, saved);
    const bool restore = n > 0 && n < sizeof saved;
    const std::string& folder = fsp_piece_folder();
    if (!folder.empty()) pf::SetCurrentDirectoryA(folder.c_str());
    auto result = work();
    if (restore) pf::SetCurrentDirectoryA(saved);
    return result;
}

FileSpec* spec_of(const std::string& text) {
    char path[FSP_PATH_BUFFER];
    xfsp_normalize_path(text.c_str(), path, sizeof path);
    FileSpec* spec = nullptr;
    if (fsp_new_from_path(path, &spec) != 0) {
        fsp_release(spec);
        return nullptr;
    }
    return spec;
}

uint32_t get_u32(const uint8_t* p) { return mem_get_u32(p); }

}  // namespace

int xfsp_extfile_init(ExtFileRef* ref, NodeId icon, uint16_t property) {
    ref->icon = icon;
    ref->property = property;
    return 0;
}

int xfsp_extfile_is_url(ExtFileRef* ref) {
    std::string text;
    return file_text(ref, &text) && inet_url_scheme_matches(text.c_str(), kUrlSchemes) ? 1 : 0;
}

int xfsp_extfile_get_text(ExtFileRef* ref, char* buffer, int size) {
    if (!buffer || size <= 0) return 0;
    std::string text;
    property_text(ref, &text);
    str_copy(buffer, text.c_str(), size);
    return 0;
}

int xfsp_extfile_display_text(ExtFileRef* ref, char* buffer, int size) {
    if (!buffer || size <= 0) return 0;
    std::string text;
    property_text(ref, &text);
    char path[FSP_PATH_BUFFER];
    xfsp_normalize_path(text.c_str(), path, sizeof path);
    return str_copy(buffer, path, size);
}

FileSpec* xfsp_extfile_make_spec(ExtFileRef* ref) {
    std::string text;
    if (!file_text(ref, &text) || text.empty()) return nullptr;
    FileSpec* spec = in_piece_folder([&] { return spec_of(text); });
    // A file named through a shortcut is the file it points to; a broken
    // one leaves the name as it is.
    if (spec) fsp_resolve_shortcut(spec);
    return spec;
}

int xfsp_extfile_store_spec(ExtFileRef* ref, FileSpec* spec) {
    if (!ref->icon) return 0;
    // Room for a path past the limit shows it is too long: a cut path would
    // name another file.
    char quoted[kQuotedSize + 1] = {};
    fsp_get_path(spec, quoted, sizeof quoted);
    if (std::strlen(quoted) > static_cast<size_t>(XFSP_STORED_PATH_MAX)) return XFSP_ERR_FAILED;
    if (str_quote(quoted, kQuotedSize) != kStrOk) return XFSP_ERR_FAILED;
    MemHandle block = 0;
    int32_t size = 0;
    int pos = 0, len = 0;
    if (evp_compile(ref->icon, quoted, &block, &size, 0, 0, 0, &pos, &len) != 0 || !block) {
        if (block) mem_free(block);
        return XFSP_ERR_FAILED;
    }
    const int rc = nd_set_attr_block(ref->icon, ref->property, block, static_cast<uint32_t>(size));
    mem_free(block);
    if (rc != 0) return XFSP_ERR_FAILED;
    nd_set_attr_block(ref->icon, static_cast<uint16_t>(ref->property + XFSP_CACHED_OFFSET), 0, 0);
    return 0;
}

uint32_t xfsp_extfile_form_size(const uint8_t* form, uint32_t length) {
    if (!form || length < kFormMinimum) return 0;
    if (get_u32(form) != kFormWithSize) return kFormMinimum;
    if (length < 8) return 0;
    const uint32_t size = get_u32(form + 4);
    return size >= 8 && size <= length ? size : 0;
}

int xfsp_extfile_read(ExtFileRef* ref, const uint8_t* form, uint32_t length) {
    if (!form) return XFSP_ERR_FAILED;
    if (xfsp_extfile_form_size(form, length) == 0) return XFSP_ERR_DAMAGED;
    if (get_u32(form) != kFormWithSize) ref->property = mem_get_u16(form + 4);
    return 0;
}

uint32_t xfsp_extfile_stored_size(ExtFileRef*, int format) {
    return format == kFormatBlank ? kBlankSize : kFormMinimum;
}

int xfsp_extfile_write(ExtFileRef* ref, uint8_t* out, int format) {
    if (!out) return XFSP_ERR_NULL;
    if (format == kFormatBlank) {
        // The size for this format promises ten bytes: they are written as
        // zeros rather than left as whatever the buffer held.
        std::memset(out, 0, kBlankSize);
        return 0;
    }
    mem_put_u32(out, kFormProperty);
    mem_put_u16(out + 4, ref->property);
    return 0;
}
