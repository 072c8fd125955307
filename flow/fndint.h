// The search engine's parts: the walk over the icons and the scan of one
// icon's texts and keywords.
#pragma once
#include <string>
#include <vector>

#include "flow/fnd.h"

// ---- the walk (fndwalk.cpp) ----
// Sets the walk up from the request: scope, end marker, total; 0 when
// there is no valid start icon.
int fndwalk_start(SearchContext* c, const SearchRequest* r);
// Moves to the next icon; 0 when the walk is over.
int fndwalk_next(SearchContext* c, const SearchRequest* r);

// ---- one icon (fndscan.cpp) ----
// The texts of an icon's text objects in stream order (embedded values
// shown unless `raw`), each cut to 32767 characters.
std::vector<std::string> fndscan_texts(NodeId icon, int raw);
// The icon's keywords.
std::vector<std::string> fndscan_keywords(NodeId icon);
// The next match of the context's pattern in `text` from `from` (backwards:
// starting before `from`; -1 the whole text); true with [*start, *end).
bool fndscan_match(SearchContext* c, const std::string& text, int32_t from, int32_t* start, int32_t* end);
// 1 when the icon's text may be searched at all.
int fndscan_text_qualifies(const SearchContext* c, NodeId icon);
// The next hit in the icon for the context's pattern, going on from the
// context's place in it; false when the icon holds no more.
bool fndscan_icon(SearchContext* c, NodeId icon);
// Whether the pattern has an unescaped "*" or "?".
bool fndscan_has_wildcards(const std::string& pattern);
