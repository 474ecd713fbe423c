#include <algorithm>
#include <cerrno>

#include "storage/record.h"
#include "storage/syscalls.h"

namespace ferrolink::storage {

namespace {

// The texts written during one commit, the pending marker's record they were made
// from, and what the backup record held before it.
struct Records {
    Backup marker;
    std::string marker_text;
    std::string merged_text;
    std::optional<std::string> previous_backup_text;
};

// A state file as the status and the restore dialog see it, through the seam.
Result<bool> is_present(const fs::path& path) {
    return paths::state_file_present(path, syscalls().lstat);
}

Backup fresh_record(const Paths& paths, Client client, const std::vector<Change>& changes,
                    std::int64_t created_at) {
    Backup record{1, std::string(storage_name(client)), created_at, {}};
    for (const Change& change : changes) {
        const fs::path target = paths.target(change.kind);
        const auto mode = change.before ? permission_bits(target) : std::nullopt;
        record.entries.push_back(
            {change.kind, target.string(), change.before, digest(change.after), mode});
    }
    return record;
}

// The backup record keeps the contents from before the first import and the hash of the
// latest one, so that a restore goes back to where the user started.
Result<Backup> merged_record(const Paths& paths, Client client, const Backup& fresh,
                             std::optional<std::string>& previous_text) {
    const fs::path record_path = paths.state_file(client, false);
    Backup merged{1, fresh.client, fresh.created_at, {}};
    auto present = is_present(record_path);
    if (!present) return fail(present.error());
    if (*present) {
        auto loaded = load_backup(paths, client, record_path);
        if (!loaded) return fail(loaded.error());
        merged = std::move(loaded->record);
        merged.created_at = record_time(merged, record_path);
        previous_text = std::move(loaded->text);
    }
    for (const Entry& entry : fresh.entries) {
        auto same_kind = std::ranges::find(merged.entries, entry.kind, &Entry::kind);
        if (same_kind != merged.entries.end()) {
            same_kind->after_hash = entry.after_hash;
        } else {
            merged.entries.push_back(entry);
        }
    }
    return merged;
}

Result<Records> prepare_records(const Paths& paths, Client client,
                                const std::vector<Change>& changes) {
    Records records;
    records.marker = fresh_record(paths, client, changes, now());
    const Backup& fresh = records.marker;
    // A change list the record could not hold would leave a marker that no undo accepts.
    if (!detail::check_record(paths, client, fresh)) return fail("无法生成配置备份。");
    auto merged = merged_record(paths, client, fresh, records.previous_backup_text);
    if (!merged) return fail(merged.error());
    auto marker_text = to_strict_json(to_json(fresh), "无法生成配置备份。");
    if (!marker_text) return fail(marker_text.error());
    auto merged_text = to_strict_json(to_json(*merged), "无法生成原配置备份。");
    if (!merged_text) return fail(merged_text.error());
    if (marker_text->size() > size_limit || merged_text->size() > size_limit) {
        return fail("配置备份超过大小限制，未修改客户端配置。");
    }
    records.marker_text = std::move(*marker_text);
    records.merged_text = std::move(*merged_text);
    return records;
}

// Written and flushed before the target is looked at again, so that a program writing
// the file meanwhile has only the rename's moment left to be overwritten. That look is
// the commit's only one: the changes were prepared from a reading under the write lock,
// and what changed since shows here. Nothing reads the file back after the rename: the
// bytes are the flushed temporary's, and a program writing after it keeps its change.
Result<void> replace(const fs::path& target, const Change& change) {
    auto staged = stage_write(target, change.after, private_mode);
    if (!staged) return fail(staged.error());
    syscalls().write_phase(WritePhase::before_check, target);
    auto current = read_optional(target);
    if (!current) return fail(current.error());
    if (*current != change.before) return fail("配置被其他程序修改，导入已停止。");
    if (auto written = staged->put_in_place(); !written) return written;
    syscalls().write_phase(WritePhase::after_write, target);
    return {};
}

// Ends a commit that stopped once the first `replaced` changes were in place: those files
// go back to what they held (only those: the others were never written, and one may hold
// another program's change), then the marker goes, so that a commit that leaves nothing
// written leaves no interrupted import either. A file changed again since its rename
// stops the put-back, and the marker stays for a restore.
std::unexpected<std::string> stop_writing(const Paths& paths, Client client,
                                          const std::vector<Change>& changes,
                                          const Records& records, std::size_t replaced,
                                          std::string message) {
    std::vector<std::optional<std::string>> found;
    for (std::size_t i = 0; i < replaced; ++i) found.emplace_back(changes[i].after);
    const std::span<const Entry> entries(records.marker.entries.data(), replaced);
    if (!put_back(paths, entries, found) || !remove_file(paths.state_file(client, true))) {
        return fail(message + " 备份已保留，请先点击恢复配置。");
    }
    if (replaced == 0) return fail(std::move(message));
    return fail(message + " 已恢复导入前的文件。");
}

// Once the import is undone the backup record must again describe only the imports that
// stand; otherwise it would hold the hash of contents that are no longer there. If this
// fails, the record still holds every earlier "before", so nothing is lost.
void put_back_backup(const fs::path& record_path, const std::optional<std::string>& previous_text) {
    if (previous_text) {
        (void)atomic_write(record_path, *previous_text);
    } else {
        remove_file(record_path);
    }
}

// A killed earlier import or restore may have left new contents, key included, beside
// the files this one writes or in the recovery folder; the write lock rules out that
// they belong to a write in progress.
void remove_leftovers(const Paths& paths, const std::vector<Change>& changes) {
    remove_stale_state_temporaries(paths);
    for (const Change& change : changes) remove_stale_temporaries(paths.target(change.kind));
}

Result<bool> write_phase(const Paths& paths, Client client, const std::vector<Change>& changes,
                         const Records& records) {
    for (std::size_t i = 0; i < changes.size(); ++i) {
        if (auto written = replace(paths.target(changes[i].kind), changes[i]); !written) {
            return stop_writing(paths, client, changes, records, i, written.error());
        }
    }
    const fs::path record_path = paths.state_file(client, false);
    if (auto saved = atomic_write(record_path, records.merged_text); !saved) {
        return stop_writing(paths, client, changes, records, changes.size(), saved.error());
    }
    if (!remove_file(paths.state_file(client, true))) {
        put_back_backup(record_path, records.previous_backup_text);
        return stop_writing(paths, client, changes, records, changes.size(),
                            "配置已写入，但完成标记失败；请使用恢复配置检查。");
    }
    return true;
}

// The entries of `record` that hold the undone import's hash go back to the files as they
// stand again. An entry whose "before" is that import's own was added by it, or its file is
// back where the first import found it: either way there is nothing left to restore. The
// hash of a file the undone import created stays, as the file is gone again. Answers
// whether anything changed.
bool forget_entries(Backup& record, const Backup& undone) {
    bool changed = false;
    for (const Entry& entry : undone.entries) {
        auto same_kind = std::ranges::find(record.entries, entry.kind, &Entry::kind);
        if (same_kind == record.entries.end() || same_kind->after_hash != entry.after_hash) {
            continue;
        }
        if (same_kind->before == entry.before) {
            record.entries.erase(same_kind);
            changed = true;
        } else if (entry.before) {
            same_kind->after_hash = digest(*entry.before);
            changed = true;
        }
    }
    return changed;
}

Result<void> put_back_file(const fs::path& target, const Entry& entry,
                           const std::optional<std::string>& current) {
    if (current == entry.before) return {};
    if (!entry.before) {
        if (!remove_file(target)) return fail("无法恢复 " + target.string() + "。");
        return {};
    }
    return atomic_write(target, *entry.before, entry.mode.value_or(private_mode));
}

}  // namespace

Result<bool> commit(const Paths& paths, Client client, std::vector<Change> changes) {
    const fs::path marker = paths.state_file(client, true);
    auto interrupted = is_present(marker);
    if (!interrupted) return fail(interrupted.error());
    if (*interrupted) return fail("上次导入被中断，请先点击恢复配置。");
    std::erase_if(changes, [](const Change& change) { return change.before == change.after; });
    if (changes.empty()) return false;
    auto records = prepare_records(paths, client, changes);
    if (!records) return fail(records.error());
    remove_leftovers(paths, changes);
    if (auto marked = atomic_write(marker, records->marker_text); !marked) {
        return fail(marked.error());
    }
    return write_phase(paths, client, changes, *records);
}

Result<void> forget_undone_import(const Paths& paths, Client client, const Backup& undone) {
    const fs::path record_path = paths.state_file(client, false);
    auto present = is_present(record_path);
    if (!present) return fail(present.error());
    if (!*present) return {};
    auto loaded = load_backup(paths, client, record_path);
    if (!loaded) return fail(loaded.error());
    Backup record = std::move(loaded->record);
    if (!forget_entries(record, undone)) return {};
    if (record.entries.empty()) {
        if (!remove_file(record_path)) return fail("无法更新 " + record_path.string() + "。");
        return {};
    }
    auto text = to_strict_json(to_json(record), "无法生成原配置备份。");
    if (!text) return fail(text.error());
    return atomic_write(record_path, *text);
}

Result<void> put_back(const Paths& paths, std::span<const Entry> entries,
                      std::span<const std::optional<std::string>> found) {
    for (size_t i = entries.size(); i-- > 0;) {
        const fs::path target = paths.target(entries[i].kind);
        auto current = read_optional(target);
        if (!current) return fail(current.error());
        if (*current != found[i]) return fail("恢复时检测到其他程序修改了配置，操作已停止。");
        if (auto restored = put_back_file(target, entries[i], *current); !restored) {
            return restored;
        }
    }
    return {};
}

Result<void> undo_import(const Paths& paths, Client client, const fs::path& record_path) {
    auto loaded = load_backup(paths, client, record_path);
    if (!loaded) return fail(loaded.error());
    const std::vector<Entry>& entries = loaded->record.entries;
    std::vector<std::optional<std::string>> found;
    for (const Entry& entry : entries) {
        auto current = read_optional(paths.target(entry.kind));
        if (!current) return fail(current.error());
        if (!untouched_since_import(entry, *current)) {
            return fail(
                "导入后配置又被修改过，自动恢复已停止，以保留你的新改动。备份仍在 .ferrolink "
                "目录。");
        }
        found.push_back(std::move(*current));
    }
    if (auto restored = put_back(paths, entries, found); !restored) return restored;
    if (!remove_file(record_path)) return fail("原配置已恢复，但备份标记未清理。");
    return {};
}

}  // namespace ferrolink::storage
