// Sorting a run of elements: positions 1..n in the order the record sort
// gives them with the element compare.  Each element's compare key (its
// family, its number, its text) is read once, so a comparison converts and
// locks nothing.
//
// The element compare is not total: a number against a text compares as
// texts, which does not agree with the numbers' own order, so the record
// sort cannot simply be told that it is.  It is total piece by piece,
// though, and the pieces are handed to the record sort as views; badly
// split ranges (many equal elements, numbers and texts mixed) then stay
// near n log^2 n instead of n^2, with the very same order.  Texts that mix
// byte and locale order are in no one order; for them each distinct key is
// a view when there are few, and otherwise the ranges are scanned.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <string>

#include "script/exvar.h"
#include "script/listint.h"
#include "shell/sort.h"
#include "shell/str.h"

namespace {

enum KeyFamily : uint8_t { KEY_NUMBER, KEY_TEXT, KEY_LIST };

struct SortKey {
    uint8_t family = KEY_NUMBER;
    bool has_text = false;   // the string value is a string (else it equals every text)
    bool nan = false;
    double number = 0;
    int32_t count = 0;       // of a list
    int32_t cls = -1;        // of a non-list: which of the distinct keys it has
    std::string text;        // the string value's text, when has_text
};

struct KeyedSort {
    std::vector<SortKey> keys;
    int sign = 1;   // -1 descending

    const SortKey& at(const void* record) const {
        uint32_t position;
        std::memcpy(&position, record, 4);
        return keys[position - 1];
    }
};

int order_of(double a, double b) { return a < b ? -1 : a > b ? 1 : 0; }
int order_of(int32_t a, int32_t b) { return a < b ? -1 : a > b ? 1 : 0; }
int texts(const SortKey& a, const SortKey& b) { return str_compare(a.text.c_str(), b.text.c_str()); }

// list_element_compare over the keys.
int key_compare(const SortKey& a, const SortKey& b) {
    if (a.family == KEY_LIST || b.family == KEY_LIST) {
        if (a.family != b.family) return a.family == KEY_LIST ? 1 : -1;
        return order_of(a.count, b.count);
    }
    if (a.family == KEY_NUMBER && b.family == KEY_NUMBER) return order_of(a.number, b.number);
    // A conversion that gave no string compares equal, as ev_string_compare does.
    if (!a.has_text || !b.has_text) return 0;
    return texts(a, b);
}

// The string value of a non-list, locked once and copied.
void read_text(const ScriptValue* e, SortKey* key) {
    ScriptValue s = listelem_as_string(e);
    key->has_text = ev_type(&s) == EV_STRING;
    if (key->has_text) {
        key->text = exvar_lock_text(&s);
        exvar_unlock_text(&s);
    }
    if (ev_type(e) != EV_STRING) ev_value_free(&s);
}

// Numbers need their text only when some element is a text.
void read_keys(ListPart* part, int32_t n, KeyedSort* sort) {
    sort->keys.resize(static_cast<size_t>(n));
    bool any_text = false;
    for (int32_t i = 1; i <= n; ++i) {
        ScriptValue e;
        listpart_read(part, i, &e);
        SortKey& key = sort->keys[static_cast<size_t>(i - 1)];
        if (ev_is_list_type(&e)) {
            key.family = KEY_LIST;
            key.count = list_value_count(&e);
        } else if (listelem_is_number(&e)) {
            key.family = KEY_NUMBER;
            key.number = listelem_number(&e);
            key.nan = std::isnan(key.number);
        } else {
            key.family = KEY_TEXT;
            read_text(&e, &key);
            any_text = true;
        }
    }
    if (!any_text) return;
    for (int32_t i = 1; i <= n; ++i) {
        SortKey& key = sort->keys[static_cast<size_t>(i - 1)];
        if (key.family != KEY_NUMBER) continue;
        ScriptValue e;
        listpart_read(part, i, &e);
        read_text(&e, &key);
    }
}

// The texts compare in one total order when they are all plain ASCII
// (byte order), or all empty or starting with a byte of 0x80 or above (the
// locale order throughout).  A mix is not transitive: "a" is above "B" by
// bytes, "B" above an accented a by the locale order, which is above "a".
bool texts_total(const KeyedSort& sort) {
    bool ascii = true, locale = true;
    for (const SortKey& key : sort.keys) {
        if (!key.has_text || key.text.empty()) continue;
        for (unsigned char c : key.text) ascii = ascii && c < 0x80;
        locale = locale && static_cast<unsigned char>(key.text[0]) >= 0x80;
    }
    return ascii || locale;
}

const KeyedSort& job(void* ctx) { return *static_cast<const KeyedSort*>(ctx); }

int compare(const void* a, const void* b, void* ctx) {
    const KeyedSort& s = job(ctx);
    return s.sign * key_compare(s.at(a), s.at(b));
}

// The views.  Each one's order and its answers against a pivot carry the
// sort's sign, so that descending sorts see them mirrored.

// A view's order by one field of the keys (the field is fixed when this
// compiles, so the compare reads it directly).
template <auto Field>
int field_order(const void* a, const void* b, void* ctx) {
    const KeyedSort& s = job(ctx);
    return s.sign * order_of(s.at(a).*Field, s.at(b).*Field);
}

// Lists, by count; above every non-list pivot.
int is_list(const void* r, void* ctx) { return job(ctx).at(r).family == KEY_LIST; }
int list_against(const void* r, const void* pivot, void* ctx) {
    const KeyedSort& s = job(ctx);
    const SortKey& p = s.at(pivot);
    return s.sign * (p.family == KEY_LIST ? order_of(s.at(r).count, p.count) : 1);
}

// Non-lists below a list pivot; they tell nothing against other pivots.
int is_plain(const void* r, void* ctx) { return job(ctx).at(r).family != KEY_LIST; }
int no_order(const void*, const void*, void*) { return 0; }
int plain_against(const void*, const void* pivot, void* ctx) {
    const KeyedSort& s = job(ctx);
    return s.at(pivot).family == KEY_LIST ? -s.sign : 0;
}

// Numbers other than NaN, by value, against a number pivot (a NaN pivot
// equals them all).
int is_ordered_number(const void* r, void* ctx) {
    const SortKey& k = job(ctx).at(r);
    return k.family == KEY_NUMBER && !k.nan;
}
int number_against(const void* r, const void* pivot, void* ctx) {
    const KeyedSort& s = job(ctx);
    const SortKey& p = s.at(pivot);
    return p.family == KEY_NUMBER ? s.sign * order_of(s.at(r).number, p.number) : 0;
}

// Numbers with a text, by text, against a text pivot.
int is_number_text(const void* r, void* ctx) {
    const SortKey& k = job(ctx).at(r);
    return k.family == KEY_NUMBER && k.has_text;
}
int text_order(const void* a, const void* b, void* ctx) {
    const KeyedSort& s = job(ctx);
    return s.sign * texts(s.at(a), s.at(b));
}
int number_text_against(const void* r, const void* pivot, void* ctx) {
    const KeyedSort& s = job(ctx);
    const SortKey& p = s.at(pivot);
    return p.family == KEY_TEXT && p.has_text ? s.sign * texts(s.at(r), p) : 0;
}

// Texts, by text, against any non-list pivot with a text.
int is_text(const void* r, void* ctx) {
    const SortKey& k = job(ctx).at(r);
    return k.family == KEY_TEXT && k.has_text;
}
int text_against(const void* r, const void* pivot, void* ctx) {
    const KeyedSort& s = job(ctx);
    const SortKey& p = s.at(pivot);
    return p.family != KEY_LIST && p.has_text ? s.sign * texts(s.at(r), p) : 0;
}

// When the texts are not in one order but the non-lists have only a few
// distinct keys (the usual way a range splits badly: many equal
// elements), each distinct key is a view of its own.  Equal keys compare
// alike with every pivot, so such a view needs no order of its own.
constexpr int kMaxClasses = 8;

template <int C>
int in_class(const void* r, void* ctx) {
    return job(ctx).at(r).cls == C;
}
int class_against(const void* r, const void* pivot, void* ctx) {
    const KeyedSort& s = job(ctx);
    return s.sign * key_compare(s.at(r), s.at(pivot));
}
const SortView kClasses[kMaxClasses] = {
    {in_class<0>, no_order, class_against}, {in_class<1>, no_order, class_against},
    {in_class<2>, no_order, class_against}, {in_class<3>, no_order, class_against},
    {in_class<4>, no_order, class_against}, {in_class<5>, no_order, class_against},
    {in_class<6>, no_order, class_against}, {in_class<7>, no_order, class_against},
};

// Numbers the distinct keys of the non-lists; how many there are, or 0
// when there are more than kMaxClasses.
int number_classes(KeyedSort* sort) {
    std::map<std::string, int32_t> seen;
    for (SortKey& key : sort->keys) {
        if (key.family == KEY_LIST) continue;
        std::string id(1, static_cast<char>(key.family * 2 + key.has_text));
        id.append(reinterpret_cast<const char*>(&key.number), sizeof key.number);
        id += key.text;
        auto [at, added] = seen.emplace(id, static_cast<int32_t>(seen.size()));
        if (added && seen.size() > kMaxClasses) return 0;
        key.cls = at->second;
    }
    return static_cast<int>(seen.size());
}

const SortView kLists{is_list, field_order<&SortKey::count>, list_against};
const SortView kPlain{is_plain, no_order, plain_against};
const SortView kNumbers{is_ordered_number, field_order<&SortKey::number>, number_against};
const SortView kNumberTexts{is_number_text, text_order, number_text_against};
const SortView kTexts{is_text, text_order, text_against};

// Numbers alone, none of them NaN and no two equal: every correct sort
// gives the one order there is, so a plain sort of (number, position)
// pairs stands in for the record sort.  Where equal keys meet, their order
// is the record sort's and scripts see it, so then this gives way (false,
// nothing changed).
bool sort_distinct_numbers(const KeyedSort& sort, std::vector<uint32_t>* permutation) {
    const size_t n = sort.keys.size();
    std::vector<std::pair<double, uint32_t>> order(n);
    for (size_t k = 0; k < n; ++k) {
        const SortKey& key = sort.keys[k];
        if (key.family != KEY_NUMBER || key.nan) return false;
        order[k] = {key.number, static_cast<uint32_t>(k + 1)};
    }
    std::sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (size_t k = 0; k + 1 < n; ++k)
        if (order_of(order[k].first, order[k + 1].first) == 0) return false;
    if (sort.sign < 0) std::reverse(order.begin(), order.end());
    for (size_t k = 0; k < n; ++k) (*permutation)[k] = order[k].second;
    return true;
}

}  // namespace

int listpart_sort_order(ListPart* part, int order, std::vector<uint32_t>* permutation) {
    if (order != 1 && order != 2) return 0;
    int32_t n = listpart_count(part);
    permutation->resize(static_cast<size_t>(n));
    for (int32_t k = 0; k < n; ++k) (*permutation)[static_cast<size_t>(k)] = static_cast<uint32_t>(k + 1);
    if (n < 2) return 1;
    KeyedSort sort;
    sort.sign = order == 2 ? -1 : 1;
    read_keys(part, n, &sort);
    if (sort_distinct_numbers(sort, permutation)) return 1;
    std::vector<SortView> views;
    if (texts_total(sort)) {
        views = {kLists, kPlain, kNumbers, kNumberTexts, kTexts};
    } else if (int classes = number_classes(&sort)) {
        views.assign(kClasses, kClasses + classes);
        views.push_back(kLists);
    }
    // Without views (texts in no one order, many distinct keys) the ranges
    // are scanned element by element.
    sort_records_views(permutation->data(), static_cast<uint32_t>(n), 4, compare, views.data(),
                       static_cast<int>(views.size()), &sort);
    return 1;
}
