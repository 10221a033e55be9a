/*
 * Keeps the settings callbacks installed at start-up in one function-local static and forwards
 * each query or store to them. When a callback is empty, the step falls back to 10 seconds, the
 * orientation to none, and stores or orientation changes are dropped.
 */
#include "player/player_settings.h"

namespace PlayerSettings {
namespace {
struct Hooks {
    FastForwardTime fastForwardTime;
    Orientation orientation;
    OrientationSink changeOrientations;
    std::function<void(int)> storeFastForward;
};
Hooks &hooks() {
    static Hooks h;
    return h;
}
} // namespace

// install leaves storeFastForward untouched, so the two installers may run in either order.
void install(FastForwardTime fastForwardTime, Orientation orientation, OrientationSink changeOrientations) {
    Hooks &h = hooks();
    h.fastForwardTime = std::move(fastForwardTime);
    h.orientation = std::move(orientation);
    h.changeOrientations = std::move(changeOrientations);
}

void installFastForwardSink(std::function<void(int)> store) { hooks().storeFastForward = std::move(store); }

void setFastForwardTime(int seconds) {
    if (hooks().storeFastForward) hooks().storeFastForward(seconds);
}

int fastForwardTime() { return hooks().fastForwardTime ? hooks().fastForwardTime() : 10; }

std::optional<Qt::ScreenOrientation> orientation() {
    return hooks().orientation ? hooks().orientation() : std::nullopt;
}

void changeOrientations(Qt::ScreenOrientation orientation) {
    if (hooks().changeOrientations) hooks().changeOrientations(orientation);
}

} // namespace PlayerSettings
