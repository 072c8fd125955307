// Small tests on URLs, used by the non-trusting rules.  Control characters,
// DEL and bytes of 128 and above are skipped while a URL is read.
#pragma once

void url_get_scheme(const char* url, char* buffer, int size);
int url_has_scheme(const char* url, const char* name);
int url_is_file(const char* url);
void url_get_host(const char* url, char* buffer, int size);
int url_has_host_form(const char* url);
void url_get_domain(const char* url, char* buffer, int size);

// 1 when both URLs name hosts of one registrable domain (the domain just
// below a public suffix, as the Public Suffix List gives it: a.example.co.uk
// and b.example.co.uk, but not a.co.uk and b.co.uk).  Ports, user names and
// case are ignored.  IP addresses match only the same address; a host that
// is itself a public suffix matches only itself; an empty host, or a URL
// without the host form, matches nothing.
int url_same_domain(const char* a, const char* b);
