#pragma once
#include <cstdint>

#include "devinfo/environment.h"
#include "devinfo/profilestore.h"

namespace qtx::test {

// The profile an earlier qtxstudio run left: by default KV-310 (no ID code), on COM1 at 9600
// bit/s, no dialog at the start. The store is released, so the program under test reads the
// file.
inline bool WriteSavedProfile(std::uint8_t unitNo = 0x03, std::uint8_t deviceNo = 1) {
    CEnvironment saved;
    saved.unitNo = unitNo;
    saved.deviceNo = deviceNo;
    saved.commPort = 1;
    saved.baudRate = 9600;
    CProfileStore& profile = CProfileStore::Instance();
    const bool written = profile.SaveEnvironment(saved, 0, 0) && profile.WriteShowDialogAtStart(0);
    CProfileStore::Release();
    return written;
}

} // namespace qtx::test
