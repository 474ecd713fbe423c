// What a station may answer: its usual catalog, and hostile documents up to the
// same 2 MiB cap that put their bulk where a reader or builder could go wrong.
#pragma once

#include <httplib.h>

#include <string>
#include <thread>
#include <vector>

namespace ferrolink::bench {

inline constexpr std::size_t body_cap = 2'097'152;

/// The two documents a station serves: its model catalog and its route
/// capabilities.
struct StationDocuments {
    std::string catalog;
    std::string capabilities;
};

struct StationShape {
    const char* name;
    StationDocuments (*make)();
};

/// 5000 models with the members stations commonly send, some known to the
/// built-in table, spread to exactly the cap; verdicts for every model.
std::string usual_catalog();
StationDocuments usual_station();

/// Every hostile shape, each with the usual station's other document unless it
/// is hostile in both.
const std::vector<StationShape>& hostile_shapes();

/// Serves the two documents on 127.0.0.1 until destroyed.
class LocalStation {
  public:
    explicit LocalStation(StationDocuments documents);
    ~LocalStation();
    std::string url() const { return "http://127.0.0.1:" + std::to_string(m_port); }

  private:
    StationDocuments m_documents;
    httplib::Server m_server;
    int m_port = 0;
    std::thread m_thread;
};

}  // namespace ferrolink::bench
