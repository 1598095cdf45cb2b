#include "devinfo/profilestore.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <memory>

namespace qtx {

namespace {

constexpr std::string_view resumeSection = "Resume";

void SkipBlanks(std::string_view& text) {
    text.remove_prefix(std::min(text.find_first_not_of(" \t\r\n\v\f"), text.size()));
}

// One "%d" as the C library reads it: leading blanks, an optional sign, digits.
bool ReadDecimal(std::string_view& text, int& value) {
    SkipBlanks(text);
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc())
        return false;
    text.remove_prefix(static_cast<std::size_t>(end - text.data()));
    return true;
}

bool SkipComma(std::string_view& text) {
    SkipBlanks(text);
    if (text.empty() || text.front() != ',')
        return false;
    text.remove_prefix(1);
    return true;
}

std::string_view PlacementKeyText(PlacementKey key) {
    switch (key) {
    case PlacementKey::MainWindow:
        return "MainWindow";
    case PlacementKey::DeviceStatus:
        return "MCUStatus";
    case PlacementKey::SerialStatus:
        return "SerialStatus";
    case PlacementKey::LogWindow:
        return "LogWindow";
    case PlacementKey::DumpWindow:
        return "MemoryWindow";
    case PlacementKey::ScriptWindow:
        return "BatchWindow";
    }
    return {};
}

std::string_view HistorySection(HistoryKind kind) {
    switch (kind) {
    case HistoryKind::Download:
        return "DownLoad Hist";
    case HistoryKind::Upload:
        return "UpLoad Hist";
    case HistoryKind::BootDownload:
        return "BootDownLoad Hist";
    case HistoryKind::Sound:
        return "Sound File Hist";
    }
    return {};
}

constexpr std::string_view noSound = "NONE";

std::unique_ptr<CProfileStore>& StoreSlot() {
    static std::unique_ptr<CProfileStore> store;
    return store;
}

} // namespace

// ---- WindowPlacement

void WindowPlacement::Parse(std::string_view text) {
    std::array<int*, 11> fields = {&length,     &flags,      &showCommand, &minimizedX,
                                   &minimizedY, &maximizedX, &maximizedY,  &left,
                                   &right,      &top,        &bottom};
    for (std::size_t i = 0; i < fields.size(); ++i) {
        int value = 0;
        if (!ReadDecimal(text, value))
            return;
        *fields[i] = value;
        if (i + 1 < fields.size() && !SkipComma(text))
            return;
    }
}

std::string WindowPlacement::Format() const {
    std::string text;
    for (int value : {length, flags, showCommand, minimizedX, minimizedY, maximizedX, maximizedY,
                      left, right, top, bottom}) {
        if (!text.empty())
            text += ", ";
        text += std::to_string(value);
    }
    return text;
}

// ---- FontSetting

FontSetting FontSetting::Parse(std::string_view text) {
    std::size_t comma = text.find(',');
    if (comma == 0 || comma == std::string_view::npos)
        return FontSetting{};
    FontSetting font;
    font.faceName = text.substr(0, std::min(comma, maxFaceLength));
    text.remove_prefix(comma + 1);
    int italic = 0;
    if (!ReadDecimal(text, font.height) || !SkipComma(text) || !ReadDecimal(text, font.weight) ||
        !SkipComma(text) || !ReadDecimal(text, italic) || !SkipComma(text) ||
        !ReadDecimal(text, font.unused))
        return FontSetting{};
    font.italic = static_cast<std::uint8_t>(italic);
    return font;
}

std::string FontSetting::Format() const {
    return faceName + "," + std::to_string(height) + "," + std::to_string(weight) + "," +
           std::to_string(italic) + "," + std::to_string(unused);
}

// ---- CProfileStore

CProfileStore& CProfileStore::Instance() {
    std::unique_ptr<CProfileStore>& store = StoreSlot();
    if (!store)
        store.reset(new CProfileStore());
    return *store;
}

void CProfileStore::Release() {
    StoreSlot().reset();
}

CProfileStore::CProfileStore() : name("Kelvra"), profile(ProfilePath()) {}

bool CProfileStore::ReadPlacement(PlacementKey key, WindowPlacement& placement) const {
    std::string text = profile.ReadString(resumeSection, PlacementKeyText(key), "");
    if (text.empty())
        return false;
    placement.Parse(text);
    return true;
}

bool CProfileStore::WritePlacement(PlacementKey key, const WindowPlacement& placement) {
    return profile.WriteString(resumeSection, PlacementKeyText(key), placement.Format());
}

bool CProfileStore::ReadOpenWindows(std::vector<int>& commands) const {
    std::string text = profile.ReadString(resumeSection, "ResumeMenuID", "");
    std::string_view rest = text;
    while (!rest.empty()) {
        std::size_t comma = rest.find(',');
        std::string_view piece = rest.substr(0, comma);
        rest.remove_prefix(comma == std::string_view::npos ? rest.size() : comma + 1);
        int command = 0;
        if (ReadDecimal(piece, command)) // a blank piece is no window
            commands.push_back(command);
    }
    return !text.empty();
}

bool CProfileStore::WriteOpenWindows(const std::vector<int>& commands) {
    std::string text;
    for (int command : commands)
        text += std::to_string(command) + ", ";
    return profile.WriteString(resumeSection, "ResumeMenuID", text);
}

FontSetting CProfileStore::ReadFont() const {
    return FontSetting::Parse(profile.ReadString(resumeSection, "Font", FontSetting::defaultText));
}

int CProfileStore::ReadShowDialogAtStart() const {
    return profile.ReadInt(resumeSection, "DispInitDlg", 1);
}

bool CProfileStore::WriteShowDialogAtStart(int show) {
    return profile.WriteInt(resumeSection, "DispInitDlg", show);
}

bool CProfileStore::ReadHistory(HistoryKind kind, int index, std::string& text) const {
    if (kind == HistoryKind::Sound && index == 0) {
        text = noSound;
        return true;
    }
    text = profile.ReadString(HistorySection(kind), std::to_string(index), "");
    return !text.empty();
}

bool CProfileStore::WriteHistory(HistoryKind kind, int index, const std::string& text) {
    return profile.WriteString(HistorySection(kind), std::to_string(index), text);
}

std::vector<std::string> CProfileStore::ReadHistoryList(HistoryKind kind) const {
    std::vector<std::string> list;
    std::string text;
    for (int index = 0; index < static_cast<int>(historyLength) && ReadHistory(kind, index, text);
         ++index)
        list.push_back(text);
    return list;
}

bool CProfileStore::AddToHistory(HistoryKind kind, std::vector<std::string>& list,
                                 const std::string& chosen) {
    if (kind == HistoryKind::Sound) {
        list.insert(list.begin() +
                        static_cast<std::ptrdiff_t>(std::min<std::size_t>(1, list.size())),
                    chosen);
    } else {
        std::erase(list, chosen);
        list.insert(list.begin(), chosen);
    }
    std::string_view section = HistorySection(kind);
    return profile.Update([&](CIniDocument& document) {
        for (std::size_t index = 0; index < std::min(list.size(), historyLength); ++index)
            if (!list[index].empty()) {
                if (!CIniFile::ValidValue(list[index]))
                    return false;
                document.Set(section, std::to_string(index), list[index]);
            }
        return true;
    });
}

} // namespace qtx
