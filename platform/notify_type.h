#pragma once
// Kinds of the sharing service's callback (what a WeChat or share result
// is about).

#include <cstdint>

namespace tessera {

enum class NotifyType : int32_t { Auth = 1, Share = 2, ShowUser = 3, GetFriends = 4, Qr = 5, msg = 6 };

}  // namespace tessera
