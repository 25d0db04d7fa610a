// A TLS server on 127.0.0.1 with a certificate of its own making, which no client trusts:
// the stand-in for an intercepted connection. It is the openssl tool's test server, given
// a key and a self-signed certificate made for the run.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <string_view>

namespace kavrin_test {

class UntrustedTlsServer {
public:
    UntrustedTlsServer();
    ~UntrustedTlsServer();
    UntrustedTlsServer(const UntrustedTlsServer&) = delete;
    UntrustedTlsServer& operator=(const UntrustedTlsServer&) = delete;

    // Whether the server is up and accepting connections.
    bool ready() const { return ready_; }
    // "https://127.0.0.1:<port>" followed by `path`.
    std::string url(std::string_view path = "") const;

private:
    std::filesystem::path folder_;
    pid_t pid_ = -1;
    int port_ = 0;
    bool ready_ = false;
};

}  // namespace kavrin_test
