#include "player/player_settings.h"

namespace PlayerSettings {
namespace {
struct Hooks {
    FastForwardTime fastForwardTime;
    Orientation orientation;
    OrientationSink changeOrientations;
};
Hooks &hooks() {
    static Hooks h;
    return h;
}
} // namespace

void install(FastForwardTime fastForwardTime, Orientation orientation, OrientationSink changeOrientations) {
    hooks() = {std::move(fastForwardTime), std::move(orientation), std::move(changeOrientations)};
}

int fastForwardTime() { return hooks().fastForwardTime ? hooks().fastForwardTime() : 10; }

std::optional<Qt::ScreenOrientation> orientation() {
    return hooks().orientation ? hooks().orientation() : std::nullopt;
}

void changeOrientations(Qt::ScreenOrientation orientation) {
    if (hooks().changeOrientations) hooks().changeOrientations(orientation);
}

} // namespace PlayerSettings
