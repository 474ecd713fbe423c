/*
 * Gives the test program a session bus and keyring of its own, and uses `secret-tool` through a
 * shell to look into that keyring or add to it. The environment is registered during static
 * initialisation, so its SetUp sets DBUS_SESSION_BUS_ADDRESS before the first test. Programs
 * started later, the tool among them, inherit that address and meet the same keyring.
 */
#include "private_keyring.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "test_bus.h"

namespace ferrolink::testing {

namespace {

// Wraps the text as one shell word. A quote inside closes the word, adds an escaped quote and
// opens it again: it's becomes 'it'\''s'.
std::string quoted(const std::string& text) {
    std::string out = "'";
    for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

class PrivateKeyring : public ::testing::Environment {
  public:
    void SetUp() override {
        m_bus = std::make_unique<TestBus>();
        m_bus->start_keyring();
        ::setenv("DBUS_SESSION_BUS_ADDRESS", m_bus->address().c_str(), 1);
    }
    // Ends the bus once the last test is over, without waiting for googletest to delete this
    // object.
    void TearDown() override { m_bus.reset(); }

  private:
    std::unique_ptr<TestBus> m_bus;
};

// Before any test runs, and before anything in this process connects to a bus.
[[maybe_unused]] const ::testing::Environment* const registered =
    ::testing::AddGlobalTestEnvironment(new PrivateKeyring);

}  // namespace

std::string secret_tool_search(const std::string& attribute, const std::string& value) {
    // Standard error is merged in, so the result holds what the tool prints on either stream.
    const std::string command = "secret-tool search --all xdg:schema ferrolink " +
                                quoted(attribute) + " " + quoted(value) + " 2>&1";
    std::FILE* pipe = ::popen(command.c_str(), "r");
    std::string out;
    char buffer[4096];
    for (std::size_t read; (read = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        out.append(buffer, read);
    ::pclose(pipe);
    return out;
}

void secret_tool_store(const std::string& label, const std::string& secret,
                       const std::vector<std::pair<std::string, std::string>>& attributes) {
    std::string command = "secret-tool store --label=" + quoted(label) + " xdg:schema ferrolink";
    for (const auto& [name, value] : attributes)
        command += " " + quoted(name) + " " + quoted(value);
    std::FILE* pipe = ::popen(command.c_str(), "w");
    // The secret goes through standard input, so it is not part of the command line, and no
    // newline is added to it.
    std::fputs(secret.c_str(), pipe);
    // pclose waits for the tool to finish, so the entry exists when this returns; a failed store
    // fails the test.
    EXPECT_EQ(::pclose(pipe), 0) << command;
}

}  // namespace ferrolink::testing
