// irregen: turns the stemmer's list of irregular English forms
// (irregular.txt, "base: form, form" a line) into the two binary resources
// the stemmer reads, and a manifest naming them for resgen:
//   100: {u16 base index, 16-byte NUL-padded form} a form, sorted by bytes
//        (a form listed for two bases keeps the lower base first);
//   101: 16-byte NUL-padded bases, sorted by bytes.
#include <algorithm>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr size_t kWordBytes = 16;

std::string trim(const std::string& s) {
    const size_t a = s.find_first_not_of(" \t\r");
    if (a == std::string::npos) return "";
    return s.substr(a, s.find_last_not_of(" \t\r") - a + 1);
}

void put_word(std::ostream& out, const std::string& w) {
    std::string padded = w;
    padded.resize(kWordBytes, '\0');
    out.write(padded.data(), kWordBytes);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: irregen irregular.txt outdir\n";
        return 2;
    }
    std::ifstream in(argv[1]);
    if (!in) return 1;
    std::vector<std::pair<std::string, std::vector<std::string>>> list;
    std::string line;
    while (std::getline(in, line)) {
        line = trim(line);
        if (line.empty() || line[0] == '#') continue;
        const size_t colon = line.find(':');
        if (colon == std::string::npos) return std::cerr << "irregen: no ':' in " << line << "\n", 1;
        std::vector<std::string> forms;
        std::istringstream ss(line.substr(colon + 1));
        for (std::string f; std::getline(ss, f, ',');)
            if (!trim(f).empty()) forms.push_back(trim(f));
        list.emplace_back(trim(line.substr(0, colon)), forms);
    }
    std::vector<std::string> bases;
    for (const auto& e : list) bases.push_back(e.first);
    std::sort(bases.begin(), bases.end());
    std::vector<std::pair<std::string, size_t>> forms;
    for (const auto& e : list) {
        const size_t index = static_cast<size_t>(std::lower_bound(bases.begin(), bases.end(), e.first) - bases.begin());
        for (const std::string& f : e.second) forms.emplace_back(f, index);
    }
    std::sort(forms.begin(), forms.end());
    for (const auto& f : forms)
        if (f.first.size() >= kWordBytes) return std::cerr << "irregen: too long: " << f.first << "\n", 1;
    const std::string dir = argv[2];
    std::ofstream f100(dir + "/irregular100.bin", std::ios::binary), f101(dir + "/irregular101.bin", std::ios::binary);
    for (const auto& f : forms) {
        const char index[2] = {static_cast<char>(f.second & 0xFF), static_cast<char>(f.second >> 8)};
        f100.write(index, 2);
        put_word(f100, f.first);
    }
    for (const std::string& b : bases) put_word(f101, b);
    std::ofstream manifest(dir + "/irregular_res.txt");
    manifest << "10 100 irregular100.bin\n10 101 irregular101.bin\n";
    return f100 && f101 && manifest ? 0 : 1;
}
