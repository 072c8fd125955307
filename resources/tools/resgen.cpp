// resgen: compiles the alert templates (alerts.txt) and dialog templates
// (dialogs.txt) into a C++ table of binary resources, laid out byte by byte
// little-endian as the program reads them (see resources/res.h).  Further
// arguments are manifests of resources taken byte for byte from files:
//   <type> <id> <file>      file relative to the manifest's folder
//
// Any error stops the build with the file name and line number.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "escape.h"

namespace {

using Bytes = std::vector<unsigned char>;
using Key = std::pair<long, long>;   // type, id

struct Error {
    std::string text;
};

std::string unescape(const std::string& in) {
    std::string out, err;
    if (!rcesc::unescape(in, out, err)) throw Error{err};
    return out;
}

void put16(Bytes& b, long v) {
    b.push_back(static_cast<unsigned char>(v & 0xFF));
    b.push_back(static_cast<unsigned char>((v >> 8) & 0xFF));
}
void put32(Bytes& b, unsigned long v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<unsigned char>((v >> (8 * i)) & 0xFF));
}
void put_str(Bytes& b, const std::string& s) {
    b.insert(b.end(), s.begin(), s.end());
    b.push_back(0);
}

long number(const std::string& s, long lo, long hi) {
    char* end = nullptr;
    long v = std::strtol(s.c_str(), &end, 0);
    if (s.empty() || *end || v < lo || v > hi) throw Error{"bad number \"" + s + "\""};
    return v;
}

// ---- alerts ----------------------------------------------------------------

struct Alert {
    long id = -1;
    long icon = 0;
    std::string button[3];
    std::string text;
    bool has_text = false;
    std::vector<std::string> variants;
};

Bytes alert_bytes(const Alert& a) {
    if (!a.has_text) throw Error{"alert without text"};
    Bytes b;
    put16(b, a.icon);
    for (const auto& s : a.button) put_str(b, s);
    put_str(b, a.text);
    for (const auto& v : a.variants) put_str(b, v);
    return b;
}

// Splits "tag rest": the tag, then the text after one blank or TAB.
std::pair<std::string, std::string> split_tag(const std::string& line) {
    size_t sp = line.find_first_of(" \t");
    if (sp == std::string::npos) return {line, ""};
    return {line.substr(0, sp), line.substr(sp + 1)};
}

void read_alerts(std::istream& in, std::map<Key, Bytes>& out) {
    Alert cur;
    auto flush = [&] {
        if (cur.id < 0) return;
        if (!out.emplace(Key{256, cur.id}, alert_bytes(cur)).second) throw Error{"alert given twice"};
        cur = Alert{};
    };
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        auto [tag, rest] = split_tag(line);
        if (tag == "alert") {
            flush();
            std::istringstream ss(rest);
            std::string id, icon, extra;
            ss >> id >> icon >> extra;
            if (!extra.empty()) throw Error{"alert line takes a number and an icon"};
            cur.id = number(id, 0, 65535);
            cur.icon = number(icon, 0, 3);
        } else if (cur.id < 0) {
            throw Error{"field before any alert"};
        } else if (tag == "b1" || tag == "b2" || tag == "b3") {
            cur.button[tag[1] - '1'] = unescape(rest);
        } else if (tag == "text") {
            cur.text = unescape(rest);
            cur.has_text = true;
        } else if (tag == "var") {
            cur.variants.push_back(unescape(rest));
        } else {
            throw Error{"unknown field " + tag};
        }
    }
    flush();
}

// ---- files named by a manifest ---------------------------------------------

std::string g_manifest_dir;   // the folder of the manifest being read

void read_manifest(std::istream& in, std::map<Key, Bytes>& out) {
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        std::istringstream ss(line);
        std::string type, id, file, extra;
        ss >> type >> id >> file >> extra;
        if (file.empty() || !extra.empty()) throw Error{"expected <type> <id> <file>"};
        Key key{number(type, 1, 65535), number(id, 0, 65535)};
        std::ifstream f(g_manifest_dir + file, std::ios::binary);
        if (!f) throw Error{"cannot open " + file};
        Bytes bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
        if (bytes.size() > 0xFFFFFFFFu) throw Error{file + " is too large"};
        if (!out.emplace(key, std::move(bytes)).second) throw Error{"resource given twice"};
    }
}

// ---- dialogs ---------------------------------------------------------------

const std::map<std::string, unsigned long>& style_names() {
    static const std::map<std::string, unsigned long> names = {
        {"WS_POPUP", 0x80000000}, {"WS_CHILD", 0x40000000}, {"WS_VISIBLE", 0x10000000},
        {"WS_DISABLED", 0x08000000}, {"WS_CAPTION", 0x00C00000}, {"WS_BORDER", 0x00800000},
        {"WS_VSCROLL", 0x00200000}, {"WS_HSCROLL", 0x00100000}, {"WS_SYSMENU", 0x00080000},
        {"WS_GROUP", 0x00020000}, {"WS_TABSTOP", 0x00010000}, {"DS_MODALFRAME", 0x80},
        {"DS_SETFONT", 0x40}, {"SS_LEFT", 0}, {"SS_CENTER", 1}, {"SS_RIGHT", 2}, {"SS_ICON", 3},
        {"SS_NOPREFIX", 0x80}, {"BS_PUSHBUTTON", 0}, {"BS_DEFPUSHBUTTON", 1}, {"BS_CHECKBOX", 2},
        {"BS_AUTOCHECKBOX", 3}, {"BS_RADIOBUTTON", 4}, {"BS_GROUPBOX", 7},
        {"BS_AUTORADIOBUTTON", 9}, {"BS_OWNERDRAW", 0xB}, {"ES_MULTILINE", 4},
        {"ES_AUTOVSCROLL", 0x40}, {"ES_AUTOHSCROLL", 0x80}, {"LBS_NOTIFY", 1}, {"LBS_SORT", 2},
        {"LBS_OWNERDRAWFIXED", 0x10}, {"LBS_HASSTRINGS", 0x40}, {"CBS_SIMPLE", 1},
        {"CBS_DROPDOWN", 2}, {"CBS_DROPDOWNLIST", 3}, {"SBS_VERT", 1},
        {"WS_EX_TOPMOST", 0x8}, {"WS_EX_TOOLWINDOW", 0x80}, {"WS_EX_WINDOWEDGE", 0x100},
    };
    return names;
}

unsigned long styles(std::istream& ss) {
    unsigned long v = 0;
    std::string w;
    while (ss >> w) {
        auto it = style_names().find(w);
        if (it != style_names().end()) v |= it->second;
        else v |= static_cast<unsigned long>(number(w, 0, 0x7FFFFFFF));
    }
    return v;
}

struct Item {
    unsigned long style = 0, exstyle = 0;
    long x = 0, y = 0, cx = 0, cy = 0, id = 0;
    std::string cls, text;
};

struct Dialog {
    long id = -1;
    unsigned long style = 0, exstyle = 0;
    long x = 0, y = 0, cx = 0, cy = 0, points = 0;
    std::string caption, cls, face;
    std::vector<Item> items;
};

Bytes dialog_bytes(const Dialog& d) {
    Bytes b;
    put32(b, d.style);
    put32(b, d.exstyle);
    put16(b, static_cast<long>(d.items.size()));
    put16(b, d.x);
    put16(b, d.y);
    put16(b, d.cx);
    put16(b, d.cy);
    put16(b, d.points);
    put_str(b, d.caption);
    put_str(b, d.cls);
    put_str(b, d.face);
    for (const Item& it : d.items) {
        put32(b, it.style);
        put32(b, it.exstyle);
        put16(b, it.x);
        put16(b, it.y);
        put16(b, it.cx);
        put16(b, it.cy);
        put16(b, it.id);
        put_str(b, it.cls);
        put_str(b, it.text);
    }
    return b;
}

void read_dialogs(std::istream& in, std::map<Key, Bytes>& out) {
    Dialog cur;
    auto flush = [&] {
        if (cur.id < 0) return;
        if (!out.emplace(Key{5, cur.id}, dialog_bytes(cur)).second) throw Error{"dialog given twice"};
        cur = Dialog{};
    };
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        auto [tag, rest] = split_tag(line);
        std::istringstream ss(rest);
        if (tag == "dialog") {
            flush();
            std::string id, x, y, cx, cy;
            ss >> id >> x >> y >> cx >> cy;
            cur.id = number(id, 0, 65535);
            cur.x = number(x, -32768, 32767);
            cur.y = number(y, -32768, 32767);
            cur.cx = number(cx, 0, 32767);
            cur.cy = number(cy, 0, 32767);
        } else if (cur.id < 0) {
            throw Error{"field before any dialog"};
        } else if (tag == "style") {
            cur.style = styles(ss);
        } else if (tag == "exstyle") {
            cur.exstyle = styles(ss);
        } else if (tag == "caption") {
            cur.caption = unescape(rest);
        } else if (tag == "class") {
            cur.cls = unescape(rest);
        } else if (tag == "font") {
            std::string pts;
            ss >> pts;
            cur.points = number(pts, 1, 72);
            std::string face;
            std::getline(ss >> std::ws, face);
            cur.face = unescape(face);
        } else if (tag == "item") {
            Item it;
            std::string id, x, y, cx, cy;
            ss >> id >> it.cls >> x >> y >> cx >> cy;
            it.id = number(id, 0, 65535);
            it.x = number(x, -32768, 32767);
            it.y = number(y, -32768, 32767);
            it.cx = number(cx, 0, 32767);
            it.cy = number(cy, 0, 32767);
            // Items are visible children unless their styles say hidden.
            it.style = 0x40000000 | 0x10000000 | styles(ss);
            cur.items.push_back(it);
        } else if (tag == "hidden") {
            if (cur.items.empty()) throw Error{"hidden before any item"};
            cur.items.back().style &= ~0x10000000ul;
        } else if (tag == "text") {
            if (cur.items.empty()) throw Error{"text before any item"};
            cur.items.back().text = unescape(rest);
        } else if (tag == "itemex") {
            if (cur.items.empty()) throw Error{"itemex before any item"};
            cur.items.back().exstyle = styles(ss);
        } else {
            throw Error{"unknown field " + tag};
        }
    }
    flush();
}

void emit(std::ostream& os, const std::map<Key, Bytes>& table) {
    os << "// Generated by resgen from resources/alerts.txt, dialogs.txt and binary.txt; do not edit.\n"
          "#include \"resources/res.h\"\n\n";
    int n = 0;
    for (const auto& [key, bytes] : table) {
        os << "static const unsigned char r" << n++ << "[] = {";
        for (size_t i = 0; i < bytes.size(); ++i) os << (i % 16 ? " " : "\n    ") << int(bytes[i]) << ",";
        os << "\n};\n";
    }
    os << "\nextern const RcResource rc_resource_table[];\nextern const size_t rc_resource_count;\n"
          "const RcResource rc_resource_table[] = {\n";
    n = 0;
    for (const auto& [key, bytes] : table)
        os << "    {" << key.first << ", " << key.second << ", " << bytes.size() << ", r" << n++ << "},\n";
    if (table.empty()) os << "    {0, 0, 0, nullptr},\n";
    os << "};\nconst size_t rc_resource_count = " << table.size() << ";\n";
}

bool read_file(const char* path, void (*reader)(std::istream&, std::map<Key, Bytes>&),
               std::map<Key, Bytes>& table) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::cerr << path << ": cannot open\n";
        return false;
    }
    // Count lines as they are read so that an error names its line.
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::istringstream whole(all);
    int n = 1;
    try {
        reader(whole, table);
    } catch (const Error& e) {
        // Find the failing line: the reader stopped just after it.
        std::streamoff pos = whole.tellg();
        if (pos < 0) pos = static_cast<std::streamoff>(all.size());
        for (std::streamoff i = 0; i < pos && i < static_cast<std::streamoff>(all.size()); ++i)
            if (all[static_cast<size_t>(i)] == '\n') ++n;
        --n;   // the position is past the failing line's end
        std::cerr << path << ":" << n << ": " << e.text << "\n";
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::cerr << "usage: resgen alerts.txt dialogs.txt [manifest.txt ...] out.cpp\n";
        return 2;
    }
    std::map<Key, Bytes> table;
    if (!read_file(argv[1], read_alerts, table) || !read_file(argv[2], read_dialogs, table)) return 1;
    for (int i = 3; i + 1 < argc; ++i) {
        std::string path = argv[i];
        size_t slash = path.find_last_of('/');
        g_manifest_dir = slash == std::string::npos ? "" : path.substr(0, slash + 1);
        if (!read_file(argv[i], read_manifest, table)) return 1;
    }
    std::ostringstream os;
    emit(os, table);
    std::ofstream out(argv[argc - 1], std::ios::binary);
    out << os.str();
    return out ? 0 : 1;
}
