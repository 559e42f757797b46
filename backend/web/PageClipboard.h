#pragma once

namespace engine {
class Device;
}

namespace zepo::web {

// Copied text goes to the browser's clipboard (navigator.clipboard), which
// takes it while the page has the user's attention; the last text copied is
// also kept, so the game reads back what it gave.
void installPageClipboard(engine::Device& d);

}  // namespace zepo::web
