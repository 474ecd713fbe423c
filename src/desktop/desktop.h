#pragma once

namespace ferrolink::desktop {

/// The whole process: start-up, then the window or the bridge. Answers the exit status.
int run(int argc, char** argv);

}  // namespace ferrolink::desktop
