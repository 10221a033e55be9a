#pragma once
// The user settings the player's control overlay reads, handed down by the settings feature at
// start-up (the player layer cannot reach it): the skip buttons' step and the requested screen
// orientation. Until they are installed the step is 10 seconds and no orientation is recorded.

#include <Qt>

#include <functional>
#include <optional>

namespace PlayerSettings {

using FastForwardTime = std::function<int()>;
using Orientation = std::function<std::optional<Qt::ScreenOrientation>()>;
using OrientationSink = std::function<void(Qt::ScreenOrientation)>;

void install(FastForwardTime fastForwardTime, Orientation orientation, OrientationSink changeOrientations);
// How the player's settings panel stores a new skip step (the settings feature's updateSetting).
void installFastForwardSink(std::function<void(int)> store);

// Seconds the skip buttons jump; 0 hides them.
int fastForwardTime();
// The orientation last requested, if any.
std::optional<Qt::ScreenOrientation> orientation();
void changeOrientations(Qt::ScreenOrientation orientation);
// Stores a new skip step (seconds, 0 hides the skip buttons).
void setFastForwardTime(int seconds);

} // namespace PlayerSettings
