// The host's answers to "where is this file?", as file specs.  The file
// locator asks in this order: URL before its own search (phase 1), path
// before (phase 1), its own search, URL after it failed (phase 0), path
// after (phase 0).
#pragma once
#include "store/fsp.h"

// 1 and a new disk spec (the caller releases it) when the host knows a
// local path for the spec's name; 0 when not hosted or not found.
int inet_host_locate_file(FileSpec* spec, FileSpec** out, int phase);
// The same with a URL and a new Internet spec.
int inet_host_locate_url(FileSpec* spec, FileSpec** out, int phase);
