#include "http/http.h"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <netinet/in.h>

#include <algorithm>
#include <array>
#include <cstdlib>

#include "common/ascii.h"

namespace ferrolink::http {

namespace {

// libcurl's global set-up is not safe to race with the first easy handle.
bool global_init_once() {
    static const bool ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    return ready;
}

bool is_local_host(std::string_view host) {
    constexpr std::array<std::string_view, 3> local = {"localhost", "127.0.0.1", "[::1]"};
    return std::ranges::any_of(local,
                               [&](auto name) { return equals_ignoring_ascii_case(host, name); });
}

struct UrlDeleter {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
using UrlHandle = std::unique_ptr<CURLU, UrlDeleter>;

std::string url_part(CURLU* url, CURLUPart part) {
    char* text = nullptr;
    if (curl_url_get(url, part, &text, 0) != CURLUE_OK) return {};
    std::string copy(text);
    curl_free(text);
    return copy;
}

// The address as libcurl itself will use it, so that the check below and the
// connection cannot read it differently. Plain http is for a station on this
// machine only.
UrlHandle admitted_url(const std::string& text) {
    UrlHandle url(curl_url());
    if (!url || curl_url_set(url.get(), CURLUPART_URL, text.c_str(), 0) != CURLUE_OK)
        return nullptr;
    const std::string scheme = url_part(url.get(), CURLUPART_SCHEME);
    if (scheme == "https") return url;
    if (scheme == "http" && is_local_host(url_part(url.get(), CURLUPART_HOST))) return url;
    return nullptr;
}

// Whether the host names this machine: "localhost" and its subdomains (libcurl
// resolves them to the loopback address itself), 127.0.0.0/8, ::1 and the IPv4
// loopback written as an IPv6 address. libcurl has already normalised numeric
// hosts, so "127.1" arrives here as "127.0.0.1".
bool is_loopback_host(std::string_view host) {
    if (host.ends_with('.')) host.remove_suffix(1);
    if (equals_ignoring_ascii_case(host, "localhost")) return true;
    constexpr std::string_view subdomain = ".localhost";
    if (host.size() > subdomain.size() &&
        equals_ignoring_ascii_case(host.substr(host.size() - subdomain.size()), subdomain)) {
        return true;
    }
    const std::string bare(
        host.starts_with('[') && host.ends_with(']') ? host.substr(1, host.size() - 2) : host);
    in_addr v4{};
    if (::inet_pton(AF_INET, bare.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
    in6_addr v6{};
    if (::inet_pton(AF_INET6, bare.c_str(), &v6) != 1) return false;
    if (IN6_IS_ADDR_LOOPBACK(&v6)) return true;
    return IN6_IS_ADDR_V4MAPPED(&v6) && v6.s6_addr[12] == 127;
}

// A station on this machine is reached directly: a proxy would otherwise receive
// the request, key included, in the clear (plain http), or could answer in the
// station's place. Other hosts keep the proxy variables of the environment, which
// libcurl reads itself; for https a proxy then only sees the CONNECT.
const char* no_proxy_for(CURLU* url) {
    return is_loopback_host(url_part(url, CURLUPART_HOST)) ? "*" : nullptr;
}

struct HeaderListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using HeaderList = std::unique_ptr<curl_slist, HeaderListDeleter>;

HeaderList request_headers(std::string_view bearer_token) {
    HeaderList list(curl_slist_append(nullptr, "Accept: application/json"));
    if (!list) return nullptr;
    const std::string authorization = "Authorization: Bearer " + std::string(bearer_token);
    curl_slist* extended = curl_slist_append(list.get(), authorization.c_str());
    if (extended == nullptr) return nullptr;
    list.release();
    return HeaderList(extended);
}

// What one transfer learnt while libcurl ran it.
struct Transfer {
    Transfer(CURL* handle, const Options& options)
        : curl(handle),
          max_header_bytes(options.max_header_bytes),
          max_body_bytes(options.max_body_bytes) {}

    CURL* curl;
    std::size_t max_header_bytes;
    std::size_t max_body_bytes;
    std::size_t header_bytes = 0;
    long status = 0;
    bool stopped_at_headers = false;
    bool headers_too_large = false;
    bool too_large = false;
    std::string body;

    bool status_known() const { return status >= 200; }
};

bool is_success(long status) {
    return status >= 200 && status <= 299;
}

// An answer that is not a success is not read past its headers: nobody needs its
// body, and a slow one must not hold the caller.
std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
    auto& transfer = *static_cast<Transfer*>(user);
    const std::string_view line(data, size * count);
    transfer.header_bytes += line.size();
    if (transfer.header_bytes > transfer.max_header_bytes) {
        transfer.headers_too_large = true;
        return 0;
    }
    if (line != "\r\n" && line != "\n") return line.size();
    long status = 0;
    curl_easy_getinfo(transfer.curl, CURLINFO_RESPONSE_CODE, &status);
    if (status < 200) return line.size();  // an interim 1xx answer; the real one follows
    transfer.status = status;
    if (!is_success(status)) {
        transfer.stopped_at_headers = true;
        return 0;
    }
    curl_off_t announced = -1;
    curl_easy_getinfo(transfer.curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
    if (announced > 0) {
        transfer.body.reserve(std::min<std::size_t>(announced, transfer.max_body_bytes));
    }
    return line.size();
}

// The cap is checked before a chunk is added, so the buffer never exceeds it.
std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
    auto& transfer = *static_cast<Transfer*>(user);
    const std::size_t chunk = size * count;
    if (transfer.body.size() + chunk > transfer.max_body_bytes) {
        transfer.too_large = true;
        return 0;
    }
    transfer.body.append(data, chunk);
    return chunk;
}

// libcurl refuses a header line longer than it can hold with its out-of-memory code, after
// the status line has come: the station was reached and answered too much.
bool header_line_refused(CURLcode code, const Transfer& transfer) {
    long status = 0;
    curl_easy_getinfo(transfer.curl, CURLINFO_RESPONSE_CODE, &status);
    return code == CURLE_OUT_OF_MEMORY && status > 0 && !transfer.status_known();
}

// libcurl calls this while it waits as well as while data flows, about once a
// second at the least, so a raised flag ends even a request nobody answers.
int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return static_cast<const std::atomic<bool>*>(user)->load() ? 1 : 0;
}

std::expected<Response, Failure> outcome(CURLcode code, Transfer& transfer) {
    if (code == CURLE_OK || transfer.stopped_at_headers) {
        return Response{.status = transfer.status, .body = std::move(transfer.body)};
    }
    if (code == CURLE_ABORTED_BY_CALLBACK) return std::unexpected(Failure::Cancelled);
    if (transfer.headers_too_large || header_line_refused(code, transfer)) {
        return std::unexpected(Failure::HeadersTooLarge);
    }
    if (transfer.too_large) return std::unexpected(Failure::BodyTooLarge);
    if (transfer.status_known()) return std::unexpected(Failure::BodyUnreadable);
    if (code == CURLE_OPERATION_TIMEDOUT) return std::unexpected(Failure::TimedOut);
    return std::unexpected(Failure::Unreachable);
}

}  // namespace

struct Client::Handle {
    struct Deleter {
        void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
    };
    std::unique_ptr<CURL, Deleter> curl;
    Options options;
};

namespace {

bool configure(CURL* curl, const Options& options) {
    curl_blob roots{.data = const_cast<char*>(options.trusted_roots.data()),
                    .len = options.trusted_roots.size(),
                    .flags = CURL_BLOB_COPY};
    // The built-in roots only: the compiled-in bundle file and directory are cleared.
    const std::array<CURLcode, 14> results = {
        curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L),
        curl_easy_setopt(curl, CURLOPT_VERBOSE, 0L),
        curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L),
        curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https"),
        curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(options.time_limit.count())),
        curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L),
        curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L),
        curl_easy_setopt(curl, CURLOPT_CAINFO, nullptr),
        curl_easy_setopt(curl, CURLOPT_CAPATH, nullptr),
        curl_easy_setopt(curl, CURLOPT_CAINFO_BLOB, &roots),
        curl_easy_setopt(curl, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L),
        curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L),
        curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, on_header),
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, on_body),
    };
    const auto ok = [](CURLcode code) { return code == CURLE_OK; };
    if (!std::ranges::all_of(results, ok)) return false;
    if (options.cancelled == nullptr) return true;
    const std::array<CURLcode, 3> cancelling = {
        curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L),
        curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, on_progress),
        curl_easy_setopt(curl, CURLOPT_XFERINFODATA,
                         const_cast<std::atomic<bool>*>(options.cancelled)),
    };
    return std::ranges::all_of(cancelling, ok);
}

}  // namespace

Client::Client(std::unique_ptr<Handle> handle) : m_handle(std::move(handle)) {}
Client::Client(Client&&) noexcept = default;
Client& Client::operator=(Client&&) noexcept = default;
Client::~Client() = default;

std::expected<Client, Failure> Client::create(Options options) {
    if (!global_init_once()) return std::unexpected(Failure::SetupFailed);
    auto handle =
        std::make_unique<Handle>(Handle{.curl = {curl_easy_init(), {}}, .options = options});
    if (!handle->curl || !configure(handle->curl.get(), options)) {
        return std::unexpected(Failure::SetupFailed);
    }
    return Client(std::move(handle));
}

std::expected<Response, Failure> Client::get(const std::string& url,
                                             std::string_view bearer_token) {
    CURL* curl = m_handle->curl.get();
    const std::atomic<bool>* cancelled = m_handle->options.cancelled;
    if (cancelled != nullptr && cancelled->load()) return std::unexpected(Failure::Cancelled);
    UrlHandle target = admitted_url(url);
    if (!target) return std::unexpected(Failure::Unreachable);
    HeaderList headers = request_headers(bearer_token);
    if (!headers) return std::unexpected(Failure::SetupFailed);
    Transfer transfer(curl, m_handle->options);
    curl_easy_setopt(curl, CURLOPT_CURLU, target.get());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(curl, CURLOPT_NOPROXY, no_proxy_for(target.get()));
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
    const CURLcode code = curl_easy_perform(curl);
    // Nothing of this request may outlive it inside the handle.
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, nullptr);
    curl_easy_setopt(curl, CURLOPT_CURLU, nullptr);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, nullptr);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, nullptr);
    return outcome(code, transfer);
}

}  // namespace ferrolink::http
