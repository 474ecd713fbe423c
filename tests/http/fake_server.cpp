/*
 * Runs httplib servers on threads of their own, over plain HTTP or over HTTPS with a certificate
 * made in memory. Routes come first; start() then binds a free port, spawns the accept thread and
 * returns once it is running, and only from then on does url() carry the real port. The destructor
 * opens the gate before it stops the server and joins the thread, so that the join does not wait
 * for a handler still held there.
 */
#include "fake_server.h"

#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include <stdexcept>

namespace ferrolink::testing {

namespace {

void add_extension(X509* certificate, int nid, const char* value) {
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    // Issuer and subject are the same certificate, as the extension belongs to a self-signed one.
    X509V3_set_ctx(&context, certificate, certificate, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
    if (extension == nullptr) throw std::runtime_error("cannot make a certificate extension");
    X509_add_ext(certificate, extension, -1);
    // X509_add_ext stores a copy, so this one is still ours to free.
    X509_EXTENSION_free(extension);
}

}  // namespace

SelfSignedCertificate::SelfSignedCertificate() : certificate(X509_new()), key(EVP_EC_gen("P-256")) {
    if (certificate == nullptr || key == nullptr) throw std::runtime_error("cannot make a key");
    // The version field counts from zero: 2 means X.509 v3, the version that may carry extensions.
    X509_set_version(certificate, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(certificate), 1);
    // Valid from a minute ago to an hour ahead, so a small clock difference does not make it "not
    // yet valid".
    X509_gmtime_adj(X509_getm_notBefore(certificate), -60);
    X509_gmtime_adj(X509_getm_notAfter(certificate), 3600);
    X509_set_pubkey(certificate, key);
    X509_NAME* name = X509_get_subject_name(certificate);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>("localhost"), -1, -1, 0);
    X509_set_issuer_name(certificate, name);
    add_extension(certificate, NID_basic_constraints, "critical,CA:TRUE");
    add_extension(certificate, NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost");
    // Signing comes last because the signature covers every field set above.
    if (X509_sign(certificate, key, EVP_sha256()) == 0) throw std::runtime_error("cannot sign");
}

SelfSignedCertificate::~SelfSignedCertificate() {
    X509_free(certificate);
    EVP_PKEY_free(key);
}

std::string SelfSignedCertificate::pem() const {
    BIO* memory = BIO_new(BIO_s_mem());
    PEM_write_bio_X509(memory, certificate);
    char* data = nullptr;
    const long length = BIO_get_mem_data(memory, &data);
    // The bytes belong to the BIO, so they are copied before it is freed.
    std::string text(data, static_cast<std::size_t>(length));
    BIO_free(memory);
    return text;
}

void Gate::wait() {
    std::unique_lock lock(m_mutex);
    // The predicate lets a late caller through an open gate at once and ignores spurious wake-ups.
    m_opened.wait(lock, [this] { return m_open; });
}

void Gate::open() {
    {
        std::lock_guard lock(m_mutex);
        m_open = true;
    }
    m_opened.notify_all();
}

FakeServer::FakeServer(std::string host)
    : m_scheme("http"), m_host(std::move(host)), m_server(std::make_unique<httplib::Server>()) {}

FakeServer::FakeServer(const SelfSignedCertificate& certificate)
    : m_scheme("https"),
      m_host("127.0.0.1"),
      m_server(std::make_unique<httplib::SSLServer>(certificate.certificate, certificate.key)) {}

void FakeServer::start() {
    m_port = m_server->bind_to_any_port(m_host);
    if (m_port <= 0) throw std::runtime_error("cannot bind a test server");
    m_thread = std::thread([this] { m_server->listen_after_bind(); });
    // stop() is ignored until the accept loop runs, so the destructor needs it running.
    while (!m_server->is_running()) std::this_thread::yield();
}

FakeServer::~FakeServer() {
    m_gate.open();
    m_server->stop();
    if (m_thread.joinable()) m_thread.join();
}

std::string FakeServer::url() const {
    return m_scheme + "://" + m_host + ":" + std::to_string(m_port);
}

}  // namespace ferrolink::testing
