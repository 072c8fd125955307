// Strings whose text is the data of a record of the user record file
// (storage kind 3).  The source reads the record through the record file's
// own operations, so it answers "not available" while no record file is
// open and serves the open one otherwise; installing it once at start-up
// is enough for every piece and session that follows.
#pragma once

#include "script/evtext.h"

// The record-text source: load counts one use of the record, release gives
// it up.
const EvTextSource* evrec_source();
// Makes it the source of record strings.
void evrec_install();
