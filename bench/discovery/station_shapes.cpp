/*
 * Builds the JSON bodies a local station answers with, and serves them over HTTP. The usual
 * catalog is made as Json and padded to the cap. The other bodies are pasted together as text: an
 * opening, then members from fill_to until the next would pass the limit, then a closing whose
 * bytes were held back, so each stays within body_cap. hostile_shapes lists functions, so no
 * document exists until a caller runs one; a LocalStation then owns the result while its thread
 * answers requests.
 */
#include "station_shapes.h"

#include <functional>
#include <limits>

#include "common/json.h"

namespace ferrolink::bench {

namespace {

// Sizes both usual documents. discovery_bench fails unless it finds exactly 5000 models, so the
// two change together.
constexpr int usual_models = 5000;
// Leaves two objects open, the document and its models map, so whatever is built on it has to
// close both.
constexpr const char* capability_header =
    R"({"object":"quorvale.connect_capabilities","schema_version":1,"models":{)";
// Every hostile catalog starts with a model an import can take: its context size
// is known, so a Codex import runs to its end rather than refusing early.
constexpr const char* first_model = R"({"id":"m","context_window":128000})";

// Appends `member(i)` for i = 0, 1, ... while the text stays within `limit` bytes,
// at most `count` times.
void fill_to(std::string& text, std::size_t limit, const std::function<std::string(int)>& member,
             int count = std::numeric_limits<int>::max()) {
    for (int i = 0; i < count; ++i) {
        const std::string next = member(i);
        // A member is measured whole, its own comma included, and the first that does not fit ends
        // the filling even if a shorter one could follow. The text is therefore never cut inside a
        // member.
        if (text.size() + next.size() > limit) return;
        text += next;
    }
}

std::string numbered(const char* prefix, int i) {
    return prefix + std::to_string(i);
}

// As many members "k<i>":0 as fit between `head` and `tail`.
std::string widened(std::string head, const std::string& tail) {
    // Each member brings a leading comma, so the head must end inside an object that already has a
    // member. With the tail "}]}" the filling stops at 2097149 bytes, and the closed document
    // still fits the cap.
    fill_to(head, body_cap - tail.size(), [](int i) { return ",\"" + numbered("k", i) + "\":0"; });
    return head + tail;
}

// A catalog of `first_model` and then as many `element(i)` as fit.
std::string catalog_of(const std::function<std::string(int)>& element,
                       int count = std::numeric_limits<int>::max()) {
    std::string text = std::string(R"({"data":[)") + first_model;
    // The 2 bytes held back are for the closing "]}". The comma can stand before every element
    // because first_model is already in the array.
    fill_to(
        text, body_cap - 2, [&](int i) { return "," + element(i); }, count);
    return text + "]}";
}

// A capability document whose models map holds as many `entry(i)` as fit.
std::string capabilities_of(const std::function<std::string(int)>& entry,
                            int count = std::numeric_limits<int>::max()) {
    std::string text = capability_header;
    // Here the map starts empty, so entry 0 goes without a comma.
    fill_to(
        text, body_cap - 2, [&](int i) { return (i ? "," : "") + entry(i); }, count);
    return text + "}}";
}

std::string usual_capabilities() {
    // An entry takes about 131 bytes, so 5000 of them come to some 650 kB: the count ends this
    // document, not the cap.
    return capabilities_of(
        [](int i) {
            return "\"" + numbered("relay-model-", i) +
                   R"(":{"messages":{"status":"supported","reason":"ok"},)"
                   R"("claude_tool_search":{"status":"unknown","reason":"untested"}})";
        },
        usual_models);
}

// Distinct identifiers of exactly 200 bytes, the longest a model may have.
std::string long_id(int i) {
    const std::string number = std::to_string(i);
    // The padding shrinks as the number grows: 42 gives 198 times "x" and then "42". As "x" is no
    // digit, two numbers never give the same id.
    return std::string(200 - number.size(), 'x') + number;
}

std::string nested_arrays() {
    // The 3 are the containers around the arrays in deep_arrays: document, data array and model,
    // or document, models map and entry. Together they nest exactly max_json_depth deep.
    const std::size_t depth = max_json_depth - 3;
    return std::string(depth, '[') + std::string(depth, ']');
}

StationDocuments with_usual_capabilities(std::string catalog) {
    return {std::move(catalog), usual_capabilities()};
}
StationDocuments with_usual_catalog(std::string capabilities) {
    return {usual_catalog(), std::move(capabilities)};
}

// Where a wide object stands.
StationDocuments wide_catalog() {
    // The head has already closed the data array, so the extra members widen the document itself;
    // in wide_model below they fall inside the single model.
    return with_usual_capabilities(widened(std::string(R"({"data":[)") + first_model + "]", "}"));
}
StationDocuments wide_model() {
    return with_usual_capabilities(widened(R"({"data":[{"id":"m","context_window":128000)", "}]}"));
}
StationDocuments wide_capability_document() {
    // The second closing brace ends the models map, which puts the added members beside it rather
    // than in it.
    return with_usual_catalog(
        widened(std::string(capability_header) + R"("relay-model-0":{}})", "}"));
}
StationDocuments wide_capability_models() {
    return with_usual_catalog(
        capabilities_of([](int i) { return "\"" + numbered("k", i) + "\":{}"; }));
}
StationDocuments wide_capability_entry() {
    // The head stops inside the "messages" object, so that is what grows. The four braces close
    // it, the entry, the models map and the document.
    return with_usual_catalog(widened(
        std::string(capability_header) + R"("relay-model-0":{"messages":{"status":"supported")",
        "}}}}"));
}

// 5000 models are read at most; a valid catalog may still hold more, of 30 members each.
StationDocuments thirty_members_each() {
    return with_usual_capabilities(catalog_of([](int i) {
        std::string model =
            "{\"id\":\"" + numbered("relay-model-", i) + "\",\"context_window\":128000";
        // The 28 members f2 to f29 join the id and the context size to make 30.
        for (int k = 2; k < 30; ++k)
            model += ",\"f" + std::to_string(k) + "\":" + std::to_string(i + k);
        return model + "}";
    }));
}

// Ids far past the 200 bytes a model may have: in the catalog they are skipped,
// in the capability document they are keys.
StationDocuments overlong_ids() {
    // Ten such ids fit in each document. They share their first 200000 bytes, so telling two apart
    // means reading to the last one.
    const std::string overlong(200'000, 'x');
    return {catalog_of([&](int i) { return "{\"id\":\"" + overlong + std::to_string(i) + "\"}"; }),
            capabilities_of([&](int i) { return "\"" + overlong + std::to_string(i) + "\":{}"; })};
}

StationDocuments one_id_repeated() {
    // In the capability document this repeats one key within a single object, which JSON's grammar
    // allows.
    return {catalog_of([](int) { return std::string(R"({"id":"gpt-5.4"})"); }),
            capabilities_of([](int) { return std::string(R"("gpt-5.4":{})"); })};
}

StationDocuments distinct_long_ids() {
    // Both documents number their ids from 0 through long_id, so the capability keys match catalog
    // ids. More than 8000 fit in each.
    return {catalog_of(
                [](int i) { return "{\"id\":\"" + long_id(i) + "\",\"context_window\":128000}"; }),
            capabilities_of([](int i) {
                return "\"" + long_id(i) + R"(":{"messages":{"status":"supported","reason":"ok"}})";
            })};
}

StationDocuments deep_arrays() {
    const std::string nested = nested_arrays();
    return {catalog_of([&](int i) {
                return "{\"id\":\"" + numbered("deep-", i) +
                       "\",\"context_window\":128000,\"x\":" + nested + "}";
            }),
            capabilities_of(
                [&](int i) { return "\"" + numbered("deep-", i) + "\":{\"x\":" + nested + "}"; })};
}

// Ten models whose descriptions fill the body, with an escape every 64 bytes.
StationDocuments long_strings() {
    std::string description;
    // A piece is 70 bytes, as the escape stays six characters in the body. The loop ends at 2995
    // pieces, 209650 bytes, and ten such descriptions leave 652 bytes for everything around them,
    // which needs 615. A longer member name or id could push the tenth model out.
    while (description.size() + 70 < (body_cap - 400) / 10)
        description += std::string(64, 'd') + "\\u00e9";
    return with_usual_capabilities(catalog_of(
        [&](int i) {
            return "{\"id\":\"" + numbered("long-", i) +
                   "\",\"context_window\":128000,\"description\":\"" + description + "\"}";
        },
        10));
}

// The most values a body can hold: empty arrays, or empty strings.
StationDocuments tiny_containers() {
    // With its comma an empty array takes 3 bytes, so nearly 700,000 follow the first model. A
    // capability entry needs a key, so there each one carries four.
    return {catalog_of([](int) { return std::string("[]"); }), capabilities_of([](int i) {
                return "\"" + numbered("k", i) + "\":{\"x\":[[],[],[],[]]}";
            })};
}
StationDocuments tiny_strings() {
    return {catalog_of([](int) { return std::string(R"("")"); }), capabilities_of([](int i) {
                return "\"" + numbered("k", i) + R"(":{"x":["","","",""]})";
            })};
}

}  // namespace

std::string usual_catalog() {
    const std::vector<std::string> known = {"gpt-5.4", "gpt-5.3-codex", "gpt-5.1", "gpt-oss-120b",
                                            "gpt-6-astra"};
    Json list = Json::array();
    for (int i = 0; i < usual_models; ++i) {
        const std::string id = i < 5 ? known[i] : numbered("relay-model-", i);
        list.push_back(Json{{"id", id},
                            {"object", "model"},
                            {"created", 1712345678 + i},
                            {"owned_by", i % 2 ? "openai" : "anthropic"},
                            {"display_name", "Relay Model " + std::to_string(i)},
                            {"context_window", 128000 + i},
                            {"max_context_window", 200000 + i},
                            {"supported_endpoint_types", Json::array({"openai", "anthropic"})},
                            {"description", ""}});
    }
    // Spread the remaining bytes over the descriptions to reach the cap exactly.
    const std::size_t spare = body_cap - Json{{"object", "list"}, {"data", list}}.dump().size();
    // One "d" adds exactly one byte to the dump, so the shares must sum to the spare bytes. With
    // 10003 to spare, every model gets 2 and the first three get one more.
    for (int i = 0; i < usual_models; ++i) {
        const std::size_t share =
            spare / usual_models + (static_cast<std::size_t>(i) < spare % usual_models ? 1 : 0);
        list[i]["description"] = std::string(share, 'd');
    }
    return Json{{"object", "list"}, {"data", std::move(list)}}.dump();
}

StationDocuments usual_station() {
    return {usual_catalog(), usual_capabilities()};
}

// The handlers capture this and read m_documents on the server's threads, so the documents must
// not change while it runs. Binding comes before the thread starts, so url() has its port once the
// constructor returns, and the wait at the end keeps a request or a stop from coming before the
// server listens.
LocalStation::LocalStation(StationDocuments documents) : m_documents(std::move(documents)) {
    m_server.Get("/v1/models", [this](const httplib::Request&, httplib::Response& response) {
        response.set_content(m_documents.catalog, "application/json");
    });
    m_server.Get("/v1/brennic/connect",
                 [this](const httplib::Request&, httplib::Response& response) {
                     response.set_content(m_documents.capabilities, "application/json");
                 });
    m_port = m_server.bind_to_any_port("127.0.0.1");
    m_thread = std::thread([this] { m_server.listen_after_bind(); });
    while (!m_server.is_running()) std::this_thread::yield();
}

LocalStation::~LocalStation() {
    // Stopping makes listen_after_bind return; joining first would wait forever. The members are
    // destroyed only after the join, so no handler outlives the documents.
    m_server.stop();
    m_thread.join();
}

// The names are what end_to_end_bench prints and matches its arguments against, so renaming one
// changes its command line.
const std::vector<StationShape>& hostile_shapes() {
    static const std::vector<StationShape> shapes = {
        {"wide_catalog", wide_catalog},
        {"wide_model", wide_model},
        {"wide_capability_document", wide_capability_document},
        {"wide_capability_models", wide_capability_models},
        {"wide_capability_verdict", wide_capability_entry},
        {"8853_models_of_30_members", thirty_members_each},
        {"overlong_ids", overlong_ids},
        {"one_id_repeated", one_id_repeated},
        {"distinct_200_byte_ids", distinct_long_ids},
        {"deep_arrays", deep_arrays},
        {"long_strings", long_strings},
        {"tiny_containers", tiny_containers},
        {"tiny_strings", tiny_strings},
    };
    return shapes;
}

}  // namespace ferrolink::bench
