#include "desktop/commands.h"

namespace ferrolink::desktop {

Result<void> expect_no_arguments(const Json& args) {
    auto reader = ObjectReader::open(args, "");
    if (!reader) return fail(reader.error());
    return reader->finish();
}

void register_commands(Dispatcher& dispatcher) {
    dispatcher.add(app_status_command());
    dispatcher.add(discover_models_command());
    dispatcher.add(restore_points_command());
    dispatcher.add(restore_config_command());
}

}  // namespace ferrolink::desktop
