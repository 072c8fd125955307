// Record strings: the text of such a value is the whole data of a record of
// the user record file, NUL included.
#include "script/evrec.h"

#include "script/ev.h"
#include "store/exrec.h"

namespace {

// A string value keeps the record number in 16 bits; a wider key names no
// record and is answered as not available.
MemHandle record_load(uint32_t key) {
    if (key > 0xFFFF) return 0;
    return exrec_load_record(static_cast<uint16_t>(key));
}

void record_release(uint32_t key) {
    if (key <= 0xFFFF) exrec_release_record(static_cast<uint16_t>(key));
}

const EvTextSource kRecords = {record_load, record_release};

}  // namespace

const EvTextSource* evrec_source() { return &kRecords; }

void evrec_install() { evtext_set_source(EV_TEXT_RECORD, &kRecords); }
