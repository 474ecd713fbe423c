/*
 * Puts a client's files back to their contents from before an import, each step guarding the next.
 * `apply` takes the lock, rebuilds the plan, checks it against the reviewed fingerprint, saves a
 * safety copy and reads the files once more before anything is written back. `restore_files` then
 * writes, verifies and deletes the record last, so that an earlier failure leaves the record for
 * another try. `review` runs the same plan and checks without the lock. The record's entries and
 * the plan's `current` are parallel lists matched by index.
 */
#include <algorithm>

#include "common/utf8.h"
#include "restore/restore.h"

namespace ferrolink::restore {

namespace {

using storage::Entry;

const std::vector<Entry>& entries_of(const Plan& planned) {
    return planned.record.record.entries;
}

Result<std::string> safety_copy_text(const Plan& planned) {
    Json files = Json::array();
    for (size_t i = 0; i < entries_of(planned).size(); ++i) {
        const Entry& entry = entries_of(planned)[i];
        const auto& contents = planned.current[i];
        // Null stands for a file that does not exist now; an empty file is saved as an empty
        // string, so the two stay distinct in the copy.
        files.push_back(Json{{"kind", paths::wire_name(entry.kind)},
                             {"path", entry.path},
                             {"contents", contents ? Json(*contents) : Json(nullptr)}});
    }
    Json copy{{"version", 1},
              {"client", planned.point.client},
              {"createdAt", storage::now()},
              {"files", std::move(files)}};
    auto text = storage::to_strict_json(copy, "无法备份当前配置，未执行恢复。");
    // A text of exactly the limit still passes. If the encoding failed, this test is skipped and
    // the last line returns that error.
    if (text && text->size() > storage::size_limit) {
        return fail("当前配置备份超过大小限制，未执行恢复。");
    }
    return text;
}

// What every tracked file holds now, so that the restore itself can be undone by hand.
Result<fs::path> write_safety_copy(const Paths& paths, Client client, const Plan& planned) {
    auto text = safety_copy_text(planned);
    if (!text) return fail(text.error());
    fs::path path = paths.safety_copy(client, storage::now_nanoseconds());
    if (auto written = storage::atomic_write(path, *text); !written) return fail(written.error());
    return path;
}

fs::path target_of(const Plan& planned, const Entry& entry) {
    return planned.client_paths.target(entry.kind);
}

Result<void> expect_all_kept(const Plan& planned) {
    for (size_t i = 0; i < entries_of(planned).size(); ++i) {
        auto current = storage::read_optional(target_of(planned, entries_of(planned)[i]));
        if (!current) return fail(current.error());
        // Both sides are optional, so a file that appeared or vanished counts as a change just as
        // an edited one does. This catches writes made since the plan was read by a program that
        // does not take the lock.
        if (*current != planned.current[i]) {
            return fail("当前配置又发生变化，请关闭对应客户端并刷新预览。");
        }
    }
    return {};
}

Result<void> verify(const Plan& planned) {
    for (const Entry& entry : entries_of(planned)) {
        auto current = storage::read_optional(target_of(planned, entry));
        // An empty `before` means the file did not exist before the import, so the check passes
        // only if it is absent now. A file that cannot be read counts as not restored.
        if (!current || *current != entry.before) {
            return fail("恢复后的配置核对失败，请关闭客户端后重试。");
        }
    }
    return {};
}

// The record is deleted only if nobody replaced it while the files were written back.
Result<void> remove_record(const Plan& planned) {
    auto current = storage::read_optional(planned.record_path);
    if (!current) return fail(current.error());
    // A record that has vanished fails here too, since an empty optional never equals a text.
    if (*current != planned.record.text) return fail("恢复记录发生变化，请刷新状态。");
    if (!storage::remove_file(planned.record_path)) {
        return fail("原配置已写回，但恢复记录未清理，请刷新后重试。");
    }
    return {};
}

// A restore ends what a killed write of the same files left behind.
void remove_leftovers(const Plan& planned) {
    for (const Entry& entry : entries_of(planned)) {
        storage::remove_stale_temporaries(target_of(planned, entry));
    }
}

Result<void> restore_files(Client client, const Plan& planned) {
    remove_leftovers(planned);
    auto written = storage::put_back(planned.client_paths, entries_of(planned), planned.current);
    if (!written) return written;
    // Must come before the record is removed: the record holds the `before` contents that a second
    // attempt would need.
    if (auto verified = verify(planned); !verified) return verified;
    // Undoing an interrupted import leaves the earlier imports standing; the backup record
    // must not keep the undone one's hashes.
    if (planned.point.pending) {
        // Settled before the removal below, so that a failure here leaves the interrupted import's
        // marker in place and the restore can be tried again.
        auto settled =
            storage::forget_undone_import(planned.client_paths, client, planned.record.record);
        if (!settled) return settled;
    }
    return remove_record(planned);
}

Result<void> check_review(const Plan& planned, std::string_view review_id,
                          bool overwrite_modified) {
    // The fingerprint is checked first, so `overwrite_modified` cannot let through a change the
    // user has not seen. A file edited before the preview matches the fingerprint and needs the
    // flag; one edited after it is refused even with the flag.
    if (planned.point.review_id != review_id) {
        return fail("备份或当前配置已经变化，请刷新预览后再恢复。");
    }
    const bool modified = std::ranges::any_of(
        planned.point.files, [](const RestoreFile& file) { return file.modified_since_import; });
    if (modified && !overwrite_modified) {
        return fail("导入后的配置有新改动。请确认备份当前配置后再恢复。");
    }
    return {};
}

}  // namespace

Result<Plan> review(const Paths& paths, Client client, std::string_view review_id,
                    bool overwrite_modified) {
    auto planned = plan(paths, client);
    if (!planned) return fail(planned.error());
    if (auto reviewed = check_review(*planned, review_id, overwrite_modified); !reviewed) {
        return fail(reviewed.error());
    }
    return planned;
}

Result<RestoreResult> apply(const Paths& paths, Client client, std::string_view review_id,
                            bool overwrite_modified) {
    // `held` has to stay in scope until the function returns, because planning, copying, writing
    // and removing the record all belong under one lock.
    auto held = storage::lock(paths);
    if (!held) return fail(held.error());
    // Also when there turns out to be nothing to restore: a killed write of a record or of
    // an earlier safety copy may be all that is left.
    storage::remove_stale_state_temporaries(paths);
    auto planned = review(paths, client, review_id, overwrite_modified);
    if (!planned) return fail(planned.error());
    auto safety_copy = write_safety_copy(paths, client, *planned);
    if (!safety_copy) return fail(safety_copy.error());
    if (auto kept = expect_all_kept(*planned); !kept) return fail(kept.error());

    // A native path may hold bytes that are not UTF-8, while this text goes into messages and the
    // JSON result.
    const std::string safety_path = to_valid_utf8(safety_copy->native());
    if (auto restored = restore_files(client, *planned); !restored) {
        return fail(restored.error() + " 恢复前的配置已保留在 " + safety_path + "。");
    }
    return RestoreResult{planned->point.client, entries_of(*planned).size(), safety_path,
                         planned->point.pending};
}

}  // namespace ferrolink::restore
