#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/output.h"
#include "common/json.h"

// The human-readable forms of the commands' answers, laid out for the page. The
// system's own texts keep their words; every text that did not come from the frame is
// shown escaped where it holds control characters.
namespace ferrolink::cli {

void print_status(const Json& status, const Page& page, std::string& out);
void print_models(const Json& discovery, const Page& page, std::string& out);
/// The lines the command line adds under one of the system's messages (none: empty).
using MessageHints = std::function<std::vector<std::string>(std::string_view)>;

/// The preview's summary, details, warnings (each followed by its hints) and blocking reason.
void print_preview(const Json& preview, const Page& page, std::string& out,
                   const MessageHints& hints);
void print_changes(const Json& changes, const Page& page, std::string& out);
void print_import_result(const Json& result, const Page& page, std::string& out);
void print_restore_points(const Json& points, const Page& page, std::string& out);
void print_restore_result(const Json& result, const Page& page, std::string& out);
void print_saved_keys(const Json& keys, const Page& page, std::string& out);
void print_forgotten_key(const Json& answer, const Page& page, std::string& out);
void print_remembered_key(const Json& outcome, const Page& page, std::string& out);

}  // namespace ferrolink::cli
