// Preload, NetPreload and Unload: an icon's stored data loaded ahead,
// fetched ahead through the web host, or released, walking the icons
// inside it by type within an allowance taken from the memory budget.
#pragma once
#include <cstdint>
#include <unordered_set>
#include <vector>

#include "store/nd.h"

void sfpreload_install();

// Pushes a sibling chain (the children of an icon, a Framework's list) so
// that it pops in order.  Each icon of a walk is pushed once: the chain
// ends at an icon the walk has met before, which in a sound tree never
// happens, so damaged links cost no more than the icons there are.
struct SfWalkItem {
    NodeId icon;
    uint32_t mode;
};
struct SfWalkStack {
    std::vector<SfWalkItem> items;
    std::unordered_set<NodeId> seen;
};
void sfpreload_push_list(SfWalkStack* stack, NodeId first, uint32_t mode);
// Pushes the icons a walk goes into from an icon of `type`: Interaction and
// Decision children when `mode` has the `descend` bit, Map and Knowledge
// Object children always, a Framework's lists 3 and 4 (and, when
// descending, 2).  What goes in always passes with the bit set.
void sfpreload_push_inside(SfWalkStack* stack, NodeId icon, int type, uint32_t mode, uint32_t descend);

// The graphic object of a Display or Interaction icon (after its library
// link), 0 when it has none.
uint32_t sfpreload_graphic_object(NodeId icon);
// 1 when the icon's attribute group holds the tag.
int sfpreload_has_attr(NodeId icon, uint16_t tag);

constexpr uint16_t SFPRELOAD_ATTR_EXTERNAL_MOVIE = 33;

int32_t sfpreload_unload(NodeId icon);
