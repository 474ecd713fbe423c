/*
 * Builds restore points by reading a client's backup record and the present contents of each file
 * it names, marking the changed files and fingerprinting the whole. `plan` does this for one
 * client and fails at the first thing it cannot read. `list` runs it for several clients and turns
 * a failure into a point that carries the error, so one bad record does not hide the others. A
 * plan keeps the very texts its fingerprint was made from, so that a later step can compare the
 * files with them.
 */
#include <algorithm>
#include <array>

#include "restore/restore.h"

namespace ferrolink::restore {

namespace {

template <class T>
Json or_null(const std::optional<T>& value) {
    return value ? Json(*value) : Json(nullptr);
}

Json file_to_json(const RestoreFile& file) {
    return Json{{"label", file.label},
                {"path", file.path},
                {"existedBefore", file.existed_before},
                {"modifiedSinceImport", file.modified_since_import}};
}

// The fingerprint changes with any byte of the record or of a tracked file, so a restore
// acts on exactly what the user reviewed.
Result<std::string> review_id(const std::string& record_text,
                              const std::vector<std::optional<std::string>>& current) {
    // Contents enter in entry order, and a missing file enters as null, so it differs from an
    // empty one. For one present and one missing file the hashed text has the shape `[record
    // digest, [file digest, null]]`.
    Json contents = Json::array();
    for (const auto& text : current) {
        contents.push_back(text ? Json(storage::digest(*text)) : Json(nullptr));
    }
    auto fingerprint = storage::to_strict_json(
        Json::array({storage::digest(record_text), contents}), "无法生成恢复预览。");
    if (!fingerprint) return fail(fingerprint.error());
    return storage::digest(*fingerprint);
}

}  // namespace

std::string_view label(FileKind kind) {
    switch (kind) {
        case FileKind::ClaudeSettings:
            return "Claude Code 的 API、模型及原有设置";
        case FileKind::ClaudeDesktopConfig:
            return "Claude 桌面版原有模式与偏好";
        case FileKind::ClaudeThreepConfig:
            return "Claude 第三方模式设置";
        case FileKind::ClaudeDesktopProfile:
            return "Claude 桌面版网关、密钥与模型";
        case FileKind::ClaudeDesktopMeta:
            return "Claude 桌面版启用的网关";
        case FileKind::ClaudeVscode:
            return "VS Code 原有用户设置";
        case FileKind::CodexConfig:
            return "Codex 原有服务商、模型与设置";
        case FileKind::CodexAuth:
            return "Codex 原有登录或 API 凭据";
        case FileKind::CodexCatalog:
            return "Codex 模型目录";
    }
    // Reached only by a value outside the listed kinds. With no `default` above, a compiler can
    // warn when a new kind has no case.
    return "";
}

Result<Plan> plan(const Paths& paths, Client client) {
    auto client_paths = paths.for_client(client);
    if (!client_paths) return fail(client_paths.error());
    // The flag picks the record to load and is also kept in the point, where the restore uses it
    // to decide whether an interrupted import must be settled.
    auto pending = client_paths->pending(client);
    if (!pending) return fail(pending.error());
    const fs::path record_path = client_paths->state_file(client, *pending);
    auto loaded = storage::load_backup(*client_paths, client, record_path);
    if (!loaded) return fail(loaded.error());

    Plan planned;
    planned.point.client = storage_name(client);
    planned.point.available = true;
    planned.point.pending = *pending;
    planned.client_paths = *client_paths;
    planned.record_path = record_path;
    planned.record = std::move(*loaded);
    for (const storage::Entry& entry : planned.record.record.entries) {
        auto current = storage::read_optional(client_paths->target(entry.kind));
        if (!current) return fail(current.error());
        // An empty `before` makes `existed_before` false: the import created the file, and
        // restoring means that it goes away again.
        planned.point.files.push_back({std::string(label(entry.kind)), entry.path,
                                       entry.before.has_value(),
                                       !storage::untouched_since_import(entry, *current)});
        // The move comes after the comparison above has used the contents. One push for each entry
        // keeps index i here equal to entry i of the record.
        planned.current.push_back(std::move(*current));
    }
    // Needs the finished loop, as the fingerprint covers every file's contents.
    auto fingerprint = review_id(planned.record.text, planned.current);
    if (!fingerprint) return fail(fingerprint.error());
    planned.point.review_id = std::move(*fingerprint);
    planned.point.created_at = storage::record_time(planned.record.record, record_path);
    // Every import that changes a file rewrites the record, keeping the first "before".
    planned.point.last_import_at = storage::modified_time(record_path);
    return planned;
}

std::vector<RestorePoint> list(const Paths& paths) {
    constexpr std::array listed = {Client::ClaudeDesktop, Client::Claude, Client::ClaudeVscode,
                                   Client::Codex};
    std::vector<RestorePoint> points;
    for (Client client : listed) {
        // Serves each outcome without a plan, with `available` left false. No backup gives neither
        // flag nor error, a failed lookup gives an error, and a failed plan gives an error and the
        // pending flag.
        RestorePoint unavailable;
        unavailable.client = storage_name(client);
        auto available = paths.has_backup(client);
        if (!available) {
            unavailable.error = available.error();
            points.push_back(std::move(unavailable));
        } else if (!*available) {
            points.push_back(std::move(unavailable));
        } else if (auto planned = plan(paths, client)) {
            // Only the point is kept; the record and file contents are dropped, so a restore has
            // to plan again.
            points.push_back(std::move(planned->point));
        } else {
            // If the marker cannot be looked up either, the point counts as not pending, and the
            // plan's error is the one reported.
            unavailable.pending = paths.pending(client).value_or(false);
            unavailable.error = planned.error();
            points.push_back(std::move(unavailable));
        }
    }
    return points;
}

Json to_json(const RestorePoint& point) {
    Json files = Json::array();
    for (const RestoreFile& file : point.files) files.push_back(file_to_json(file));
    return Json{{"client", point.client},
                {"available", point.available},
                {"pending", point.pending},
                {"createdAt", or_null(point.created_at)},
                {"lastImportAt", or_null(point.last_import_at)},
                {"files", std::move(files)},
                {"reviewId", or_null(point.review_id)},
                {"error", or_null(point.error)}};
}

Json to_json(const RestoreResult& result) {
    return Json{{"client", result.client},
                {"restoredFiles", result.restored_files},
                {"safetyBackupPath", result.safety_backup_path},
                {"wasPending", result.was_pending}};
}

}  // namespace ferrolink::restore
