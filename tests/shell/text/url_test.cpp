// URL tests, including the same-domain table of the non-trusting check.
#include <gtest/gtest.h>

#include <string>

#include "shell/url.h"

namespace {

// Checks how URLs are taken apart and when two of them count as the same domain. The small helpers
// give each getter a local buffer and return a string, so that an expectation fits on one line.
// The first test fixes the rules for scheme, host and host form, and the table test builds on
// them, since a URL without host form has no domain to compare.
std::string scheme(const char* u) {
    char b[32];
    url_get_scheme(u, b, sizeof b);
    return b;
}
std::string host(const char* u) {
    char b[64];
    url_get_host(u, b, sizeof b);
    return b;
}
std::string domain(const char* u) {
    char b[64];
    url_get_domain(u, b, sizeof b);
    return b;
}

TEST(Url, SchemeHostAndForm) {
    EXPECT_EQ(scheme("http://a.com/x"), "http");
    EXPECT_EQ(scheme("no colon here"), "");
    // A slash or question mark ahead of the colon means that the colon belongs to a path or query,
    // so there is no scheme.
    EXPECT_EQ(scheme("/path:x"), "");
    EXPECT_EQ(scheme("a?b:c"), "");
    EXPECT_EQ(scheme("ht\ttp\x80://x"), "http");   // skipped bytes
    EXPECT_EQ(url_has_scheme("HTTPS://x", "https"), 1);
    EXPECT_EQ(url_has_scheme("ftp://x", "http"), 0);
    EXPECT_EQ(url_is_file("FILE:///c:/x"), 1);
    EXPECT_EQ(url_is_file("fil:x"), 0);
    // The port stays part of the host, and of the domain further down; only url_same_domain
    // disregards it.
    EXPECT_EQ(host("http://www.a.com:80/x?y"), "www.a.com:80");
    EXPECT_EQ(host("http://h\\x"), "h");
    EXPECT_EQ(host("www.a.com/x"), "www.a.com");
    struct Form {
        const char* url;
        int want;
    } forms[] = {
        {"http://a.com", 1},   {"http://a.com/x", 1}, {"file:c:\\x", 1},  {"javascript:go()", 1},
        {"http://a.com?x", 0}, {"http://a.com#x", 0}, {"http:a.com", 0},  {"a.com/x", 0},
        {"mailto:me@a.com", 0},
    };
    for (const Form& f : forms) EXPECT_EQ(url_has_host_form(f.url), f.want) << f.url;
    EXPECT_EQ(domain("http://www.example.com:8080/x"), "example.com:8080");
    EXPECT_EQ(domain("http://localhost/x"), "localhost");
    // The host getter accepts a URL without a scheme, but the domain getter wants the host form
    // and gives an empty string.
    EXPECT_EQ(domain("a.com/x"), "");
}

// Names are compared by public suffix plus one label: x.shop.co.uk and y.shop.co.uk both come down
// to shop.co.uk, while a.co.uk and b.co.uk stay apart. Scheme, port, letter case and a trailing
// dot do not count. Numeric addresses must be equal as a whole, and two empty hosts do not match.
TEST(Url, SameDomainTable) {
    struct Case {
        const char* a;
        const char* b;
        int same;
    } cases[] = {
        {"http://www.example.com/a", "http://media.example.com:8080/b", 1},
        {"http://www.example.com/", "http://www.example.org/", 0},
        {"http://WWW.Example.COM/", "https://example.com./x", 1},
        {"http://a.co.uk/", "http://b.co.uk/", 0},          // co.uk is a public suffix
        {"http://x.shop.co.uk/", "http://y.shop.co.uk/", 1},
        {"http://shop.co.uk/", "http://x.shop.co.uk/", 1},
        {"http://co.uk/", "http://co.uk/z", 1},              // a suffix matches only itself
        {"http://co.uk/", "http://a.co.uk/", 0},
        {"http://a.github.io/", "http://b.github.io/", 0},   // private suffixes too
        {"http://10.0.0.1/", "http://10.0.0.1:81/", 1},
        {"http://10.0.0.1/", "http://20.0.0.1/", 0},         // not by their last two labels
        {"http://1.2.3.4/", "http://9.9.3.4/", 0},
        {"http://[::1]:80/", "http://[0:0::1]/", 1},
        {"http://[::1]/", "http://[::2]/", 0},
        {"http://evil.com:x@good.com/", "http://good.com/", 1},   // the host is after '@'
        {"http://evil.com:x@good.com/", "http://evil.com/", 0},
        {"relative/path", "other/path", 0},
        {"example.com/a", "example.com/b", 0},               // no host form, no domain
        {"http://example.com?q", "http://example.com/", 0},
        {"http:///x", "http:///y", 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(url_same_domain(c.a, c.b), c.same) << c.a << " " << c.b;
        // The answer may not depend on the order of the arguments, so each row is also run
        // swapped.
        EXPECT_EQ(url_same_domain(c.b, c.a), c.same) << c.b << " " << c.a;
    }
}

}  // namespace
