// Inside stored file references: making location items.
#pragma once
#include <cstdint>
#include <new>
#include <string>

#include "store/fref.h"

LocationItem* fref_new_path_item(const std::string& path, const std::string& portable);
// A new, uninitialised item for a location number.
LocationItem* fref_new_item_of(uint32_t location);
