#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <expected>
#include <memory>
#include <string>
#include <string_view>

namespace ferrolink::http {

/// Why a request gave no usable answer. The caller words the message, because
/// only it knows what was being fetched.
enum class Failure {
    /// The client could not be set up.
    SetupFailed,
    /// The time limit ran out before the answer's status arrived.
    TimedOut,
    /// No answer: name resolution, connection, TLS, or a refused address.
    Unreachable,
    /// The station answered, but with more header bytes than the cap, or with one header line
    /// longer than libcurl holds.
    HeadersTooLarge,
    /// A successful answer's body would exceed the size cap.
    BodyTooLarge,
    /// A successful answer's body broke off, or the time limit ran out while it was read.
    BodyUnreadable,
    /// The caller's cancel flag was raised before the request ended.
    Cancelled,
};

struct Response {
    long status = 0;
    /// Read only for a 2xx status; any other answer ends at its headers.
    std::string body;
};

/// The public root certificates (PEM) built into the program.
std::string_view builtin_roots();

struct Options {
    /// Covers the whole request, from connecting to the end of the body.
    std::chrono::milliseconds time_limit{15'000};
    std::size_t max_body_bytes = 2 * 1024 * 1024;
    /// All header lines of one answer together, the status line included: the size libcurl
    /// itself allows a single line.
    std::size_t max_header_bytes = 100 * 1024;
    /// PEM roots that server certificates are checked against; the system's
    /// own store is never consulted.
    std::string_view trusted_roots = builtin_roots();
    /// When given, raising it from any thread abandons the request in flight and
    /// every later one; it must outlive the client.
    const std::atomic<bool>* cancelled = nullptr;
};

/// A GET-only client for JSON endpoints: no redirects, no user agent, exactly
/// the Accept and Authorization headers, and the proxy variables of the
/// environment as libcurl reads them, except for a host on this machine, which
/// is always reached directly. Plain http reaches only the local hosts
/// localhost, 127.0.0.1 and [::1]. One client serves requests one at a time.
class Client {
  public:
    static std::expected<Client, Failure> create(Options options);

    /// GET `url` with "Authorization: Bearer <token>"; the token appears in no
    /// diagnostic output.
    std::expected<Response, Failure> get(const std::string& url, std::string_view bearer_token);

    Client(Client&&) noexcept;
    Client& operator=(Client&&) noexcept;
    ~Client();

  private:
    struct Handle;
    explicit Client(std::unique_ptr<Handle> handle);

    std::unique_ptr<Handle> m_handle;
};

}  // namespace ferrolink::http
