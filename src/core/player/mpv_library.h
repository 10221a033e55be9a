#pragma once

// libmpv is opened at run time instead of being linked: with the ~230 libraries it pulls in,
// linking it cost ~120 ms and ~35 MB before main() ran. The first player made starts opening it on
// a worker thread; the first mpv function called waits for that load.
// Every mpv_* function the client uses is defined in mpv_library.cpp and forwards to the library.
namespace MpvLibrary {

// Starts opening the library on a worker thread (a second call does nothing).
void startLoading();
// Waits for the load; throws MivoError when the library is missing or older than client API 2.0.
void require();

} // namespace MpvLibrary
