#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/inifile.h"

namespace qtx {

struct CEnvironment;

// A window's placement as the profile stores it: eleven integers in the member order below
// (the right edge precedes the top edge).
struct WindowPlacement {
    int length = 0;
    int flags = 0;
    int showCommand = 0;
    int minimizedX = 0;
    int minimizedY = 0;
    int maximizedX = 0;
    int maximizedY = 0;
    int left = 0;
    int right = 0;
    int top = 0;
    int bottom = 0;

    // Reads as many leading numbers as the text holds and leaves the other members alone.
    void Parse(std::string_view text);
    std::string Format() const;
    bool operator==(const WindowPlacement&) const = default;
};

enum class PlacementKey {
    MainWindow,
    DeviceStatus,
    SerialStatus,
    LogWindow,
    DumpWindow,
    ScriptWindow
};

// The dump window's font: "face,height,weight,italic,unused". Width, escapement,
// orientation, underline, strike-out and the precisions are 0; the character set is the
// default one and the font is of fixed pitch, modern family.
struct FontSetting {
    static constexpr std::size_t maxFaceLength = 31;
    static constexpr std::string_view defaultText = "FixedSys,-14,400,0,11";

    std::string faceName = "FixedSys";
    int height = -14;
    int weight = 400;
    std::uint8_t italic = 0;
    int unused = 11;

    // A text without "," or with an unreadable number gives the default font.
    static FontSetting Parse(std::string_view text);
    std::string Format() const;
    bool operator==(const FontSetting&) const = default;
};

enum class HistoryKind { Download, Upload, BootDownload, Sound };

// The one access object of the user's profile. It is created on first use and released at
// exit or by Release; the next use creates it again (and picks up a changed profile path).
class CProfileStore {
public:
    static constexpr std::size_t historyLength = 5;

    static CProfileStore& Instance();
    static void Release();

    const std::string& Name() const { return name; } // also names the tool-bar layout
    const std::filesystem::path& ProfileFile() const { return profile.Path(); }
    CIniFile& Profile() { return profile; }

    // False when the entry is missing or empty.
    bool ReadPlacement(PlacementKey key, WindowPlacement& placement) const;
    bool WritePlacement(PlacementKey key, const WindowPlacement& placement);

    // Menu command numbers of the child windows open at the last exit, in opening order.
    bool ReadOpenWindows(std::vector<int>& commands) const;
    bool WriteOpenWindows(const std::vector<int>& commands);

    FontSetting ReadFont() const;

    int ReadShowDialogAtStart() const;
    bool WriteShowDialogAtStart(int show);

    // Entry index 0..4 of a history; index 0 of the sound history is always "NONE".
    bool ReadHistory(HistoryKind kind, int index, std::string& text) const;
    bool WriteHistory(HistoryKind kind, int index, const std::string& text);
    // The entries from index 0 up to the first missing, empty or damaged one.
    std::vector<std::string> ReadHistoryList(HistoryKind kind) const;
    // Puts a chosen name into the shown list (file histories: to the front, equal names
    // removed; sounds: behind "NONE", duplicates kept) and writes its first five entries.
    bool AddToHistory(HistoryKind kind, std::vector<std::string>& list, const std::string& chosen);

    // The environment per unit/device pair ("DEFAULT" for 0/0) with the line settings. Loading
    // clears every value but the sounds and the ROM-protect choice first.
    bool LoadEnvironment(CEnvironment& environment, std::uint8_t unitNo,
                         std::uint8_t deviceNo) const;
    bool SaveEnvironment(const CEnvironment& environment, std::uint8_t unitNo,
                         std::uint8_t deviceNo);
    // The environment's port was named for this run alone: saving the environment leaves
    // the profile's port as it is.
    void KeepStoredPort() { keepStoredPort = true; }
    // Likewise for the speed.
    void KeepStoredBaudRate() { keepStoredBaudRate = true; }
    bool LoadSounds(CEnvironment& environment) const;
    bool SaveSounds(const CEnvironment& environment);
    // The ROM-protect choice of a device, by its name.
    bool LoadProtect(CEnvironment& environment, const std::string& deviceName) const;
    bool SaveProtect(const CEnvironment& environment, const std::string& deviceName);

private:
    CProfileStore();

    std::string name;
    CIniFile profile;
    bool keepStoredPort = false;
    bool keepStoredBaudRate = false;
};

} // namespace qtx
