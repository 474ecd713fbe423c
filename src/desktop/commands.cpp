/*
 * Checks the argument shapes that commands share and registers the commands with the dispatcher.
 * selection_input decodes the one member that input_argument finds, and each step hands its error
 * on, so a command stops at the first problem in its arguments.
 */
#include "desktop/commands.h"

namespace ferrolink::desktop {

Result<void> expect_no_arguments(const Json& args) {
    auto reader = ObjectReader::open(args, "");
    if (!reader) return fail(reader.error());
    // No member has been read by now, so finish() counts whatever is there as unexpected.
    return reader->finish();
}

Result<const Json*> input_argument(const Json& args) {
    auto reader = ObjectReader::open(args, "");
    if (!reader) return fail(reader.error());
    auto input = reader->any("input");
    if (!input) return fail(input.error());
    if (auto done = reader->finish(); !done) return fail(done.error());
    // Borrowed, not copied: args must outlive the use of this pointer.
    return *input;
}

Result<models::SelectionInput> selection_input(const Json& args) {
    auto argument = input_argument(args);
    if (!argument) return fail(argument.error());
    return models::SelectionInput::decode(**argument, "input");
}

// A new command can be dispatched only once it is added here.
void register_commands(Dispatcher& dispatcher) {
    dispatcher.add(app_status_command());
    dispatcher.add(discover_models_command());
    dispatcher.add(cancel_discovery_command());
    dispatcher.add(preview_config_command());
    dispatcher.add(preview_changes_command());
    dispatcher.add(restore_points_command());
    dispatcher.add(preview_restore_command());
    dispatcher.add(restore_config_command());
    dispatcher.add(import_config_command());
    dispatcher.add(keyring_status_command());
    dispatcher.add(saved_key_command());
    dispatcher.add(saved_keys_command());
    dispatcher.add(forget_key_command());
    dispatcher.add(remembered_choices_command());
    dispatcher.add(migrate_choices_command());
}

}  // namespace ferrolink::desktop
