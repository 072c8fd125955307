// The file-type filter test of the media drivers: whether a file spec's
// extension is one of a filter text's "*.ext" patterns.
#pragma once
#include "store/fspec.h"

// 1 when "*." followed by the spec's extension in lower case and then "|"
// or ";" occurs in the filter text.
int media_imported_filter_matches(FileSpec* spec, const char* filter);
