#pragma once
// Local test videos made with ffmpeg (the demo site's episodes are only seconds long).

#include <QString>

// A clip of `seconds` at 5 frames a second and `size` ("WxH"), a keyframe every `gop` frames, made
// once per test process for each set of arguments; "" when ffmpeg failed (the failure is reported).
QString testClip(int seconds, const QString &size, int gop);
