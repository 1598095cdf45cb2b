// The profile's placement, font, open-window and history entries, read from the input as
// the user's profile; what is read and written back reads again as the same.
#include "support.h"

#include "devinfo/profilestore.h"

#include <cstdlib>

// Writes the input as qtxstudio.ini, then releases the store and takes it anew, so that nothing
// held from an earlier input answers for this one. Placements, font, window list and histories
// then go in turn through that one store. An absent placement is passed over, but the font must
// come out usable whatever the file holds.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace qtx;
    // Runs for the first input only; the comma puts the port in place before the folder is made
    // and named as the profile's home.
    static bool ready =
        (fuzz::InstallQuietPort(), setenv("XDG_CONFIG_HOME", fuzz::Folder().c_str(), 1) == 0);
    QTX_FUZZ_CHECK(ready);
    fuzz::WriteInput("qtxstudio.ini", fuzz::Text(data, size));
    CProfileStore::Release();
    CProfileStore& store = CProfileStore::Instance();

    for (PlacementKey key :
         {PlacementKey::MainWindow, PlacementKey::DeviceStatus, PlacementKey::SerialStatus,
          PlacementKey::LogWindow, PlacementKey::DumpWindow, PlacementKey::ScriptWindow}) {
        WindowPlacement placement;
        if (!store.ReadPlacement(key, placement))
            continue;
        // Format and Parse are compared in memory first, so a failure here is told apart from one
        // in the store below.
        WindowPlacement again;
        again.Parse(placement.Format());
        QTX_FUZZ_CHECK(again == placement);
        QTX_FUZZ_CHECK(store.WritePlacement(key, placement));
        WindowPlacement stored;
        QTX_FUZZ_CHECK(store.ReadPlacement(key, stored) && stored == placement);
    }

    const FontSetting font = store.ReadFont();
    QTX_FUZZ_CHECK(!font.faceName.empty() && font.faceName.size() <= FontSetting::maxFaceLength);
    QTX_FUZZ_CHECK(FontSetting::Parse(font.Format()) == font);

    std::vector<int> windows;
    if (store.ReadOpenWindows(windows)) {
        QTX_FUZZ_CHECK(store.WriteOpenWindows(windows));
        std::vector<int> again;
        // An empty list may read back as absent; again then stays empty and the comparison below
        // still holds.
        QTX_FUZZ_CHECK(store.ReadOpenWindows(again) || windows.empty());
        QTX_FUZZ_CHECK(again == windows);
    }

    for (HistoryKind kind : {HistoryKind::Download, HistoryKind::Upload, HistoryKind::BootDownload,
                             HistoryKind::Sound}) {
        std::vector<std::string> list = store.ReadHistoryList(kind);
        QTX_FUZZ_CHECK(list.size() <= CProfileStore::historyLength);
        for (const std::string& entry : list)
            QTX_FUZZ_CHECK(!entry.empty());
        const std::string chosen = "/tmp/chosen.hex";
        QTX_FUZZ_CHECK(store.AddToHistory(kind, list, chosen));
        std::vector<std::string> stored = store.ReadHistoryList(kind);
        QTX_FUZZ_CHECK(stored.size() >= 1);
        // A chosen file goes to the front, except among sounds, where entry 0 keeps its place:
        // with three sounds stored it is at index 1, with one at index 0.
        QTX_FUZZ_CHECK(stored[kind == HistoryKind::Sound && stored.size() > 1 ? 1 : 0] == chosen);
    }
    return 0;
}
