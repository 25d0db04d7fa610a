// libcurl, loaded at the first transfer or address parse rather than with the program: it
// brings some thirty libraries (TLS, Kerberos, LDAP, SSH) the start does not need.
#pragma once

#include <curl/curl.h>

#include "core/error.h"

namespace kavrin_core::http {

// The functions of libcurl the program calls, without their "curl_" prefix.
#define KAVRIN_CURL_FUNCTIONS(X)                                                                           \
    X(global_init) X(easy_init) X(easy_cleanup) X(easy_setopt) X(easy_getinfo) X(easy_perform)             \
    X(easy_strerror) X(slist_append) X(slist_free_all) X(multi_init) X(multi_cleanup) X(multi_add_handle)  \
    X(multi_remove_handle) X(multi_perform) X(multi_poll) X(multi_info_read) X(multi_strerror) X(url)      \
    X(url_cleanup) X(url_set) X(url_get) X(url_strerror) X(free)

struct CurlLibrary {
#define KAVRIN_CURL_MEMBER(name) decltype(&::curl_##name) name = nullptr;
    KAVRIN_CURL_FUNCTIONS(KAVRIN_CURL_MEMBER)
#undef KAVRIN_CURL_MEMBER
};

// Loads libcurl once (the first call; later calls return the same). A Network error when
// the library or one of its functions is missing.
Result<const CurlLibrary*> load_curl();

// The loaded library; only after `load_curl` succeeded.
const CurlLibrary& libcurl();

}  // namespace kavrin_core::http
