#pragma once

#include <string>

#include "common/json.h"

// The human-readable forms of the commands' answers. The system's own texts are
// printed as they are; only the framing is this program's.
namespace ferrolink::cli {

void print_status(const Json& status, std::string& out);
void print_models(const Json& discovery, std::string& out);
void print_preview(const Json& preview, std::string& out);
void print_changes(const Json& changes, std::string& out);
void print_import_result(const Json& result, std::string& out);
void print_restore_points(const Json& points, std::string& out);
void print_restore_result(const Json& result, std::string& out);

}  // namespace ferrolink::cli
