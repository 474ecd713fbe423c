// Servers on 127.0.0.1 that tests start to play a relay station.
#pragma once

#include <httplib.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace ferrolink::testing {

/// A certificate made for this run only, signed by itself, for 127.0.0.1 and localhost.
struct SelfSignedCertificate {
    SelfSignedCertificate();
    ~SelfSignedCertificate();
    SelfSignedCertificate(const SelfSignedCertificate&) = delete;
    SelfSignedCertificate& operator=(const SelfSignedCertificate&) = delete;

    std::string pem() const;

    X509* certificate;
    EVP_PKEY* key;
};

/// Holds a handler until the test lets it go, so that a stalled server needs no sleep.
class Gate {
  public:
    void wait();
    void open();

  private:
    std::mutex m_mutex;
    std::condition_variable m_opened;
    bool m_open = false;
};

/// An httplib server listening on `host` at a free port, served on its own thread.
/// Routes are added through `server()` before `start()`.
class FakeServer {
  public:
    explicit FakeServer(std::string host = "127.0.0.1");
    /// Serves HTTPS with `certificate`.
    explicit FakeServer(const SelfSignedCertificate& certificate);
    ~FakeServer();

    httplib::Server& server() { return *m_server; }
    /// Stalled handlers wait on this gate; it opens before the server stops.
    Gate& gate() { return m_gate; }
    void start();
    /// "http://127.0.0.1:<port>" (or https).
    std::string url() const;

  private:
    std::string m_scheme;
    std::string m_host;
    std::unique_ptr<httplib::Server> m_server;
    Gate m_gate;
    int m_port = 0;
    std::thread m_thread;
};

}  // namespace ferrolink::testing
