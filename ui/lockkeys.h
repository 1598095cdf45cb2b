#pragma once
#include <optional>

namespace qtx {

// The lock keys that are on. Only an X11 display tells (XKB's named indicators); elsewhere
// (Wayland, offscreen) the states are unknown.
struct CLockStates {
    bool kana = false;
    bool caps = false;
    bool num = false;
    bool scroll = false;
};
std::optional<CLockStates> QueryLockStates();

} // namespace qtx
