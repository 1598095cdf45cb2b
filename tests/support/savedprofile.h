#pragma once
#include "devinfo/environment.h"
#include "devinfo/profilestore.h"

namespace qtx::test {

// The profile an earlier qtxstudio run left: KV-310 (no ID code) on COM1 at 9600 bit/s, no
// dialog at the start. The store is released, so the program under test reads the file.
inline bool WriteSavedProfile() {
    CEnvironment saved;
    saved.unitNo = 0x03;
    saved.deviceNo = 1;
    saved.commPort = 1;
    saved.baudRate = 9600;
    CProfileStore& profile = CProfileStore::Instance();
    const bool written = profile.SaveEnvironment(saved, 0, 0) && profile.WriteShowDialogAtStart(0);
    CProfileStore::Release();
    return written;
}

} // namespace qtx::test
